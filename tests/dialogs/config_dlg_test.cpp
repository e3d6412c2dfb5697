/*
 * Tests the dialog that sets the lowest and highest piano note of the exercises. The tests check
 * that it opens on the stored range, that OK refuses a range that does not rise or a choice with
 * nothing selected, that OK stores and saves the range, and that leaving any other way changes
 * nothing. They also check that Play Range sounds both ends, and that the frame's setup menu opens
 * it and then tells the panel. Most cases load a settings file first. They then drive the dialog
 * directly or from inside its modal loop through WhenModal, whose callback ends the dialog with a
 * click or a close. Results are read back from Settings(), the settings file, the recorded MIDI
 * messages and g_candidateNotes.
 */
#include "support/window_test.h"

#include <wx/choice.h>
#include <wx/sizer.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/config_dlg.h"
#include "app/frame.h"
#include "dialogs/dialog_checks.h"
#include "exercises/ravero_panel.h"
#include "model/note_array.h"
#include "settings/data_store.h"

// Reaches the frame's panel slot, which only mode switches fill in the program.
class WFrameTestAccess
{
public:
    // Lets the last test put a CountingPanel into the frame without switching modes.
    static void SetPanel(WFrame& frame, WRaveroPanel* pPanel) { frame.SetPanel(pPanel); }
};

namespace
{

// Choice entries count from 0 and piano keys from 1, so each index is its key minus one. The
// settings hold keys and the choices hold indices.
constexpr int IDX_C2 = 15; // key 16
constexpr int IDX_C4 = 39; // key 40, MIDI note 60
constexpr int IDX_A4 = 48; // key 49, MIDI note 69
constexpr int IDX_C6 = 63; // key 64

// Keys 30 and 50, which the dialog shows at indices 29 and 49, as the first test expects.
const char* const RANGE_30_50 = "PianoKeyLow=30\nPianoKeyHigh=50\n";

std::uint32_t Msg(std::uint8_t nStatus, std::uint8_t nData1, std::uint8_t nData2)
{
    // Packs a MIDI status byte and two data bytes into the form the recorder reports, so expected
    // lists compare directly: 0x90 is a note-on and 0x80 a note-off.
    return WMidiRecorder::Pack(nStatus, nData1, nData2);
}

// The lowest and the highest note's choices, in the order the dialog made them.
struct RangeChoices
{
    wxChoice* pLowest = nullptr;
    wxChoice* pHighest = nullptr;
};

RangeChoices ChoicesOf(wxWindow* pDlg)
{
    // ChildrenOf keeps creation order, so the first choice is the lowest note's and the second the
    // highest's.
    const std::vector<wxChoice*> choices = ChildrenOf<wxChoice>(pDlg);
    EXPECT_EQ(choices.size(), 2u);
    // On any other count the failure is recorded and both pointers are null; the first test
    // asserts on that before using them.
    return choices.size() == 2 ? RangeChoices{choices[0], choices[1]} : RangeChoices{};
}

std::vector<int> PoolKeys()
{
    std::vector<int> keys;
    for (const WNote& note : g_candidateNotes)
        keys.push_back(note.m_pNoteInfo ? note.m_pNoteInfo->nPianoKey : 0);
    return keys;
}

std::vector<int> KeysFromTo(int nLow, int nHigh)
{
    std::vector<int> keys;
    // Inclusive at both ends, so KeysFromTo(40, 41) gives {40, 41}; it is empty when nLow is above
    // nHigh.
    for (int nKey = nLow; nKey <= nHigh; ++nKey)
        keys.push_back(nKey);
    return keys;
}

// The user's ways of leaving the dialog without OK.
enum class Leave
{
    CANCEL,
    CLOSE_BOX,
    ESCAPE
};

void LeaveWithout(wxDialog* pDlg, Leave how)
{
    switch (how)
    {
    case Leave::CANCEL:
        Click(pDlg, wxID_CANCEL);
        break;
    case Leave::CLOSE_BOX:
        pDlg->Close();
        break;
    case Leave::ESCAPE:
    {
        // Escape is sent as a char-hook key event to the dialog's own handler, where the dialog
        // treats it as cancelling; every caller expects ShowModal to return wxID_CANCEL.
        wxKeyEvent escape(wxEVT_CHAR_HOOK);
        escape.m_keyCode = WXK_ESCAPE;
        escape.SetEventObject(pDlg);
        pDlg->GetEventHandler()->ProcessEvent(escape);
        break;
    }
    }
}

class ConfigDlgTest : public WindowTest
{
};

// An empty file gives the default C2 to C6 (keys 16 and 64), a stored 30 and 50 shows as indices
// 29 and 49, and the whole piano 1 to 88 shows as 0 to 87.
TEST_F(ConfigDlgTest, OpensOnTheStoredRangeWithEveryKeyOfThePiano)
{
    struct Case
    {
        const char* pszSettings;
        int nLowest;
        int nHighest;
    } const aCases[] = {
        {"", IDX_C2, IDX_C6},
        {RANGE_30_50, 29, 49},
        {"PianoKeyLow=1\nPianoKeyHigh=88\n", 0, 87},
    };
    for (const Case& c : aCases)
    {
        SCOPED_TRACE(c.pszSettings);
        LoadSettingsFile(c.pszSettings);
        WConfigDlg dlg;
        const RangeChoices choices = ChoicesOf(&dlg);
        ASSERT_NE(choices.pLowest, nullptr);
        EXPECT_EQ(choices.pLowest->GetSelection(), c.nLowest);
        EXPECT_EQ(choices.pHighest->GetSelection(), c.nHighest);
        for (wxChoice* pChoice : {choices.pLowest, choices.pHighest})
        {
            // Asserted, so the GetString calls below never reach past a shorter list.
            ASSERT_EQ(pChoice->GetCount(), 88u);
            EXPECT_EQ(pChoice->GetString(0), "A0");
            EXPECT_EQ(pChoice->GetString(IDX_C2), "C2");
            EXPECT_EQ(pChoice->GetString(IDX_C4), "C4");
            EXPECT_EQ(pChoice->GetString(87), "C8");
        }
    }
}

TEST_F(ConfigDlgTest, RefusesARangeThatDoesNotRise)
{
    struct Case
    {
        const char* pszWhat;
        int nLowest;
        int nHighest;
    } const aCases[] = {
        {"the same note twice", IDX_A4, IDX_A4},
        {"highest below lowest", IDX_A4, IDX_C4},
    };
    for (const Case& c : aCases)
    {
        SCOPED_TRACE(c.pszWhat);
        // Each case starts from the stored range 30 to 50 and records the file, so any write made
        // by the refused OK would show.
        LoadSettingsFile(RANGE_30_50);
        const std::string strFileBefore = ReadSettingsFile();
        // An empty pool makes any rebuild during the refused OK show up at the end.
        g_candidateNotes.clear();

        ShownMessageBox box;
        WhenModal<WConfigDlg> user(
            [&](WConfigDlg* pDlg)
            {
                const RangeChoices choices = ChoicesOf(pDlg);
                choices.pLowest->SetSelection(c.nLowest);
                choices.pHighest->SetSelection(c.nHighest);
                // The message box raised by the click is captured into box instead of being shown;
                // count, message, caption and style are read from it below.
                wxTEST_DIALOG(Click(pDlg, wxID_OK), ExpectMessageBox(&box));
                // Still open, with what the user chose.
                EXPECT_TRUE(pDlg->IsModal());
                EXPECT_EQ(choices.pLowest->GetSelection(), c.nLowest);
                EXPECT_EQ(choices.pHighest->GetSelection(), c.nHighest);
                // Only Cancel ends the modal loop, because the refused OK leaves the dialog open.
                Click(pDlg, wxID_CANCEL);
            });
        WConfigDlg dlg;
        EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL);

        EXPECT_EQ(box.count, 1);
        EXPECT_EQ(box.message,
                  "You need to make the highest piano note higher than the lowest piano note");
        EXPECT_EQ(box.caption, "Ah... no");
        // The mask keeps only the button and icon bits, so other style flags do not affect the
        // check.
        EXPECT_EQ(box.style & (wxOK | wxCANCEL | wxYES_NO | wxICON_MASK),
                  wxOK | wxICON_EXCLAMATION);
        EXPECT_EQ(Settings().m_nPianoKeyLow, 30);
        EXPECT_EQ(Settings().m_nPianoKeyHigh, 50);
        EXPECT_EQ(ReadSettingsFile(), strFileBefore);
        EXPECT_TRUE(g_candidateNotes.empty());
    }
}

// Cannot happen through the dialog itself, but each handler stops with its own caption.
TEST_F(ConfigDlgTest, AChoiceWithoutSelectionIsReported)
{
    struct Case
    {
        int nButton;
        bool bLowestEmpty;
        const char* pszCaption;
    } const aCases[] = {
        {wxID_OK, true, "Ah... no"},
        {wxID_OK, false, "Ah... no"},
        {WConfigDlg::ID_PLAY_RANGE, true, "Ah.... sorry!"},
        {WConfigDlg::ID_PLAY_RANGE, false, "Ah.... sorry!"},
    };
    for (const Case& c : aCases)
    {
        SCOPED_TRACE(c.pszCaption);
        SCOPED_TRACE(c.bLowestEmpty);
        // The dialog is built but never shown modally; Click sends the button's event straight to
        // its handler.
        WConfigDlg dlg;
        const RangeChoices choices = ChoicesOf(&dlg);
        (c.bLowestEmpty ? choices.pLowest : choices.pHighest)->SetSelection(wxNOT_FOUND);

        ShownMessageBox box;
        wxTEST_DIALOG(Click(&dlg, c.nButton), ExpectMessageBox(&box));
        EXPECT_EQ(box.message, "Unexpected error, nothing selected");
        EXPECT_EQ(box.caption, c.pszCaption);
        EXPECT_EQ(box.style & (wxOK | wxCANCEL | wxYES_NO | wxICON_MASK),
                  wxOK | wxICON_EXCLAMATION);
    }
    // Checked once after all four cases, so it covers each of them: the Play Range handler played
    // nothing and no handler wrote the file.
    EXPECT_TRUE(Midi().Messages().empty()) << Midi().Describe();
    EXPECT_TRUE(ReadSettingsFile().empty());
}

// OK stores the range, writes every setting to the file at once and rebuilds the pool.
TEST_F(ConfigDlgTest, OkStoresWritesAndRebuildsThePool)
{
    struct Case
    {
        const char* pszWhat;
        const char* pszSettings;
        bool bDefaults;
        int nLowest; // entries chosen; -1 leaves the choice alone
        int nHighest;
        int nKeyLow; // the range stored afterwards
        int nKeyHigh;
    } const aCases[] = {
        {"no change", "", false, -1, -1, 16, 64},
        {"no change to a stored range", RANGE_30_50, false, -1, -1, 30, 50},
        {"defaults", RANGE_30_50, true, -1, -1, 16, 64},
        {"one key apart", "", false, IDX_C4, IDX_C4 + 1, 40, 41},
        {"the whole piano", "", false, 0, 87, 1, 88},
    };
    for (const Case& c : aCases)
    {
        SCOPED_TRACE(c.pszWhat);
        LoadSettingsFile(c.pszSettings);
        // The file read at OK must contain this 7, so OK writes every setting in memory and not
        // just the range.
        Settings().m_nSequenceCount = 7; // changed in memory only, until the save
        // Emptied so that the pool checked at the end can only come from the rebuild at OK.
        g_candidateNotes.clear();

        std::string strFileAtOk;
        WhenModal<WConfigDlg> user(
            [&](WConfigDlg* pDlg)
            {
                const RangeChoices choices = ChoicesOf(pDlg);
                if (c.bDefaults)
                {
                    // Defaults restores indices 15 and 63 (keys 16 and 64) even over a stored 30
                    // to 50.
                    Click(pDlg, WConfigDlg::ID_DEFAULTS);
                    EXPECT_EQ(choices.pLowest->GetSelection(), IDX_C2);
                    EXPECT_EQ(choices.pHighest->GetSelection(), IDX_C6);
                }
                if (c.nLowest >= 0)
                {
                    choices.pLowest->SetSelection(c.nLowest);
                    // "one key apart" chooses indices 39 and 40, which store keys 40 and 41: the
                    // smallest rising range is accepted.
                    choices.pHighest->SetSelection(c.nHighest);
                }
                Click(pDlg, wxID_OK);
                // Read inside the modal loop, right after OK and before ShowModal returns, so the
                // file must already be written by OK itself.
                strFileAtOk = ReadSettingsFile();
            });
        WConfigDlg dlg;
        EXPECT_EQ(dlg.ShowModal(), wxID_OK);

        EXPECT_EQ(Settings().m_nPianoKeyLow, c.nKeyLow);
        EXPECT_EQ(Settings().m_nPianoKeyHigh, c.nKeyHigh);
        EXPECT_NE(strFileAtOk.find("PianoKeyLow=" + std::to_string(c.nKeyLow) + "\n"),
                  std::string::npos)
            << strFileAtOk;
        EXPECT_NE(strFileAtOk.find("PianoKeyHigh=" + std::to_string(c.nKeyHigh) + "\n"),
                  std::string::npos);
        EXPECT_NE(strFileAtOk.find("SequenceCount=7\n"), std::string::npos);
        // The default scale is Chromatic on C: every key of the range.
        EXPECT_EQ(PoolKeys(), KeysFromTo(c.nKeyLow, c.nKeyHigh));
    }
}

TEST_F(ConfigDlgTest, LeavingWithoutOkChangesNothing)
{
    for (Leave how : {Leave::CANCEL, Leave::CLOSE_BOX, Leave::ESCAPE})
    {
        SCOPED_TRACE(static_cast<int>(how));
        LoadSettingsFile(RANGE_30_50);
        const std::string strFileBefore = ReadSettingsFile();
        // The pool is not cleared here, so the pool as loaded is the reference for "unchanged".
        const std::vector<int> poolBefore = PoolKeys();

        WhenModal<WConfigDlg> user(
            [&](WConfigDlg* pDlg)
            {
                // Defaults moves the choices away from the stored 30 to 50 first, so leaving has a
                // real change to throw away.
                Click(pDlg, WConfigDlg::ID_DEFAULTS);
                LeaveWithout(pDlg, how);
            });
        WConfigDlg dlg;
        EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL);

        EXPECT_EQ(Settings().m_nPianoKeyLow, 30);
        EXPECT_EQ(Settings().m_nPianoKeyHigh, 50);
        EXPECT_EQ(ReadSettingsFile(), strFileBefore);
        EXPECT_EQ(PoolKeys(), poolBefore);
    }
}

// The lowest choice's note first, then the highest choice's, even when they are inverted;
// nothing is stored and no message shows.
TEST_F(ConfigDlgTest, PlayRangePlaysBothEndsInTheChosenOrder)
{
    struct Case
    {
        int nLowest;
        int nHighest;
        std::uint8_t nFirstNote;
        std::uint8_t nSecondNote;
    } const aCases[] = {
        {IDX_C4, IDX_A4, 60, 69},
        {IDX_A4, IDX_C4, 69, 60},
    };
    for (const Case& c : aCases)
    {
        SCOPED_TRACE(c.nFirstNote);
        // Cleared for each case so the first case's notes do not count in the second.
        Midi().Clear();
        WConfigDlg dlg;
        const RangeChoices choices = ChoicesOf(&dlg);
        choices.pLowest->SetSelection(c.nLowest);
        choices.pHighest->SetSelection(c.nHighest);
        Click(&dlg, WConfigDlg::ID_PLAY_RANGE);

        // Each end is a note-on at velocity 64 followed by its note-off, and the first note ends
        // before the second starts; C4 is MIDI 60 and A4 is MIDI 69.
        const std::vector<std::uint32_t> expected = {
            Msg(0x90, c.nFirstNote, 64), Msg(0x80, c.nFirstNote, 0), Msg(0x90, c.nSecondNote, 64),
            Msg(0x80, c.nSecondNote, 0)};
        EXPECT_EQ(Midi().Messages(), expected) << Midi().Describe();
        // No file is loaded, so the stored range stays at the default keys 16 and 64 rather than
        // the played 40 and 49.
        EXPECT_EQ(Settings().m_nPianoKeyLow, 16);
        EXPECT_EQ(Settings().m_nPianoKeyHigh, 64);
    }
    EXPECT_TRUE(ReadSettingsFile().empty());
}

// Counts the frame's calls of the hook.
class CountingPanel : public WRaveroPanel
{
public:
    explicit CountingPanel(wxWindow* pParent)
    {
        Create(pParent);
        auto* pSizer = new wxBoxSizer(wxVERTICAL);
        // The sizer's minimum size is what the frame fits its client area to, which the test waits
        // for.
        pSizer->SetMinSize(SIZE);
        SetSizer(pSizer);
    }
    void OnSetupClosed() override { ++m_ctCalls; }

    int m_ctCalls = 0;
    // Shared with the test's wait for the frame's client size.
    static inline const wxSize SIZE{400, 300};
};

TEST_F(ConfigDlgTest, TheFrameOpensItAndTellsThePanelAfterEitherResult)
{
    WFrame* pFrame = ShowMainFrame();
    auto* pPanel = new CountingPanel(pFrame);
    WFrameTestAccess::SetPanel(*pFrame, pPanel);
    // The window system resizes the frame to the small panel a moment later.
    EXPECT_TRUE(WaitUntil([pFrame] { return pFrame->GetClientSize() == CountingPanel::SIZE; }));

    struct Case
    {
        int nButton;
        int nKeyHigh; // stored afterwards
    } const aCases[] = {
        {wxID_CANCEL, 64},
        {wxID_OK, 60},
    };
    int ctCalls = 0;
    for (const Case& c : aCases)
    {
        SCOPED_TRACE(c.nButton);
        WhenModal<WConfigDlg> user(
            [&](WConfigDlg* pDlg)
            {
                ExpectCentredOnFrame(pDlg, pFrame);
                if (c.nButton == wxID_CANCEL)
                    SaveDialogScreenshot(pDlg, "setup.png");
                // While the dialog is open the panel has had only the calls from earlier openings.
                EXPECT_EQ(pPanel->m_ctCalls, ctCalls);
                ChoicesOf(pDlg).pHighest->SetSelection(59);
                Click(pDlg, c.nButton);
            });
        // Choosing the menu item runs the whole modal dialog before returning.
        ASSERT_TRUE(ChooseMenuItem(pFrame, ID_SETUP));
        EXPECT_TRUE(user.Happened());
        // One more call after each opening, whether it ended with OK or Cancel.
        EXPECT_EQ(pPanel->m_ctCalls, ++ctCalls);
        EXPECT_EQ(Settings().m_nPianoKeyHigh, c.nKeyHigh);
    }
}

} // namespace
