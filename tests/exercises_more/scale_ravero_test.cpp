// Scale Ravero: what Play plays for the stored choices, and the choices stored at once.
#include "exercises/scale_ravero_panel.h"

#include "app/app.h"
#include "app/frame.h"
#include "scale_modes_support.h"
#include "settings/data_store.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobox.h>

#include <string>
#include <vector>

namespace
{
// Passed to OpenModePanel to open the Scale Ravero panel.
const unsigned MODE_SCALE_RAVERO = 4;

class ScaleRaveroTest : public RecognitionTest
{
protected:
    void Open()
    {
        m_pPanel = OpenModePanel<WScaleRaveroPanel>(MODE_SCALE_RAVERO);
        ASSERT_TRUE(m_pPanel);
        // The panel's parent is taken to be the main frame. The later tests need it for menu
        // commands.
        m_pFrame = static_cast<WFrame*>(m_pPanel->GetParent());
        FindControls();
    }
    // Looks the controls up under the frame's current panel, so it can be called again after a
    // mode switch replaces the panel.
    void FindControls()
    {
        wxWindow* pPanel = m_pFrame->GetPanel();
        m_pScaleMode = FindControl<wxChoice>(pPanel, "IDC_SCALE_MODE");
        m_pKey = FindControl<wxChoice>(pPanel, "IDC_KEY_SIGNATURE");
        m_pOctaves = FindControl<wxChoice>(pPanel, "IDC_SCALE_OCTAVES");
        m_pAutoRepeat = FindControl<wxCheckBox>(pPanel, "IDCB_AUTOREPEAT");
        m_pDirection = FindControl<wxRadioBox>(pPanel, "IDR_DIRECTION");
        m_pPlay = FindControl<wxButton>(pPanel, "IDB_PLAY_SCALE");
        ASSERT_TRUE(m_pScaleMode && m_pKey && m_pOctaves && m_pAutoRepeat && m_pDirection &&
                    m_pPlay);
    }

    WFrame* m_pFrame = nullptr;
    WScaleRaveroPanel* m_pPanel = nullptr;
    wxChoice* m_pScaleMode = nullptr;
    wxChoice* m_pKey = nullptr;
    wxChoice* m_pOctaves = nullptr;
    wxCheckBox* m_pAutoRepeat = nullptr;
    wxRadioBox* m_pDirection = nullptr;
    wxButton* m_pPlay = nullptr;
};

TEST_F(ScaleRaveroTest, OpensWithTheStoredChoices)
{
    Open();
    // Fifteen scale rules and twelve keys; the stored defaults select the first entry of each.
    EXPECT_EQ(m_pScaleMode->GetCount(), 15u);
    EXPECT_EQ(m_pScaleMode->GetSelection(), 0);
    EXPECT_EQ(m_pKey->GetCount(), 12u);
    EXPECT_EQ(m_pKey->GetSelection(), 0);
    std::vector<std::string> octaves;
    for (unsigned i = 0; i < m_pOctaves->GetCount(); i++)
        octaves.push_back(m_pOctaves->GetString(i).utf8_string());
    EXPECT_EQ(octaves, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(m_pOctaves->GetSelection(), 0);
    EXPECT_TRUE(m_pAutoRepeat->GetValue());
    EXPECT_EQ(m_pDirection->GetSelection(), 0);
}

TEST_F(ScaleRaveroTest, DefaultsPlayOneChromaticOctaveFromMiddleCRepeated)
{
    Open();
    ShownPlayingDialog shown;
    // ExpectPlayingDialog ends the dialog without playing, so only the title and controls are
    // checked here and no notes are recorded.
    wxTEST_DIALOG(Click(m_pPlay), ExpectPlayingDialog(&shown));
    EXPECT_EQ(shown.title, "Playing a 1 octave scale");
    EXPECT_TRUE(shown.bDelayRow);
    // The delay spin shows the stored auto-repeat delay, and only while repetition is on, as the
    // second show confirms.
    EXPECT_EQ(shown.nDelay, 4);
    EXPECT_FALSE(shown.bNewButton);
    EXPECT_EQ(shown.pParent, m_pPanel);

    // Without repetition it plays the thirteen keys 40..52 once and closes by itself.
    SetCheckBox(m_pAutoRepeat, false);
    EXPECT_FALSE(Settings().m_bAutoRepeat);
    wxTEST_DIALOG(Click(m_pPlay), ExpectPlayingDialog(&shown));
    EXPECT_FALSE(shown.bDelayRow);
    {
        // An empty handler lets the dialog run for real. Without repetition it plays once and
        // closes by itself; Happened confirms it was shown.
        WhenModal<wxDialog> play([](wxDialog*) {});
        Click(m_pPlay);
        EXPECT_TRUE(play.Happened());
    }
    std::vector<int> expected;
    // Keys 40..52 are thirteen notes, one chromatic octave with both ends. The earlier dialogs
    // played nothing, so these are the only recorded keys.
    for (int nKey = 40; nKey <= 52; nKey++)
        expected.push_back(nKey);
    EXPECT_EQ(PlayedKeys(), expected);
    EXPECT_TRUE(Midi().NoNoteSounding());
}

// One Play press: the rule and octave count chosen, the octave count the title should report, and
// the keys expected first.
struct PlayCase
{
    unsigned nScale;
    unsigned nOctaves;
    ScaleDir dir;
    int nTitleOctaves;
    std::vector<int> firstKeys; // the notes that start the scale
};

class ScaleRaveroPlayTest : public ScaleRaveroTest, public ::testing::WithParamInterface<PlayCase>
{
};

TEST_P(ScaleRaveroPlayTest, PlaysTheScaleCentredInTheRange)
{
    const PlayCase& c = GetParam();
    Open();
    SelectChoice(m_pScaleMode, static_cast<int>(c.nScale));
    // The octave choice lists counts from 1, so the entry index is the count minus one.
    SelectChoice(m_pOctaves, static_cast<int>(c.nOctaves) - 1);
    // The radio box index equals the ScaleDir value, which relies on DIR_UP, DIR_DOWN and
    // DIR_UP_AND_DOWN being 0, 1 and 2.
    SelectRadioBox(m_pDirection, static_cast<int>(c.dir));

    ShownPlayingDialog shown;
    wxTEST_DIALOG(Click(m_pPlay), ExpectPlayingDialog(&shown));
    EXPECT_EQ(shown.title, "Playing a " + std::to_string(c.nTitleOctaves) + " octave scale");

    // Created before the click so that its note-count baseline excludes this run, and it is
    // already waiting when the dialog opens.
    StopAfterNotes stop(Midi(), c.firstKeys.size());
    Click(m_pPlay);
    std::vector<int> keys = PlayedKeys();
    ASSERT_GE(keys.size(), c.firstKeys.size());
    // More notes may start before Stop is pressed, so only the first few are compared.
    keys.resize(c.firstKeys.size());
    EXPECT_EQ(keys, c.firstKeys);
    EXPECT_TRUE(Midi().NoNoteSounding());
}

std::string PlayCaseName(const ::testing::TestParamInfo<PlayCase>& info)
{
    static const char* const aszDirs[] = {"Up", "Down", "UpAndDown"};
    // For example, {1, 2, DIR_UP} is named "Rule1_2OctavesUp". aszDirs is indexed by the
    // direction, so it follows the same 0, 1, 2 order.
    return "Rule" + std::to_string(info.param.nScale) + "_" + std::to_string(info.param.nOctaves) +
           "Octaves" + aszDirs[info.param.dir];
}

// The stored range C2..C6 (keys 16..64), key C.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScaleRaveroPlayTest,
    ::testing::Values(PlayCase{0, 1, DIR_UP, 1, {40, 41}}, PlayCase{1, 2, DIR_UP, 2, {28, 30}},
                      PlayCase{1, 3, DIR_UP, 3, {28, 30}}, PlayCase{1, 4, DIR_UP, 4, {16, 18}},
                      PlayCase{1, 7, DIR_UP, 4, {16, 18}}, PlayCase{1, 1, DIR_DOWN, 1, {52, 51}},
                      PlayCase{1, 1, DIR_UP_AND_DOWN, 1, {40, 42}},
                      // Melodic Minor falls as Natural Minor.
                      PlayCase{4, 1, DIR_DOWN, 1, {52, 50, 48}}),
    PlayCaseName);

TEST_F(ScaleRaveroTest, FiveAndSixOctavesAlsoGiveTheWholeRange)
{
    Open();
    for (int nOctaves : {5, 6})
    {
        SelectChoice(m_pOctaves, nOctaves - 1);
        ShownPlayingDialog shown;
        wxTEST_DIALOG(Click(m_pPlay), ExpectPlayingDialog(&shown));
        // The stored range 16..64 spans 48 half steps, four octaves, so any larger request is cut
        // to four, as the seven-octave case also shows.
        EXPECT_EQ(shown.title, "Playing a 4 octave scale");
    }
}

TEST_F(ScaleRaveroTest, NoWholeOctaveInTheRangeSaysUhOh)
{
    // Keys 40..51 are only twelve notes, one short of the thirteen that a one-octave scale plays
    // (40..52 in the default case).
    Settings().m_nPianoKeyLow = 40; // C4..B4
    Settings().m_nPianoKeyHigh = 51;
    Open();
    ShownMessageBox box;
    wxTEST_DIALOG(Click(m_pPlay), ExpectMessageBox(&box));
    EXPECT_EQ(box.message, "Can't even play a one octave scale!\nSpecified Instrument Range is "
                           "too small.\nUse Setup to fix.");
    EXPECT_EQ(box.caption, "Uh oh");
    EXPECT_EQ(box.style, wxOK | wxICON_ERROR);
    EXPECT_TRUE(PlayedKeys().empty());
}

TEST_F(ScaleRaveroTest, EveryChoiceIsStoredAtOnceAndShownAfterAModeSwitch)
{
    Open();
    SelectChoice(m_pScaleMode, 9);
    EXPECT_EQ(Settings().m_nScaleMode, 9);
    SelectChoice(m_pKey, 10);
    EXPECT_EQ(Settings().m_nKeySignature, 10);
    SelectChoice(m_pOctaves, 2);
    // Index 2 is stored as three octaves, the index plus one.
    EXPECT_EQ(Settings().m_nScaleOctaves, 3);
    SetCheckBox(m_pAutoRepeat, false);
    EXPECT_FALSE(Settings().m_bAutoRepeat);
    SelectRadioBox(m_pDirection, 2);
    EXPECT_EQ(Settings().m_nScaleDirection, DIR_UP_AND_DOWN);

    // Switching to another mode and back builds a new panel. The stored settings are the only way
    // the choices can come back.
    ASSERT_TRUE(ChooseMenuItem(m_pFrame, ID_MODE_PHRASELLO));
    ASSERT_TRUE(ChooseMenuItem(m_pFrame, ID_MODE_SCALE_RAVERO));
    FindControls();
    EXPECT_EQ(m_pScaleMode->GetSelection(), 9);
    EXPECT_EQ(m_pKey->GetSelection(), 10);
    EXPECT_EQ(m_pOctaves->GetSelection(), 2);
    EXPECT_FALSE(m_pAutoRepeat->GetValue());
    EXPECT_EQ(m_pDirection->GetSelection(), 2);
}
} // namespace
