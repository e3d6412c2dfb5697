// In-process window tests: the real application object, the real toolkit (GTK under
// Xvfb), the recording MIDI device and a settings folder of each test's own.
//
// A test program gets all of it by linking phrasello_window_test_support, which brings main():
//
//     add_executable(my_window_tests my_test.cpp)
//     target_link_libraries(my_window_tests PRIVATE phrasello_window_test_support)
//     phrasello_add_window_tests(my_window_tests)      # discovery before each run, timeouts
//
// main() starts the toolkit once per process (not when gtest only lists the tests, so the
// build needs no display) with a WApp as the application object, then does what the program's
// start-up does short of the main window: seeds the random generator, registers the XRC
// handlers and loads the embedded XRC document. scripts/test runs every test under
// xvfb-run; run a test program by hand with `xvfb-run -a build/tests/.../my_window_tests`.
//
// Every test derives its fixture from WindowTest. Before each test:
//   - the settings store (wxGetApp().m_dataStore) is constructed anew from a fresh, empty
//     folder (XDG_CONFIG_HOME), so it holds the defaults; LoadSettingsFile() gives it a file;
//   - g_candidateNotes is rebuilt from those settings;
//   - the MIDI output is open on the recording device, freshly (as after OpenMidi at start-up,
//     so the program cache is 0), with nothing recorded yet: Midi() shows what was sent.
// After each test every top-level window left is destroyed, the output is closed, and the
// test fails when the program logged an error it did not take with TakeLoggedErrors(), when
// GTK or GLib printed a warning or a critical message, when an assertion fired outside an
// AssertCatcher, or when a modal dialog appeared that the test did not expect (it is
// dismissed at once with wxID_CANCEL instead of blocking the test).
//
// Modal dialogs and message boxes: the toolkit's hooks in wx/testing.h (included here).
//
//     ShownMessageBox box;
//     wxTEST_DIALOG(ChooseMenuItem(pFrame, ID_ONLINE_MANUAL), ExpectMessageBox(&box));
//     EXPECT_EQ(box.caption, "D'oh!");
//
// A dialog that must really run (its own modal loop, threads, timers) is driven from inside
// its loop with WhenModal:
//
//     WhenModal<WAutoRepeatDlg> stop([](WAutoRepeatDlg* pDlg) { Click(pDlg, wxID_OK); });
//     int nResult = dlg.ShowModal();
//
// Controls are driven by sending the real command event to the real control (Click,
// SelectChoice, ...), which runs the handlers bound to it as a user's action would; the
// control's state is set first, as the toolkit does before it sends the event. Use
// ClickWithMouse or PressKey where the toolkit's own input handling matters; they are
// asynchronous, so wait for their effect with WaitUntil. All tests on the display share its
// pointer and keyboard: put such tests in a program of their own, registered with
// phrasello_add_window_tests(target REAL_INPUT), so that they run alone. Never sleep for a
// fixed time: wait for the condition with a deadline.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <wx/modalhook.h>
#include <wx/testing.h>

#include "support/assert_catcher.h"
#include "support/midi_recorder.h"

class WDataStore;
class WFrame;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxFrame;
class wxListBox;
class wxRadioBox;
class wxSpinCtrl;
class wxWindow;

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The application's settings store, wxGetApp().m_dataStore.
    static WDataStore& Settings();
    // Writes strText as this test's user settings file and constructs the store anew from
    // it, as the program's start does; then rebuilds g_candidateNotes from it. An empty text
    // removes the file.
    static void LoadSettingsFile(const std::string& strText);
    // This test's user settings file, whether it exists yet or not.
    static std::string SettingsFilePath();
    // Its text; empty when it does not exist.
    static std::string ReadSettingsFile();

    // What the program sent to its MIDI output during this test.
    static WMidiRecorder& Midi();

    // The texts logged with wxLogError (and other error levels) since the test began or since
    // the last call; the call marks them as expected.
    static std::vector<std::string> TakeLoggedErrors();
};

// ---- The main window ----

// Constructs the main window as WApp::OnInit does (from the current settings, title
// "Phrasello") and shows it. Destroyed after the test, or close it yourself.
WFrame* ShowMainFrame();

// Chooses a menu item of pFrame's menu bar as a user does: the toolkit activates the item
// (moving a radio mark first, sending nothing for the item that already carries it) and
// sends the menu command. False when the frame has no such item.
bool ChooseMenuItem(wxFrame* pFrame, int nId);

// ---- Controls ----

// Finds a control by its XRC name under pParent; null when there is none or it is of another
// class.
template <class T> T* FindControl(wxWindow* pParent, const char* pszXrcName);
wxWindow* FindWindowByXrcName(wxWindow* pParent, const char* pszXrcName);

// wxEVT_BUTTON from pButton.
void Click(wxButton* pButton);
// wxEVT_BUTTON from the child of pParent with id nId (the dialogs' buttons).
void Click(wxWindow* pParent, int nId);
// Selects item n, then wxEVT_CHOICE with the item's index, text and client data.
void SelectChoice(wxChoice* pChoice, int n);
// Selects item n, then wxEVT_LISTBOX with the item's index, text and client data.
void SelectListBox(wxListBox* pListBox, int n);
// Selects button n, then wxEVT_RADIOBOX.
void SelectRadioBox(wxRadioBox* pRadioBox, int n);
// Sets the value, then wxEVT_CHECKBOX.
void SetCheckBox(wxCheckBox* pCheckBox, bool bChecked);
// Sets the value, then wxEVT_SPINCTRL carrying it. The control clamps to its range as it
// does for a user; to see what the handler does with a value outside the range, type it in
// with PressKey and leave the control.
void SetSpinCtrl(wxSpinCtrl* pSpinCtrl, int nValue);

// Real input through the X server (wxUIActionSimulator). Asynchronous: wait for the effect.
void ClickWithMouse(wxWindow* pWindow);
// One key with modifiers (wxMOD_CONTROL ...) to the window with the focus.
void PressKey(int nKeyCode, int nModifiers = 0);
// True when the keys typed go to pWindow: its window has the focus and, in it, pWindow or a part
// of it (a choice's button, which wxWindow::HasFocus does not know).
bool HasKeyboardFocus(wxWindow* pWindow);

// ---- Waiting ----

// Runs the event loop (events, pending events, idle handling, deferred deletes) until
// condition() holds or the deadline passes; false then. The deadline only catches a hang: it
// is generous, and a passing test never waits for it.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds deadline = std::chrono::seconds(10));
// Handles every event that is due now, pending events and idle handling included: what the
// toolkit does before the program waits for input again.
void FlushEvents();

// ---- Modal dialogs ----

struct ShownMessageBox
{
    std::string message;
    std::string caption;
    long style = 0;
    int count = 0; // how many were shown into this record
};

// For wxTEST_DIALOG: expects one message box (wxMessageBox or wxMessageDialog), records
// what it showed into *pShown (may be null) and answers nAnswer.
class ExpectMessageBox : public wxExpectModalBase<wxMessageDialog, ExpectMessageBox>
{
public:
    explicit ExpectMessageBox(ShownMessageBox* pShown = nullptr, int nAnswer = wxID_OK)
        : m_pShown(pShown), m_nAnswer(nAnswer)
    {
    }

protected:
    int OnInvoked(wxMessageDialog* pDialog) const override;
    wxString GetDefaultDescription() const override { return "a message box"; }

private:
    ShownMessageBox* m_pShown;
    int m_nAnswer;
};

// While in scope, the next dialog of class T shown modally runs for real; once its modal
// loop runs, action is called with it, from inside that loop. The action must end the
// dialog, at once or later (a click, EndModal, or a WhenModal of its own).
class WhenModalBase
{
public:
    WhenModalBase(const WhenModalBase&) = delete;
    WhenModalBase& operator=(const WhenModalBase&) = delete;
    // True once the dialog was shown.
    bool Happened() const { return m_bHappened; }

protected:
    WhenModalBase(std::function<bool(wxDialog*)> matches, std::function<void(wxDialog*)> action);
    ~WhenModalBase();

private:
    friend class HarnessModalHook;
    std::function<bool(wxDialog*)> m_matches;
    std::function<void(wxDialog*)> m_action;
    bool m_bHappened = false;
};

template <class T> class WhenModal : public WhenModalBase
{
public:
    explicit WhenModal(std::function<void(T*)> action)
        : WhenModalBase([](wxDialog* pDialog) { return dynamic_cast<T*>(pDialog) != nullptr; },
                        [action](wxDialog* pDialog) { action(static_cast<T*>(pDialog)); })
    {
    }
};

// ---- Looking at windows ----

// The folder where tests keep their artefacts (screenshots): test-artefacts in the build
// folder.
std::string ArtefactPath(const std::string& strFileName);
// Saves a picture of pWindow as GTK draws it, as a PNG in the artefact folder; windows of other
// tests on the display cannot cover it. False when it could not, or GTK drew nothing.
bool SaveScreenshot(wxWindow* pWindow, const std::string& strFileName);

// ---- Templates ----

template <class T> T* FindControl(wxWindow* pParent, const char* pszXrcName)
{
    return dynamic_cast<T*>(FindWindowByXrcName(pParent, pszXrcName));
}
