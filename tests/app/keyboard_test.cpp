// Real keys through the X server: the menus' accelerators as GTK handles them, and where the
// keys go once a mode has opened.
#include "support/window_test.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "app/app.h"
#include "app/frame.h"
#include "exercises/auto_repeat_dlg.h"
#include "exercises/ravero_panel.h"

namespace
{

class KeyboardTest : public WindowTest
{
};

TEST_F(KeyboardTest, AcceleratorsChooseModesAndTheCurrentOneSendsNothing)
{
    WFrame* pFrame = ShowMainFrame();
    int nCommands = 0;
    pFrame->Bind(wxEVT_MENU,
                 [&](wxCommandEvent& event)
                 {
                     ++nCommands;
                     event.Skip();
                 });
    // Keys go to the window under the pointer: there is no window manager to give focus.
    ClickWithMouse(pFrame->GetPanel());

    PressKey('I', wxMOD_CONTROL);
    ASSERT_TRUE(WaitUntil([&] { return pFrame->GetTitle() == "Interval Recognition"; }));
    WRaveroPanel* pPanel = pFrame->GetPanel();
    PressKey('I', wxMOD_CONTROL); // the current mode: no command, the panel stays
    PressKey('N', wxMOD_CONTROL);
    ASSERT_TRUE(WaitUntil([&] { return pFrame->GetTitle() == "Note Recognition"; }));

    EXPECT_EQ(nCommands, 2);
    EXPECT_NE(pFrame->GetPanel(), pPanel);
    EXPECT_EQ(Settings().m_nRaveroMode, 0);
    EXPECT_TRUE(pFrame->GetMenuBar()->IsChecked(ID_MODE_NOTE_RECOGNITION));
}

// Typed ahead, as a user who knows the keys does: the new panel's mnemonic right behind the
// mode's accelerator, both waiting when the program comes to them.
TEST_F(KeyboardTest, TheNewPanelsMnemonicTypedRightBehindTheModesAcceleratorWorks)
{
    Settings().m_nRaveroMode = 0; // Note Recognition: no mnemonic N
    WFrame* pFrame = ShowMainFrame();
    ClickWithMouse(pFrame->GetPanel());
    // A mnemonic of this panel first (giving up before any note): GTK has looked keys up since.
    auto* pStatus = FindControl<wxStaticText>(pFrame->GetPanel(), "IDT_STATUS");
    ASSERT_TRUE(pStatus);
    PressKey('t', wxMOD_ALT);
    ASSERT_TRUE(WaitUntil([&] { return !pStatus->GetLabel().empty(); }));
    WhenModal<WAutoRepeatDlg> played([](WAutoRepeatDlg* pDlg) { Click(pDlg, wxID_OK); });

    // Typed while the program does not read its input, so that both keys wait for it.
    ASSERT_EQ(std::system("xdotool key ctrl+r alt+n"), 0); // Phrasello, its New Sequence
    EXPECT_TRUE(WaitUntil([&] { return played.Happened(); })) << "the mnemonic was lost";
    EXPECT_EQ(pFrame->GetTitle(), "Phrasello");
}

// A mode's accelerator pressed while a control of the panel has the keyboard focus.
struct FocusedKeyCase
{
    const char* pszName;
    unsigned nMode;         // the mode open first
    const char* pszControl; // XRC name of the control with the focus
    char chKey;             // with Ctrl
    const char* pszTitle;   // the caption of the mode it opens
};

class FocusedKeyTest : public KeyboardTest, public ::testing::WithParamInterface<FocusedKeyCase>
{
protected:
    // The frame in mode nMode, with the keyboard focus on the panel's control pszControl.
    static WFrame* ShowWithFocusOn(unsigned nMode, const char* pszControl)
    {
        Settings().m_nRaveroMode = static_cast<std::uint8_t>(nMode);
        WFrame* pFrame = ShowMainFrame();
        // Keys go to the window under the pointer; a click could move the focus itself.
        wxUIActionSimulator().MouseMove(pFrame->GetPanel()->GetScreenPosition() + wxPoint(3, 3));
        wxWindow* pControl = FindWindowByXrcName(pFrame->GetPanel(), pszControl);
        EXPECT_TRUE(pControl);
        if (pControl)
        {
            pControl->SetFocus();
            EXPECT_TRUE(WaitUntil([&] { return pControl->HasFocus(); }));
        }
        return pFrame;
    }
};

TEST_P(FocusedKeyTest, TheModeAcceleratorWinsOverTheFocusedControl)
{
    const FocusedKeyCase& c = GetParam();
    WFrame* pFrame = ShowWithFocusOn(c.nMode, c.pszControl);
    PressKey(c.chKey, wxMOD_CONTROL);
    EXPECT_TRUE(WaitUntil([&] { return pFrame->GetTitle() == c.pszTitle; }))
        << "still " << pFrame->GetTitle();
}

// Lists take Emacs-style keys (Ctrl+N, Ctrl+P ...) for their cursor; text entries take Ctrl+C
// to copy.
const FocusedKeyCase kFocusedKeyCases[] = {
    {"NoteFromTheIntervalList", 1, "IDC_INTERVAL", 'N', "Note Recognition"},
    {"NoteRaveroFromTheIntervalList", 1, "IDC_INTERVAL", 'M', "Note Ravero"},
    {"PhraselloFromTheScaleList", 2, "IDC_SCALE", 'R', "Phrasello"},
    {"ScaleRecognitionFromALengthSpin", 3, "IDE_SEQUENCE_COUNT", 'C', "Scale Recognition"},
    {"IntervalFromAJumpSpin", 3, "IDE_INTERVAL_SIZE", 'I', "Interval Recognition"},
    {"ScaleRaveroFromAnIntervalSpin", 1, "IDE_INTERVAL_SIZE", 'S', "Scale Ravero"},
};

INSTANTIATE_TEST_SUITE_P(, FocusedKeyTest, ::testing::ValuesIn(kFocusedKeyCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

TEST_F(FocusedKeyTest, TheCurrentModeSendsNothingAndTuningOpensFromAList)
{
    WFrame* pFrame = ShowWithFocusOn(1, "IDC_INTERVAL");
    int nCommands = 0;
    pFrame->Bind(wxEVT_MENU,
                 [&](wxCommandEvent& event)
                 {
                     ++nCommands;
                     event.Skip();
                 });
    WRaveroPanel* pPanel = pFrame->GetPanel();

    {
        WhenModal<wxDialog> tuning([](wxDialog* pDialog) { pDialog->EndModal(wxID_OK); });
        PressKey('T', wxMOD_CONTROL);
        EXPECT_TRUE(WaitUntil([&] { return tuning.Happened(); }));
    }
    PressKey('I', wxMOD_CONTROL); // the current mode: no command, the panel stays
    PressKey('N', wxMOD_CONTROL);
    ASSERT_TRUE(WaitUntil([&] { return pFrame->GetTitle() == "Note Recognition"; }));
    EXPECT_EQ(nCommands, 2);
    EXPECT_NE(pFrame->GetPanel(), pPanel);
}

// A mode opened, by its accelerator or at start-up: the first control in tab order has the
// focus, as in a dialog, so that the keys work at once.
struct FirstFocusCase
{
    const char* pszName;
    unsigned nMode;
    char chKey;             // its accelerator, with Ctrl
    const char* pszControl; // XRC name of its first control in tab order
    int nKey;               // Space or Return: pressed on it, if a button
    bool bPlaysInADialog;   // the button plays in the playing dialog, else at once
};

void PrintTo(const FirstFocusCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class FirstFocusTest : public KeyboardTest, public ::testing::WithParamInterface<FirstFocusCase>
{
protected:
    // The keys go to the window under the pointer: a corner of the panel, away from controls.
    static void PointAtPanel(WFrame* pFrame)
    {
        wxUIActionSimulator().MouseMove(pFrame->GetPanel()->GetScreenPosition() + wxPoint(3, 3));
    }
};

TEST_P(FirstFocusTest, TheFirstControlHasTheFocusAtStartUp)
{
    const FirstFocusCase& c = GetParam();
    Settings().m_nRaveroMode = static_cast<std::uint8_t>(c.nMode);
    WFrame* pFrame = ShowMainFrame();
    PointAtPanel(pFrame);
    wxWindow* pControl = FindWindowByXrcName(pFrame->GetPanel(), c.pszControl);
    ASSERT_TRUE(pControl);
    EXPECT_TRUE(WaitUntil([&] { return HasKeyboardFocus(pControl); }));
}

TEST_P(FirstFocusTest, AfterTheModesAcceleratorTheKeysWorkAtOnce)
{
    const FirstFocusCase& c = GetParam();
    Settings().m_nRaveroMode = c.nMode == 1 ? 0 : 1;
    WFrame* pFrame = ShowMainFrame();
    PointAtPanel(pFrame);
    PressKey(c.chKey, wxMOD_CONTROL);
    ASSERT_TRUE(WaitUntil([&] { return Settings().m_nRaveroMode == c.nMode; }));
    wxWindow* pControl = FindWindowByXrcName(pFrame->GetPanel(), c.pszControl);
    ASSERT_TRUE(pControl);
    EXPECT_TRUE(WaitUntil([&] { return HasKeyboardFocus(pControl); }));
    if (!c.nKey)
        return;
    ASSERT_TRUE(dynamic_cast<wxButton*>(pControl));

    WhenModal<WAutoRepeatDlg> played([](WAutoRepeatDlg* pDlg) { Click(pDlg, wxID_OK); });
    PressKey(c.nKey);
    if (c.bPlaysInADialog)
        EXPECT_TRUE(WaitUntil([&] { return played.Happened(); })) << "the key did nothing";
    else
        EXPECT_TRUE(WaitUntil([&] { return !Midi().NoteOns().empty(); })) << "the key did nothing";
}

const FirstFocusCase kFirstFocusCases[] = {
    {"NoteRecognition", 0, 'N', "IDB_PLAY_NOTE", WXK_RETURN, false},
    {"IntervalRecognition", 1, 'I', "IDB_PLAY", WXK_SPACE, false},
    {"ScaleRecognition", 2, 'C', "IDB_PLAY", WXK_RETURN, true},
    {"Phrasello", 3, 'R', "IDB_NEW_SEQUENCE", WXK_SPACE, true},
    {"ScaleRavero", 4, 'S', "IDC_SCALE_MODE", 0, false},
    {"NoteRavero", 5, 'M', "IDB_NEW_SEQUENCE", WXK_RETURN, true},
};

INSTANTIATE_TEST_SUITE_P(, FirstFocusTest, ::testing::ValuesIn(kFirstFocusCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

} // namespace
