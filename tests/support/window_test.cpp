/*
 * Harness for tests that drive the real application windows under the toolkit. StartWindowTests
 * runs once per process: it makes a temporary root folder, routes wx assertions, GLib warnings and
 * wx log errors into test failures, installs a MIDI recorder and a modal-dialog hook, and starts
 * the toolkit; StopWindowTests takes these down again. Each WindowTest gets a fresh numbered
 * settings folder and a reopened MIDI output in SetUp, and TearDown destroys every top-level
 * window and fails for any error nobody took. The other helpers send the events a user's action
 * would, pump the event loop while waiting, and answer modal dialogs registered through WhenModal
 * objects.
 */
#include "support/window_test.h"

#include "support/toolkit_start.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <glib.h>
#include <gtk/gtk.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "app/app.h"
#include "app/frame.h"
#include "app/gtk_support.h"
#include "app/resources.h"
#include "midi/piano.h"
#include "model/note_array.h"
#include "model/util.h"

// Declared ahead because RenewSettings below uses it before its definition.
std::string WindowTestSettingsFile();

namespace
{

// Keeps error-level messages for the test to take; prints the rest for the test's output.
class CapturingLog : public wxLog
{
public:
    std::vector<std::string> Take()
    {
        // Swapping under the lock hands each error over once and leaves the list empty.
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> texts;
        texts.swap(m_errors);
        return texts;
    }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& strMessage,
                     const wxLogRecordInfo& info) override
    {
        // Errors and fatal messages are kept for TearDown or TakeLoggedErrors; warnings and
        // messages are printed with their source; more verbose levels are dropped.
        if (level <= wxLOG_Error)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_errors.push_back(strMessage.utf8_string());
        }
        else if (level <= wxLOG_Message)
            fprintf(stderr, "log: %s (%s:%d)\n", strMessage.utf8_str().data(), info.filename,
                    info.line);
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_errors;
};

CapturingLog* g_pLog = nullptr;
WMidiRecorder* g_pMidi = nullptr;
std::string g_strRootFolder;     // everything the harness writes outside the build
std::string g_strSettingsFolder; // the current test's XDG_CONFIG_HOME
int g_nSettingsFolders = 0;
// Registered WhenModal objects in construction order; the hook takes the first unused match.
std::vector<WhenModalBase*> g_whenModal;

// GTK's and GLib's warnings and criticals, which a program in order never prints; they still
// go to stderr too.
std::mutex g_toolkitMessagesMutex;
std::vector<std::string> g_toolkitMessages;

GLogWriterOutput RecordToolkitMessage(GLogLevelFlags level, const GLogField* pFields, gsize nFields,
                                      gpointer)
{
    // Only these levels are recorded; every message is still passed to GLib's default writer, so
    // it reaches stderr.
    if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))
    {
        gchar* pszText = g_log_writer_format_fields(level, pFields, nFields, FALSE);
        std::lock_guard<std::mutex> lock(g_toolkitMessagesMutex);
        g_toolkitMessages.push_back(pszText);
        g_free(pszText);
    }
    return g_log_writer_default(level, pFields, nFields, nullptr);
}

std::vector<std::string> TakeToolkitMessages()
{
    std::lock_guard<std::mutex> lock(g_toolkitMessagesMutex);
    std::vector<std::string> messages;
    messages.swap(g_toolkitMessages);
    return messages;
}

void ReportAssertion(const wxString& strFile, int nLine, const wxString& strFunction,
                     const wxString& strCondition, const wxString& strMessage)
{
    // Turns a wx assertion into a non-fatal failure at the asserting file and line, so the test
    // goes on.
    ADD_FAILURE_AT(strFile.utf8_str().data(), nLine)
        << "assertion in " << strFunction.utf8_string() << ": " << strCondition.utf8_string()
        << (strMessage.empty() ? "" : " - ") << strMessage.utf8_string();
}

std::string Describe(wxDialog* pDialog)
{
    // Message boxes are named by their text, other dialogs by class name and title.
    if (auto* pBox = dynamic_cast<wxMessageDialog*>(pDialog))
        return "message box \"" + pBox->GetMessage().utf8_string() + "\"";
    return wxString(pDialog->GetClassInfo()->GetClassName()).utf8_string() + " \"" +
           pDialog->GetTitle().utf8_string() + "\"";
}

void RemoveFolder(const std::string& strFolder)
{
    // An empty path or a missing folder is skipped; otherwise removal is recursive.
    if (!strFolder.empty() && wxFileName::DirExists(strFolder))
        wxFileName::Rmdir(strFolder, wxPATH_RMDIR_RECURSIVE);
}

// Runs an event loop's single steps, activating a loop of our own when none runs.
class ActiveLoop
{
public:
    ActiveLoop()
    {
        m_pLoop = wxEventLoopBase::GetActive();
        if (!m_pLoop)
        {
            // A loop of our own is activated only when none runs. m_activator is declared after
            // m_pOwn, so it is destroyed first and deactivates the loop before the loop is
            // deleted.
            m_pOwn = std::make_unique<wxGUIEventLoop>();
            m_activator.emplace(m_pOwn.get());
            m_pLoop = m_pOwn.get();
        }
    }
    wxEventLoopBase* operator->() const { return m_pLoop; }

private:
    wxEventLoopBase* m_pLoop;
    std::unique_ptr<wxGUIEventLoop> m_pOwn;
    std::optional<wxEventLoopActivator> m_activator;
};

// Handles what is due now; true when anything was.
bool HandleDueEvents(ActiveLoop& loop)
{
    bool bDid = false;
    // At most 1000 dispatches, so a steady stream of events cannot keep the caller here forever.
    for (int i = 0; i < 1000 && loop->Pending(); ++i)
    {
        loop->Dispatch();
        bDid = true;
    }
    if (wxTheApp->HasPendingEvents())
    {
        wxTheApp->ProcessPendingEvents();
        bDid = true;
    }
    // Idle handling also deletes destroyed windows and shows log messages of other threads.
    wxTheApp->ProcessIdle();
    return bDid;
}

void WriteFile(const std::string& strPath, const std::string& strText)
{
    std::ofstream file(strPath, std::ios::binary | std::ios::trunc);
    file << strText;
}

void RenewSettings(const std::optional<std::string>& text)
{
    WDataStore& store = wxGetApp().m_dataStore;
    // Destroyed and rebuilt in place so references to the app's store stay valid; the old store
    // saves into its file first, which the steps below then replace or remove, so the new store
    // starts from text or from no file.
    store.~WDataStore(); // saves into the file that is about to be replaced
    if (text)
    {
        wxFileName::Mkdir(g_strSettingsFolder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        WriteFile(WindowTestSettingsFile(), *text);
    }
    else if (wxFileExists(WindowTestSettingsFile()))
        wxRemoveFile(WindowTestSettingsFile());
    new (&store) WDataStore();
    // Runs against the new store, after it has read the new settings.
    RebuildCandidateNotes();
}

} // namespace

// Lets a real dialog run and acts on it from inside its modal loop, or fails the test for a
// dialog nobody expected and ends it at once.
class HarnessModalHook : public wxModalDialogHook
{
protected:
    int Enter(wxDialog* pDialog) override
    {
        for (WhenModalBase* pWhen : g_whenModal)
        {
            // Each WhenModal acts on one dialog only: once m_bHappened is set, it is passed over.
            if (pWhen->m_bHappened || !pWhen->m_matches(pDialog))
                continue;
            pWhen->m_bHappened = true;
            // wxID_NONE lets the dialog show modally; CallAfter queues the action, so it runs
            // inside that modal loop once the dialog is up.
            pDialog->CallAfter([action = pWhen->m_action, pDialog] { action(pDialog); });
            return wxID_NONE;
        }
        ADD_FAILURE() << "unexpected modal " << Describe(pDialog) << ": dismissed";
        // The returned id ends ShowModal at once without showing the dialog.
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

namespace
{
HarnessModalHook* g_pModalHook = nullptr;
}

std::string WindowTestSettingsFile()
{
    return g_strSettingsFolder + "/Phrasello.conf";
}

bool StartWindowTests(int& argc, char** argv)
{
    const char* pszTmp = getenv("TMPDIR");
    std::string strTemplate =
        std::string(pszTmp && *pszTmp ? pszTmp : "/tmp") + "/phrasello-window-tests-XXXXXX";
    // mkdtemp rewrites the X's in place, so it needs a writable null-terminated copy.
    std::vector<char> buffer(strTemplate.begin(), strTemplate.end());
    buffer.push_back('\0');
    const char* pszRoot = mkdtemp(buffer.data());
    if (!pszRoot)
        return false;
    g_strRootFolder = pszRoot;
    g_strSettingsFolder = g_strRootFolder + "/settings-0";
    // Set before the toolkit and the app start, so even their first settings go into settings-0
    // under the root.
    setenv("XDG_CONFIG_HOME", g_strSettingsFolder.c_str(), 1);

    // Hooked before the start, so complaints made during start-up are recorded too.
    wxSetAssertHandler(ReportAssertion);
    g_log_set_writer_func(RecordToolkitMessage, nullptr, nullptr);
    g_pMidi = new WMidiRecorder;

    if (!StartToolkit(argc, argv, [] { return new WApp; }))
        return false;
    // After the start, which replaces the log target.
    g_pLog = new CapturingLog;
    // SetActiveTarget returns the previous target, which is deleted here.
    delete wxLog::SetActiveTarget(g_pLog);
    // Tests close their frames; the process goes on.
    wxTheApp->SetExitOnFrameDelete(false);
    g_pModalHook = new HarnessModalHook;
    g_pModalHook->Register();
    // Save and SaveScreenshot need PNG support in wxImage.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);

    // What WApp::OnInit does before the frame; the pool and the output follow per test.
    SeedRandom();
    wxXmlResource::Get()->InitAllHandlers();
    InitXmlResource();
    return true;
}

void StopWindowTests()
{
    CloseMidi();
    g_pModalHook->Unregister();
    delete g_pModalHook;
    g_pModalHook = nullptr;
    delete g_pMidi;
    g_pMidi = nullptr;
    g_pLog = nullptr; // the toolkit deletes the active log target
    wxEntryCleanup(); // deletes the WApp, which saves into the last settings folder
    // Last, after the app has saved into the folder.
    RemoveFolder(g_strRootFolder);
}

// ---- WindowTest ----

void WindowTest::SetUp()
{
    // Drops whatever ran before left behind, so TearDown blames this test only.
    g_pLog->Take();
    TakeToolkitMessages();
    const std::string strPrevious = g_strSettingsFolder;
    // settings-1, settings-2 and so on: the new path is in the environment before RenewSettings,
    // so the new store reads from it, and the previous folder is removed only after the store has
    // moved off it.
    g_strSettingsFolder = g_strRootFolder + "/settings-" + std::to_string(++g_nSettingsFolders);
    setenv("XDG_CONFIG_HOME", g_strSettingsFolder.c_str(), 1);
    RenewSettings(std::nullopt);
    RemoveFolder(strPrevious);

    // Reopened for each test with open failures switched off and the recording cleared, so one
    // test's MIDI state does not carry into the next.
    CloseMidi();
    g_pMidi->SetOpenFails(false);
    ASSERT_TRUE(OpenMidi());
    g_pMidi->Clear();
}

void WindowTest::TearDown()
{
    // Destroy only schedules deletion; the wait below runs idle handling, which deletes the
    // windows.
    for (wxWindow* pWindow : wxTopLevelWindows)
        pWindow->Destroy();
    EXPECT_TRUE(WaitUntil([] { return wxTopLevelWindows.empty(); }))
        << "a top-level window could not be destroyed";
    CloseMidi();
    // Flushes buffered messages, so their errors are captured before the list is taken.
    wxLog::FlushActive();
    const std::vector<std::string> errors = g_pLog->Take();
    for (const std::string& strError : errors)
        ADD_FAILURE() << "logged error nobody expected: " << strError;
    for (const std::string& strMessage : TakeToolkitMessages())
        ADD_FAILURE() << "the toolkit complained: " << strMessage;
}

WDataStore& WindowTest::Settings()
{
    return wxGetApp().m_dataStore;
}

void WindowTest::LoadSettingsFile(const std::string& strText)
{
    // Empty text means no settings file at all.
    if (strText.empty())
        RenewSettings(std::nullopt);
    else
        RenewSettings(strText);
}

std::string WindowTest::SettingsFilePath()
{
    return WindowTestSettingsFile();
}

std::string WindowTest::ReadSettingsFile()
{
    // A missing file gives empty text.
    std::ifstream file(WindowTestSettingsFile(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

WMidiRecorder& WindowTest::Midi()
{
    return *g_pMidi;
}

std::vector<std::string> WindowTest::TakeLoggedErrors()
{
    wxLog::FlushActive();
    return g_pLog->Take();
}

// ---- The main window ----

WFrame* ShowMainFrame()
{
    WFrame* pFrame = new WFrame("Phrasello");
    // Shown and flushed, so the frame has handled its start-up events before the test acts.
    pFrame->Show(true);
    FlushEvents();
    return pFrame;
}

bool ChooseMenuItem(wxFrame* pFrame, int nId)
{
    wxMenuBar* pMenuBar = pFrame->GetMenuBar();
    wxMenuItem* pItem = pMenuBar ? pMenuBar->FindItem(nId) : nullptr;
    // Fails for an unknown id or for an item with no GTK widget.
    if (!pItem || !pItem->GetMenuItem())
        return false;
    // The toolkit's own activation: it moves the radio mark and decides whether a command
    // goes out, as for a click or an accelerator. GTK is loaded with the toolkit.
    using Activate = void (*)(void*);
    // Looked up once; null when the symbol is not loaded.
    static const auto pfnActivate =
        reinterpret_cast<Activate>(dlsym(RTLD_DEFAULT, "gtk_menu_item_activate"));
    if (!pfnActivate)
        return false;
    pfnActivate(pItem->GetMenuItem());
    FlushEvents();
    return true;
}

// ---- Controls ----

wxWindow* FindWindowByXrcName(wxWindow* pParent, const char* pszXrcName)
{
    return pParent->FindWindow(wxXmlResource::GetXRCID(pszXrcName));
}

void Click(wxButton* pButton)
{
    // Sends the click event straight to the button's handlers, with neither the toolkit nor the
    // mouse involved.
    wxCommandEvent event(wxEVT_BUTTON, pButton->GetId());
    event.SetEventObject(pButton);
    pButton->HandleWindowEvent(event);
}

void Click(wxWindow* pParent, int nId)
{
    wxButton* pButton = dynamic_cast<wxButton*>(pParent->FindWindow(nId));
    if (!pButton)
    {
        ADD_FAILURE() << "no button with id " << nId;
        return;
    }
    Click(pButton);
}

namespace
{
template <class T> void SetItemData(wxCommandEvent& event, T* pControl, int n)
{
    // Fills the event as the toolkit does for a selection: index, text and client data;
    // wxNOT_FOUND carries only the index.
    event.SetInt(n);
    if (n == wxNOT_FOUND)
        return;
    event.SetString(pControl->GetString(n));
    if (pControl->HasClientObjectData())
        event.SetClientObject(pControl->GetClientObject(n));
    else if (pControl->HasClientUntypedData())
        event.SetClientData(pControl->GetClientData(n));
}
} // namespace

void SelectChoice(wxChoice* pChoice, int n)
{
    // The control changes first, so handlers that read it back see the new selection; the other
    // setters below follow the same order.
    pChoice->SetSelection(n);
    wxCommandEvent event(wxEVT_CHOICE, pChoice->GetId());
    event.SetEventObject(pChoice);
    SetItemData(event, pChoice, n);
    pChoice->HandleWindowEvent(event);
}

void SelectListBox(wxListBox* pListBox, int n)
{
    pListBox->SetSelection(n);
    wxCommandEvent event(wxEVT_LISTBOX, pListBox->GetId());
    event.SetEventObject(pListBox);
    SetItemData(event, pListBox, n);
    // 1 for a selection, 0 for none.
    event.SetExtraLong(n != wxNOT_FOUND);
    pListBox->HandleWindowEvent(event);
}

void SelectRadioBox(wxRadioBox* pRadioBox, int n)
{
    pRadioBox->SetSelection(n);
    wxCommandEvent event(wxEVT_RADIOBOX, pRadioBox->GetId());
    event.SetEventObject(pRadioBox);
    event.SetInt(n);
    event.SetString(pRadioBox->GetString(n));
    pRadioBox->HandleWindowEvent(event);
}

void SetCheckBox(wxCheckBox* pCheckBox, bool bChecked)
{
    pCheckBox->SetValue(bChecked);
    wxCommandEvent event(wxEVT_CHECKBOX, pCheckBox->GetId());
    event.SetEventObject(pCheckBox);
    event.SetInt(bChecked ? wxCHK_CHECKED : wxCHK_UNCHECKED);
    pCheckBox->HandleWindowEvent(event);
}

void SetSpinCtrl(wxSpinCtrl* pSpinCtrl, int nValue)
{
    pSpinCtrl->SetValue(nValue);
    wxSpinEvent event(wxEVT_SPINCTRL, pSpinCtrl->GetId());
    event.SetEventObject(pSpinCtrl);
    // The position is read back from the control rather than taken from nValue.
    event.SetPosition(pSpinCtrl->GetValue());
    pSpinCtrl->HandleWindowEvent(event);
}

void ClickWithMouse(wxWindow* pWindow)
{
    const wxRect rect = pWindow->GetScreenRect();
    wxUIActionSimulator simulator;
    // The centre: a rect at (100, 50) of 80 x 20 gives (140, 60). The flush lets the window handle
    // the motion before the click.
    simulator.MouseMove(rect.GetPosition() + rect.GetSize() / 2);
    FlushEvents();
    simulator.MouseClick();
}

void PressKey(int nKeyCode, int nModifiers)
{
    wxUIActionSimulator simulator;
    simulator.Char(nKeyCode, nModifiers);
}

bool HasKeyboardFocus(wxWindow* pWindow)
{
    GtkWidget* pWidget = pWindow->GetHandle();
    GtkWidget* pTop = gtk_widget_get_toplevel(pWidget);
    // False unless the window's top-level window has the keyboard focus.
    if (!GTK_IS_WINDOW(pTop) || !gtk_window_has_toplevel_focus(GTK_WINDOW(pTop)))
        return false;
    GtkWidget* pFocus = gtk_window_get_focus(GTK_WINDOW(pTop));
    // True when the focus widget is this window's widget or lies inside it.
    return pFocus && (pFocus == pWidget || gtk_widget_is_ancestor(pFocus, pWidget));
}

// ---- Waiting ----

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    ActiveLoop loop;
    for (;;)
    {
        // Events are handled before each check, so the condition sees their effects; a condition
        // true at the deadline still counts.
        HandleDueEvents(loop);
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        // Sleeps until the next event arrives, 10 ms at most.
        loop->DispatchTimeout(10);
    }
}

void FlushEvents()
{
    ActiveLoop loop;
    // Stops after a round that handled nothing, or after 100 rounds.
    for (int i = 0; i < 100 && HandleDueEvents(loop); ++i)
    {
    }
}

// ---- Modal dialogs ----

int ExpectMessageBox::OnInvoked(wxMessageDialog* pDialog) const
{
    // Records the shown box when asked to, then answers with the configured id.
    if (m_pShown)
    {
        m_pShown->message = pDialog->GetMessage().utf8_string();
        m_pShown->caption = pDialog->GetCaption().utf8_string();
        m_pShown->style = pDialog->GetMessageDialogStyle();
        ++m_pShown->count;
    }
    return m_nAnswer;
}

WhenModalBase::WhenModalBase(std::function<bool(wxDialog*)> matches,
                             std::function<void(wxDialog*)> action)
    : m_matches(std::move(matches)), m_action(std::move(action))
{
    // From here until destruction, the modal hook considers this object.
    g_whenModal.push_back(this);
}

WhenModalBase::~WhenModalBase()
{
    std::erase(g_whenModal, this);
}

// ---- Looking at windows ----

std::string ArtefactPath(const std::string& strFileName)
{
    // The folder is made on each call, so the returned path can be written at once.
    wxFileName::Mkdir(PHRASELLO_TEST_ARTEFACT_DIR, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    return std::string(PHRASELLO_TEST_ARTEFACT_DIR) + "/" + strFileName;
}

bool SaveScreenshot(wxWindow* pWindow, const std::string& strFileName)
{
    // GTK draws the window into an image of its own: the screen would also show whatever other
    // tests on the shared display put over it. Cairo and GTK come with the toolkit.
    using CreateSurface = void* (*)(int, int, int);
    using CreateContext = void* (*)(void*);
    using DrawWidget = void (*)(void*, void*);
    using WritePng = int (*)(void*, const char*);
    using Destroy = void (*)(void*);
    static const auto pfnCreateSurface =
        reinterpret_cast<CreateSurface>(dlsym(RTLD_DEFAULT, "cairo_image_surface_create"));
    static const auto pfnCreateContext =
        reinterpret_cast<CreateContext>(dlsym(RTLD_DEFAULT, "cairo_create"));
    static const auto pfnDrawWidget =
        reinterpret_cast<DrawWidget>(dlsym(RTLD_DEFAULT, "gtk_widget_draw"));
    static const auto pfnWritePng =
        reinterpret_cast<WritePng>(dlsym(RTLD_DEFAULT, "cairo_surface_write_to_png"));
    static const auto pfnDestroyContext =
        reinterpret_cast<Destroy>(dlsym(RTLD_DEFAULT, "cairo_destroy"));
    static const auto pfnDestroySurface =
        reinterpret_cast<Destroy>(dlsym(RTLD_DEFAULT, "cairo_surface_destroy"));
    // Fails when any of the cairo or GTK symbols is missing.
    if (!pfnCreateSurface || !pfnCreateContext || !pfnDrawWidget || !pfnWritePng ||
        !pfnDestroyContext || !pfnDestroySurface)
        return false;

    FlushEvents();
    // GTK draws nothing of a window whose layout is pending, and may still be waiting for its
    // frame clock to run it.
    PaintPendingChanges(pWindow);
    const wxSize size = pWindow->GetSize();
    const int CAIRO_FORMAT_RGB24 = 1;
    void* pSurface = pfnCreateSurface(CAIRO_FORMAT_RGB24, size.x, size.y);
    void* pContext = pfnCreateContext(pSurface);
    pfnDrawWidget(pWindow->GetHandle(), pContext);
    const std::string strPath = ArtefactPath(strFileName);
    const bool bSaved = pfnWritePng(pSurface, strPath.c_str()) == 0;
    pfnDestroyContext(pContext);
    pfnDestroySurface(pSurface);
    // A picture of one colour is one GTK drew nothing into.
    const wxImage picture(strPath, wxBITMAP_TYPE_PNG);
    // A single-colour picture counts as a failure even when it was saved.
    return bSaved && picture.IsOk() && picture.CountColours(1) > 1;
}
