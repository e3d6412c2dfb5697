// The Play Scale button of the recognition panels, with the real playing dialog.
#include "recognition_test_util.h"

#include "exercises/auto_repeat_dlg.h"
#include "exercises/interval_identify_panel.h"
#include "exercises/note_identify_panel.h"

#include <wx/button.h>
#include <wx/choice.h>

namespace
{

// One Play Scale run: the entries picked in the scale and key choices, by index, and the piano
// keys expected to sound, in order, as PlayedKeys reports them (MIDI note minus 20).
struct ScaleCase
{
    const char* pszName;
    int nScale;
    int nKey;
    std::vector<int> keys;
};

class PlayScaleTest : public RecognitionTest, public ::testing::WithParamInterface<ScaleCase>
{
};

// The instrument range 28..40 lies below most expected keys, so a pass shows the scale ignores it.
// Every run spans exactly one octave: C major goes from 40 to 52, and F goes from 45 to 57
// although the range stops at 40.
TEST_P(PlayScaleTest, PlaysOneOctaveUpAroundMiddleCWhateverTheRange)
{
    const ScaleCase& c = GetParam();
    // An instrument range far below the scale: it is not consulted.
    LoadSettingsFile("PianoKeyLow=28\nPianoKeyHigh=40\n");
    auto* pPanel = OpenModePanel<WNoteIdentifyPanel>(0);
    ASSERT_NE(pPanel, nullptr);
    SelectChoice(FindControl<wxChoice>(pPanel, "IDC_SCALE_MODE"), c.nScale);
    SelectChoice(FindControl<wxChoice>(pPanel, "IDC_KEY_SIGNATURE"), c.nKey);

    // Runs while the dialog is modal. A scale dialog shows only its OK button, with no delay spin
    // and no New button.
    WhenModal<WAutoRepeatDlg> played(
        [](WAutoRepeatDlg* pDlg)
        {
            EXPECT_EQ(pDlg->GetTitle(), "Playing a scale");
            EXPECT_EQ(pDlg->FindWindow(WAutoRepeatDlg::ID_DELAY_SPIN), nullptr);
            EXPECT_EQ(pDlg->FindWindow(WAutoRepeatDlg::ID_NEW), nullptr);
            EXPECT_NE(pDlg->FindWindow(wxID_OK), nullptr);
        });
    Click(FindControl<wxButton>(pPanel, "IDB_PLAY_SCALE"));

    EXPECT_TRUE(played.Happened());
    EXPECT_EQ(PlayedKeys(), c.keys);
    EXPECT_TRUE(Midi().NoNoteSounding());
    // One top-level window left means only the frame remains: nobody pressed OK, so the dialog
    // ended when the scale did.
    EXPECT_TRUE(wxTopLevelWindows.GetCount() == 1) << "the dialog closed by itself";
}

// Scale index 0 plays all thirteen keys of the octave; index 8 plays the six keys of the
// pentatonic.
const ScaleCase kScaleCases[] = {
    {"MajorOnC", 1, 0, {40, 42, 44, 45, 47, 49, 51, 52}},
    {"MajorOnF", 1, 5, {45, 47, 49, 50, 52, 54, 56, 57}},
    {"MajorOnFSharp", 1, 6, {34, 36, 38, 39, 41, 43, 45, 46}},
    {"ChromaticOnC", 0, 0, {40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52}},
    {"PentatonicOnC", 8, 0, {40, 42, 44, 47, 49, 52}},
};

INSTANTIATE_TEST_SUITE_P(, PlayScaleTest, ::testing::ValuesIn(kScaleCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

class PlayScaleButtonTest : public RecognitionTest
{
};

// The panel needs a question first. Play relabels itself Play Interval Again, and Clear drops that
// question's notes so that PlayedKeys holds only the scale's notes.
TEST_F(PlayScaleButtonTest, StopEndsTheScaleOfTheIntervalPanelAndLeavesItsQuestion)
{
    auto* pPanel = OpenModePanel<WIntervalIdentifyPanel>(1);
    ASSERT_NE(pPanel, nullptr);
    auto* pPlay = FindControl<wxButton>(pPanel, "IDB_PLAY");
    Click(pPlay);
    ASSERT_EQ(pPlay->GetLabel(), "&Play Interval Again");
    Midi().Clear();

    // However late the test comes to press Stop, the first note is still being played.
    Midi().HoldNextNoteOn();
    WhenModal<WAutoRepeatDlg> stop(
        [](WAutoRepeatDlg* pDlg)
        {
            // Pressing Stop only once the first note on is held makes exactly key 40 sound, and
            // nothing after it.
            ASSERT_TRUE(WaitUntil([] { return Midi().Holding(); }));
            Click(pDlg, wxID_OK);
        });
    Click(FindControl<wxButton>(pPanel, "IDB_PLAY_SCALE"));

    EXPECT_TRUE(stop.Happened());
    EXPECT_EQ(PlayedKeys(), std::vector<int>{40});
    EXPECT_TRUE(Midi().NoNoteSounding());
    // The unchanged label shows that the interval question survives the scale.
    EXPECT_EQ(pPlay->GetLabel(), "&Play Interval Again");
}

TEST_F(PlayScaleButtonTest, AChoiceWithoutSelectionIsReportedAndNothingPlays)
{
    auto* pPanel = OpenModePanel<WNoteIdentifyPanel>(0);
    ASSERT_NE(pPanel, nullptr);
    FindControl<wxChoice>(pPanel, "IDC_SCALE_MODE")->SetSelection(wxNOT_FOUND);
    ShownMessageBox box;
    // wxTEST_DIALOG fails the test if the playing dialog, or any box other than this one, opens.
    wxTEST_DIALOG(Click(FindControl<wxButton>(pPanel, "IDB_PLAY_SCALE")), ExpectMessageBox(&box));
    EXPECT_EQ(box.message, "Unexpected error, nothing selected");
    EXPECT_EQ(box.caption, "So sorry!");
    // Only the button and icon bits are compared, so flags such as centring do not matter.
    EXPECT_EQ(box.style & (wxOK | wxICON_MASK), wxOK | wxICON_EXCLAMATION);
    EXPECT_TRUE(Midi().NoteOns().empty());
}

} // namespace
