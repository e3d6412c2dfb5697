/*
 * Tests the main frame: which exercise panel a stored mode opens, switching modes from the menu,
 * what happens when a panel fails to load from the XRC document, where the window is placed and
 * how its moves are stored, the exact menu bar, the help menu's web links, and rebuilding the
 * candidate-note pool. Each test builds the frame with helpers of the WindowTest fixture such as
 * ShowMainFrame, LoadSettingsFile and ChooseMenuItem, then checks the frame and the application's
 * settings store. The s_aModes table links each mode value to its menu id, panel resource name and
 * caption, and parameterised suites run over it. XrcWithoutPanel swaps the global resource for as
 * long as it lives, so that one chosen panel fails to load.
 */
#include "support/window_test.h"

#include <memory>
#include <string>
#include <vector>

#include <wx/display.h>
#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/sizer.h>
#include <wx/stockitem.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "app/app.h"
#include "app/embedded_files.h"
#include "app/frame.h"
#include "app/product.h"
#include "exercises/ravero_panel.h"
#include "model/note_array.h"
#include "settings/data_store.h"

namespace
{

// One row per exercise mode: nId is the radio menu item that must carry the mark, pszPanel is both
// the XRC resource name and the loaded panel's window name, and pszCaption is the frame title
// expected while the mode is open.
struct Mode
{
    unsigned nMode; // RaveroMode
    int nId;
    const char* pszPanel;
    const char* pszCaption;
};

// Rows are ordered by mode value, so s_aModes[n].nMode equals n; the tests rely on this when they
// index s_aModes[3] for the mode a first start opens. The menu ids, 101 to 106, follow a different
// order.
const Mode s_aModes[] = {
    {0, 104, "panel_NoteIdentify", "Note Recognition"},
    {1, 105, "panel_IntervalIdentify", "Interval Recognition"},
    {2, 106, "panel_ScaleIdentify", "Scale Recognition"},
    {3, 102, "panel_Phrasello", "Phrasello"},
    {4, 103, "panel_ScaleRavero", "Scale Ravero"},
    {5, 101, "panel_NoteRavero", "Note Ravero"},
};

// Builds the test name from the panel name, so "panel_NoteIdentify" gives "NoteIdentify";
// substr(6) only works because every pszPanel starts with the six characters of "panel_".
std::string ModeName(const ::testing::TestParamInfo<Mode>& info)
{
    return std::string(info.param.pszPanel).substr(6); // without "panel_"
}

// Settings text of one key line, e.g. StoredMode(4) gives "RaveroMode=4\n".
std::string StoredMode(unsigned nMode)
{
    return "RaveroMode=" + std::to_string(nMode) + "\n";
}

// The radio items whose mark is set.
std::vector<int> CheckedModeItems(wxFrame* pFrame)
{
    // The result follows the table's order; empty means no mode item is marked, more than one
    // entry means the radio group is broken.
    std::vector<int> ids;
    for (const Mode& mode : s_aModes)
        if (pFrame->GetMenuBar()->IsChecked(mode.nId))
            ids.push_back(mode.nId);
    return ids;
}

// The exercise panels among the frame's children.
std::vector<WRaveroPanel*> PanelsOf(wxFrame* pFrame)
{
    // The dynamic_cast skips children that are not exercise panels, so the result holds only
    // panels.
    std::vector<WRaveroPanel*> panels;
    for (wxWindow* pChild : pFrame->GetChildren())
        if (auto* pPanel = dynamic_cast<WRaveroPanel*>(pChild))
            panels.push_back(pPanel);
    return panels;
}

// Checks everything that shows which mode is open.
void ExpectModeOpen(WFrame* pFrame, const Mode& mode)
{
    EXPECT_EQ(pFrame->GetTitle(), mode.pszCaption);
    EXPECT_EQ(wxGetApp().m_dataStore.m_nRaveroMode, mode.nMode);
    // Exactly one mode item may be marked, and it must be this mode's item.
    EXPECT_EQ(CheckedModeItems(pFrame), std::vector<int>{mode.nId});
    ASSERT_NE(pFrame->GetPanel(), nullptr);
    EXPECT_EQ(pFrame->GetPanel()->GetName(), mode.pszPanel);
    // Only one panel may remain among the children, so the panel a switch replaced must already be
    // destroyed, not merely hidden.
    EXPECT_EQ(PanelsOf(pFrame), std::vector<WRaveroPanel*>{pFrame->GetPanel()});
    // The window takes the size of the panel, which fills it and holds its sizer's items.
    EXPECT_EQ(pFrame->GetPanel()->GetClientSize(), pFrame->GetPanel()->GetSizer()->GetMinSize());
    // The panel sits at the client origin and covers the whole client area.
    EXPECT_EQ(pFrame->GetPanel()->GetRect(), wxRect(pFrame->GetClientSize()));
    // The minimum client size is pinned to the current one; together with the style checked
    // elsewhere, the user cannot shrink the window.
    EXPECT_EQ(pFrame->GetMinClientSize(), pFrame->GetClientSize());
}

void ExpectCentred(wxFrame* pFrame)
{
    // The centre of the first display's usable area; halving in integers can round either way,
    // hence the tolerance of one pixel on each axis.
    const wxPoint areaCentre =
        wxDisplay(0u).GetClientArea().GetPosition() + wxDisplay(0u).GetClientArea().GetSize() / 2;
    const wxRect rect = pFrame->GetRect();
    const wxPoint frameCentre = rect.GetPosition() + rect.GetSize() / 2;
    EXPECT_NEAR(frameCentre.x, areaCentre.x, 1);
    EXPECT_NEAR(frameCentre.y, areaCentre.y, 1);
}

// Replaces the program's XRC document with the same document less one panel while it lives.
class XrcWithoutPanel
{
public:
    // Parses the embedded XRC bytes, unlinks the first top-level node whose name attribute
    // matches, and installs a new resource holding the rest as the global one. If no node matches,
    // the document stays whole.
    explicit XrcWithoutPanel(const char* pszPanel)
    {
        wxMemoryInputStream stream(g_abPhraselloXrc, g_cbPhraselloXrc);
        auto pDocument = std::make_unique<wxXmlDocument>(stream);
        wxXmlNode* pRoot = pDocument->GetRoot();
        for (wxXmlNode* pNode = pRoot->GetChildren(); pNode; pNode = pNode->GetNext())
        {
            if (pNode->GetAttribute("name") == pszPanel)
            {
                pRoot->RemoveChild(pNode);
                // RemoveChild only unlinks the node, so it is deleted here; the loop must stop
                // because the node's next pointer is no longer usable.
                delete pNode;
                break;
            }
        }
        auto* pResource = new wxXmlResource;
        pResource->InitAllHandlers();
        // release hands the document to the resource, which then owns it.
        pResource->LoadDocument(pDocument.release(), "without-panel");
        m_pPrevious = wxXmlResource::Set(pResource);
    }
    // Set returns the resource it replaces, here this object's own, which is deleted once the
    // earlier one is back in place.
    ~XrcWithoutPanel() { delete wxXmlResource::Set(m_pPrevious); }

private:
    wxXmlResource* m_pPrevious;
};

class FrameTest : public WindowTest
{
};

// With the fixture's default settings the frame opens mode 3, is centred on the display and has an
// icon set.
TEST_F(FrameTest, FirstStartOpensPhraselloCentred)
{
    WFrame* pFrame = ShowMainFrame();
    ExpectModeOpen(pFrame, s_aModes[3]);
    ExpectCentred(pFrame);
    EXPECT_TRUE(pFrame->GetIcons().IsOk());
    EXPECT_TRUE(SaveScreenshot(pFrame, "main-window-first-start.png"));
}

TEST_F(FrameTest, WindowCannotBeResizedOrMaximised)
{
    WFrame* pFrame = ShowMainFrame();
    // The exact style: without wxRESIZE_BORDER or wxMAXIMIZE_BOX the user can neither resize nor
    // maximise the window.
    EXPECT_EQ(pFrame->GetWindowStyleFlag(),
              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxCLIP_CHILDREN);
    EXPECT_EQ(pFrame->GetStatusBar(), nullptr);
    EXPECT_EQ(pFrame->GetToolBar(), nullptr);
}

class StoredModeTest : public WindowTest, public ::testing::WithParamInterface<Mode>
{
};

TEST_P(StoredModeTest, Reopens)
{
    // Each mode written to the settings file must reopen on the next start with its panel, caption
    // and mark.
    LoadSettingsFile(StoredMode(GetParam().nMode));
    ExpectModeOpen(ShowMainFrame(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(AllModes, StoredModeTest, ::testing::ValuesIn(s_aModes), ModeName);

class ChooseModeTest : public WindowTest, public ::testing::WithParamInterface<Mode>
{
};

TEST_P(ChooseModeTest, SwitchesPanelCaptionModeAndSize)
{
    // Start from a mode whose panel has another size.
    const Mode& start = GetParam().nMode == 3 ? s_aModes[0] : s_aModes[3];
    // Mode 3 starts from mode 0 and every other mode starts from mode 3, so the test always
    // performs a real switch.
    LoadSettingsFile(StoredMode(start.nMode));
    WFrame* pFrame = ShowMainFrame();
    const wxSize startSize = pFrame->GetSize();
    bool bOldPanelGone = false;
    // Bound before the switch, so the old panel's destroy event sets the flag when the switch
    // removes it.
    pFrame->GetPanel()->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent&) { bOldPanelGone = true; });

    ASSERT_TRUE(ChooseMenuItem(pFrame, GetParam().nId));

    ExpectModeOpen(pFrame, GetParam());
    // A different size shows that the frame was refitted to the new panel.
    EXPECT_NE(pFrame->GetSize(), startSize);
    EXPECT_TRUE(bOldPanelGone);
}

INSTANTIATE_TEST_SUITE_P(AllModes, ChooseModeTest, ::testing::ValuesIn(s_aModes), ModeName);

TEST_F(FrameTest, ChoosingTheCurrentModeAgainDoesNothing)
{
    WFrame* pFrame = ShowMainFrame();
    WRaveroPanel* pPanel = pFrame->GetPanel();
    pPanel->SetLabel("state of the open panel");
    // The handler counts every menu command that reaches the frame and skips the event, so normal
    // handling still runs.
    int nCommands = 0;
    pFrame->Bind(wxEVT_MENU,
                 [&](wxCommandEvent& event)
                 {
                     ++nCommands;
                     event.Skip();
                 });

    ASSERT_TRUE(ChooseMenuItem(pFrame, ID_MODE_PHRASELLO));

    // A count of zero shows that no command reached the frame; the unchanged panel and label show
    // that the open panel was kept with its state.
    EXPECT_EQ(nCommands, 0);
    EXPECT_EQ(pFrame->GetPanel(), pPanel);
    EXPECT_EQ(pPanel->GetLabel(), "state of the open panel");
    ExpectModeOpen(pFrame, s_aModes[3]);
}

TEST_F(FrameTest, FailedLoadChangesNothing)
{
    WFrame* pFrame = ShowMainFrame();
    WRaveroPanel* pPanel = pFrame->GetPanel();
    const wxSize size = pFrame->GetSize();
    // For the rest of the test only the Note Recognition panel fails to load; all other panels
    // still load from the trimmed document.
    XrcWithoutPanel document("panel_NoteIdentify");

    ASSERT_TRUE(ChooseMenuItem(pFrame, ID_MODE_NOTE_RECOGNITION));

    const std::vector<std::string> errors = TakeLoggedErrors();
    ASSERT_FALSE(errors.empty());
    // The last logged error is the toolkit's message for the missing resource.
    EXPECT_EQ(errors.back(), "Resource load of panel_NoteIdentify failed");
    EXPECT_EQ(pFrame->GetPanel(), pPanel);
    EXPECT_EQ(pFrame->GetSize(), size);
    ExpectModeOpen(pFrame, s_aModes[3]); // radio mark included

    // The other modes still open.
    ASSERT_TRUE(ChooseMenuItem(pFrame, ID_MODE_SCALE_RAVERO));
    ExpectModeOpen(pFrame, s_aModes[4]);
}

TEST_F(FrameTest, StoredModeThatFailsToLoadLeavesTheFrameWithoutPanel)
{
    // Startup with stored mode 0 while its panel cannot load: the mode value and its radio mark
    // stay, but the frame has no panel, keeps its plain title and is centred. Choosing a working
    // mode afterwards still opens it.
    LoadSettingsFile(StoredMode(0));
    XrcWithoutPanel document("panel_NoteIdentify");

    WFrame* pFrame = ShowMainFrame();

    const std::vector<std::string> errors = TakeLoggedErrors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "Resource load of panel_NoteIdentify failed");
    EXPECT_EQ(pFrame->GetPanel(), nullptr);
    EXPECT_TRUE(PanelsOf(pFrame).empty());
    EXPECT_EQ(pFrame->GetTitle(), "Phrasello");
    EXPECT_EQ(Settings().m_nRaveroMode, 0);
    EXPECT_EQ(CheckedModeItems(pFrame), std::vector<int>{ID_MODE_NOTE_RECOGNITION});
    ExpectCentred(pFrame);

    ASSERT_TRUE(ChooseMenuItem(pFrame, ID_MODE_PHRASELLO));
    ExpectModeOpen(pFrame, s_aModes[3]);
}

TEST_F(FrameTest, StoredModeOutsideTheTableOpensNoPanel)
{
    // Value 6 is one past the table's last mode.
    Settings().m_nRaveroMode = 6;
    AssertCatcher asserts;

    WFrame* pFrame = ShowMainFrame();

    // Exactly one assertion fires, with the message "FALSE"; the stored value is left at 6 and the
    // frame keeps its plain title.
    EXPECT_EQ(asserts.Messages(), std::vector<std::string>{"FALSE"});
    EXPECT_EQ(pFrame->GetPanel(), nullptr);
    EXPECT_EQ(pFrame->GetTitle(), "Phrasello");
    EXPECT_EQ(Settings().m_nRaveroMode, 6);
    ExpectCentred(pFrame);
}

struct StoredPosition
{
    const char* pszName;
    int x, y;
    // false means the stored position is dropped and the frame is centred.
    bool bKept; // else centred
};

class StoredPositionTest : public WindowTest, public ::testing::WithParamInterface<StoredPosition>
{
};

TEST_P(StoredPositionTest, KeptWhileOnADisplayElseCentred)
{
    const StoredPosition& stored = GetParam();
    // Both coordinates are written to the settings file as it is kept on disk.
    LoadSettingsFile("TopFramePosX=" + std::to_string(stored.x) +
                     "\nTopFramePosY=" + std::to_string(stored.y) + "\n");

    WFrame* pFrame = ShowMainFrame();

    if (stored.bKept)
        EXPECT_EQ(pFrame->GetPosition(), wxPoint(stored.x, stored.y));
    else
        ExpectCentred(pFrame);
}

// The test display is 1280 x 1024; the frame is several hundred pixels wide and high.
const StoredPosition s_aStoredPositions[] = {
    {"Inside", 100, 80, true},
    {"Origin", 0, 0, true},
    {"PartlyRightBelow", 1270, 1014, true},
    {"PartlyLeftAbove", -200, -100, true},
    {"RightOfTheDisplay", 1280, 100, false},
    {"BelowTheDisplay", 100, 1024, false},
    {"FarAway", 30000, 30000, false},
    {"FarLeftAbove", -5000, -5000, false},
};

// The cases bound the rule: a top-left corner of 1270,1014 or -200,-100 still leaves part of the
// frame on the 1280 x 1024 display and is kept, while 1280 or 1024, one pixel beyond the edge, is
// not.
INSTANTIATE_TEST_SUITE_P(Positions, StoredPositionTest, ::testing::ValuesIn(s_aStoredPositions),
                         [](const auto& info) { return std::string(info.param.pszName); });

TEST_F(FrameTest, MovesOfTheShownFrameAreStored)
{
    WFrame* pFrame = ShowMainFrame();

    // Moving the shown frame updates the stored position at once, with no save or close needed.
    pFrame->Move(123, 45);
    EXPECT_EQ(Settings().m_nTopFramePosX, 123);
    EXPECT_EQ(Settings().m_nTopFramePosY, 45);

    pFrame->Move(-8, 30); // a display left of the main one
    EXPECT_EQ(Settings().m_nTopFramePosX, -8);
    EXPECT_EQ(Settings().m_nTopFramePosY, 30);
}

TEST_F(FrameTest, MovesOfAHiddenOrIconisedFrameStoreNothing)
{
    // Moves are stored only while the frame is shown and not iconised: before the first Show,
    // after Hide and while iconised, the stored 100,80 must stay.
    LoadSettingsFile("TopFramePosX=100\nTopFramePosY=80\n");
    WFrame* pFrame = new WFrame("Phrasello"); // placed by its constructor, not shown yet
    EXPECT_EQ(pFrame->GetPosition(), wxPoint(100, 80));
    pFrame->Move(200, 90);
    EXPECT_EQ(Settings().m_nTopFramePosX, 100);

    pFrame->Show();
    // Lets the show take effect before the frame is hidden again.
    FlushEvents();
    pFrame->Hide();
    pFrame->Move(300, 95);
    EXPECT_EQ(Settings().m_nTopFramePosX, 100);

    pFrame->Show();
    // As the window manager reports it; there is none under the test display.
    pFrame->SetIconizeState(true);
    ASSERT_TRUE(pFrame->IsIconized());
    pFrame->Move(400, 99);
    EXPECT_EQ(Settings().m_nTopFramePosX, 100);
    EXPECT_EQ(Settings().m_nTopFramePosY, 80);
}

// ---- Menus ----

struct MenuEntry
{
    const char* pszMenu;
    // Separator rows are still compared, but only by menu and kind.
    const char* pszLabel; // null for a separator
    int nId;
    wxItemKind kind;
    // With 0 the item must have no accelerator at all.
    int nAccelFlags; // 0: no accelerator
    int nAccelKey;
};

// A flat list in menu-bar order, then item order, read with one running index across all menus.
const MenuEntry s_aMenuTable[] = {
    {"&File", "E&xit", 5006, wxITEM_NORMAL, 0, 0},
    {"&Program Mode", "&Note Recognition\tCtrl-N", 104, wxITEM_RADIO, wxACCEL_CTRL, 'N'},
    {"&Program Mode", "&Interval Recognition\tCtrl-I", 105, wxITEM_RADIO, wxACCEL_CTRL, 'I'},
    {"&Program Mode", "S&cale Recognition\tCtrl-C", 106, wxITEM_RADIO, wxACCEL_CTRL, 'C'},
    {"&Program Mode", "Note &Ravero\tCtrl-M", 101, wxITEM_RADIO, wxACCEL_CTRL, 'M'},
    {"&Program Mode", "&Phrasello\tCtrl-R", 102, wxITEM_RADIO, wxACCEL_CTRL, 'R'},
    {"&Program Mode", "&Scale Ravero\tCtrl-S", 103, wxITEM_RADIO, wxACCEL_CTRL, 'S'},
    {"&Program Mode", nullptr, wxID_SEPARATOR, wxITEM_SEPARATOR, 0, 0},
    {"&Program Mode", "&Tuning Note\tCtrl-T", 107, wxITEM_NORMAL, wxACCEL_CTRL, 'T'},
    {"&Program Mode", "Set&up...", 108, wxITEM_NORMAL, 0, 0},
    {"&Program Mode", "&All Notes Off", 109, wxITEM_NORMAL, 0, 0},
    {"&Help", "&Online Manual", 110, wxITEM_NORMAL, 0, 0},
    {"&Help", "Product &Website", 111, wxITEM_NORMAL, 0, 0},
    {"&Help", nullptr, wxID_SEPARATOR, wxITEM_SEPARATOR, 0, 0},
    {"&Help", "&Calvenor Industries", 112, wxITEM_NORMAL, 0, 0},
    {"&Help", nullptr, wxID_SEPARATOR, wxITEM_SEPARATOR, 0, 0},
    {"&Help", "&About...", 5014, wxITEM_NORMAL, 0, 0},
};

TEST_F(FrameTest, MenusHoldExactlyTheTable)
{
    WFrame* pFrame = ShowMainFrame();
    wxMenuBar* pMenuBar = pFrame->GetMenuBar();
    ASSERT_NE(pMenuBar, nullptr);

    std::vector<std::string> menus;
    size_t iEntry = 0;
    for (size_t iMenu = 0; iMenu < pMenuBar->GetMenuCount(); ++iMenu)
    {
        const std::string strMenu = pMenuBar->GetMenuLabel(iMenu).utf8_string();
        menus.push_back(strMenu);
        for (const wxMenuItem* pItem : pMenuBar->GetMenu(iMenu)->GetMenuItems())
        {
            // Stops before reading past the table when the menus hold more items.
            ASSERT_LT(iEntry, std::size(s_aMenuTable)) << "more items than the table";
            const MenuEntry& entry = s_aMenuTable[iEntry++];
            SCOPED_TRACE(entry.pszLabel ? entry.pszLabel : "separator");
            EXPECT_EQ(strMenu, entry.pszMenu);
            EXPECT_EQ(pItem->GetKind(), entry.kind);
            if (!entry.pszLabel)
                continue;
            // None has a help text but the toolkit's own of its stock items (shown nowhere:
            // the frame has no status bar).
            EXPECT_EQ(pItem->GetHelp(),
                      wxIsStockID(entry.nId) ? wxGetStockHelpString(entry.nId) : wxString());
            EXPECT_EQ(pItem->GetItemLabel(), entry.pszLabel);
            EXPECT_EQ(pItem->GetId(), entry.nId);
            // GetAccel returns a new entry that the caller owns; unique_ptr frees it.
            std::unique_ptr<wxAcceleratorEntry> pAccel(pItem->GetAccel());
            if (entry.nAccelFlags == 0)
                EXPECT_EQ(pAccel, nullptr);
            else
            {
                ASSERT_NE(pAccel, nullptr);
                EXPECT_EQ(pAccel->GetFlags(), entry.nAccelFlags);
                EXPECT_EQ(pAccel->GetKeyCode(), entry.nAccelKey);
            }
        }
    }
    // Together with the check inside the loop, this makes the item count match the table exactly.
    EXPECT_EQ(iEntry, std::size(s_aMenuTable)) << "fewer items than the table";
    EXPECT_EQ(menus, (std::vector<std::string>{"&File", "&Program Mode", "&Help"}));
}

TEST_F(FrameTest, AllNotesOffSendsControllerOneTwentyThree)
{
    WFrame* pFrame = ShowMainFrame();
    ASSERT_TRUE(ChooseMenuItem(pFrame, ID_ALL_NOTES_OFF));
    // Status byte 0xB0 is a MIDI control change on channel 1, and controller 123 with value 0 is
    // the standard All Notes Off message.
    EXPECT_EQ(Midi().Messages(), std::vector<std::uint32_t>{WMidiRecorder::Pack(0xB0, 123, 0)});
}

TEST_F(FrameTest, ExitClosesTheFrame)
{
    WFrame* pFrame = ShowMainFrame();
    bool bDestroyed = false;
    pFrame->Bind(wxEVT_DESTROY,
                 [&](wxWindowDestroyEvent& event)
                 {
                     bDestroyed |= event.GetEventObject() == pFrame;
                     event.Skip();
                 });
    ASSERT_TRUE(ChooseMenuItem(pFrame, wxID_EXIT));
    // The frame is destroyed later, not during the menu command, so the test waits for the list of
    // top-level windows to empty.
    EXPECT_TRUE(WaitUntil([] { return wxTopLevelWindows.empty(); }));
    EXPECT_TRUE(bDestroyed);
}

// ---- Web links ----

struct WebLink
{
    const char* pszName;
    int nId;
    const char* pszPath; // after the host
};

class WebLinkTest : public WindowTest, public ::testing::WithParamInterface<WebLink>
{
protected:
    void TearDown() override
    {
        // Removes the test's launcher, which refers to locals of a finished test, before the
        // fixture tears down.
        SetBrowserLauncher(nullptr);
        WindowTest::TearDown();
    }
    std::string ExpectedAddress() const
    {
        // The home page row has an empty path, so its address is the bare host.
        return std::string("http://") + g_pszMakerHost + GetParam().pszPath;
    }
};

TEST_P(WebLinkTest, OpensItsPageInTheBrowser)
{
    WFrame* pFrame = ShowMainFrame();
    std::vector<std::string> opened;
    SetBrowserLauncher(
        [&](const wxString& strUrl)
        {
            opened.push_back(strUrl.utf8_string());
            return true;
        });
    ASSERT_TRUE(ChooseMenuItem(pFrame, GetParam().nId)); // no message box: none expected
    EXPECT_EQ(opened, std::vector<std::string>{ExpectedAddress()});
}

TEST_P(WebLinkTest, NoBrowserShowsTheAddress)
{
    WFrame* pFrame = ShowMainFrame();
    // A launcher that reports failure, as if no browser could be started.
    SetBrowserLauncher([](const wxString&) { return false; });
    ShownMessageBox box;

    // Runs the menu choice; wxTEST_DIALOG answers the one message box the choice must show and
    // records it into box.
    wxTEST_DIALOG(ChooseMenuItem(pFrame, GetParam().nId), ExpectMessageBox(&box));

    EXPECT_EQ(box.count, 1);
    EXPECT_EQ(box.caption, "D'oh!");
    EXPECT_EQ(box.message,
              "Unable to open a browser for you.\n\nPlease go to " + ExpectedAddress());
    // Only the button and icon bits are compared, so other style flags do not matter.
    EXPECT_EQ(box.style & (wxOK | wxCANCEL | wxYES_NO | wxICON_MASK), wxOK | wxICON_ERROR);
}

INSTANTIATE_TEST_SUITE_P(
    HelpMenu, WebLinkTest,
    ::testing::Values(WebLink{"OnlineManual", ID_ONLINE_MANUAL, "/products/phrasello/help.html"},
                      WebLink{"ProductWebsite", ID_PRODUCT_WEBSITE, "/products/phrasello"},
                      WebLink{"HomePage", ID_HOME_PAGE, ""}),
    [](const auto& info) { return std::string(info.param.pszName); });

// ---- The candidate-note pool ----

TEST_F(FrameTest, RebuildCandidateNotesFollowsTheStoredScaleKeyAndRange)
{
    Settings().m_nScaleMode = 1;    // Major
    Settings().m_nKeySignature = 7; // G
    Settings().m_nPianoKeyLow = 30;
    Settings().m_nPianoKeyHigh = 45;

    EXPECT_TRUE(RebuildCandidateNotes());

    // G major: every pitch class but C#, D#, F, G#, A# (1, 3, 5, 8, 10).
    std::vector<int> keys;
    // Collects the piano key of each candidate note, in pool order.
    for (const WNote& note : g_candidateNotes)
        keys.push_back(note.m_pNoteInfo->nPianoKey);
    EXPECT_EQ(keys, (std::vector<int>{30, 32, 34, 35, 37, 39, 40, 42, 44}));

    // A range without a G leaves the pool empty.
    Settings().m_nPianoKeyLow = Settings().m_nPianoKeyHigh = 41; // C#4
    // A false result goes with an empty pool.
    EXPECT_FALSE(RebuildCandidateNotes());
    EXPECT_TRUE(g_candidateNotes.empty());
}

} // namespace
