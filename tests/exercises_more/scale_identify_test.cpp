// Scale Recognition, driven through the real controls of the real panel in the main window.
#include "exercises/scale_identify_panel.h"

#include "app/app.h"
#include "app/frame.h"
#include "model/scale_rules.h"
#include "scale_modes_support.h"
#include "settings/data_store.h"
#include "support/scripted_draws.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>

#include <set>
#include <string>
#include <utility>

namespace
{
// Passed to OpenModePanel to open the Scale Recognition panel in the main window; the tests treat
// it only as that mode's index.
const int MODE_SCALE_RECOGNITION = 2;
// The Play button shows this label while no question is pending, so tests read PlayLabel() to tell
// idle from asked.
const char* const IDLE_LABEL = "&Play New Scale";
const char* const ASKED_LABEL = "&Play Scale Again";
// Status text shown when the user picks an answer or gives up while no question is pending.
const char* const HEAR_FIRST = "You want to hear the scale first?!?";

// SetUp opens the panel inside the main window and looks up its controls by XRC name, and each
// test then drives those controls with clicks, list picks and check-box toggles. Results are read
// back only through the status text, the Play label, the list contents and IsQuestionPending().
class ScaleIdentifyTest : public RecognitionTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        m_pPanel = OpenModePanel<WScaleIdentifyPanel>(MODE_SCALE_RECOGNITION);
        // A fatal failure here stops the test before its body runs, so the later lookups never see
        // a null panel.
        ASSERT_TRUE(m_pPanel);
        // The panel's parent is the main frame, which later tests destroy or send menu commands
        // to.
        m_pFrame = static_cast<WFrame*>(m_pPanel->GetParent());
        m_pList = FindControl<wxListBox>(m_pPanel, "IDC_SCALE");
        m_pStatus = FindControl<wxStaticText>(m_pPanel, "IDT_STATUS");
        m_pPlay = FindControl<wxButton>(m_pPanel, "IDB_PLAY");
        m_pTellMe = FindControl<wxButton>(m_pPanel, "IDB_TELL_ME");
        m_pDirection = FindControl<wxRadioBox>(m_pPanel, "IDR_DIRECTION");
        // Tests dereference these pointers without further checks, so every control must be found
        // here.
        ASSERT_TRUE(m_pList && m_pStatus && m_pPlay && m_pTellMe && m_pDirection);
    }

    wxCheckBox* Box(unsigned nRule)
    {
        // Looks the box up by the rule's XRC name on every call, so nRule is the rule's position
        // in g_aScaleRules.
        return FindControl<wxCheckBox>(m_pPanel, g_aScaleRules[nRule].pszCheckBoxName);
    }
    // Ticks exactly the rules of nMask by clicking the boxes that differ.
    void TickOnly(std::uint32_t nMask)
    {
        for (unsigned i = 0; i < g_ctScaleRules; i++)
        {
            const bool bTick = (nMask >> i) & 1;
            // Only boxes whose state differs are toggled, so each change raises exactly one event.
            // Example: with all 15 ticked, TickOnly(1u << 5) unticks the other 14 and leaves rule
            // 5 alone.
            if (Box(i)->GetValue() != bTick)
                SetCheckBox(Box(i), bTick);
        }
    }

    // Play, with the playing dialog looked at and stopped at once.
    ShownPlayingDialog PlayQuietly()
    {
        ShownPlayingDialog shown;
        // Click runs under wxTEST_DIALOG, which expects the playing dialog; ExpectPlayingDialog
        // records what it saw into shown and closes it.
        wxTEST_DIALOG(Click(m_pPlay), ExpectPlayingDialog(&shown));
        return shown;
    }
    // Gives up and reads the scale and key from the status text.
    std::pair<std::string, std::string> GiveUp()
    {
        Click(m_pTellMe);
        std::string text = Status();
        const std::string head = "The scale was ";
        const std::string middle = " in the key of ";
        // The status must start with the head; a mismatch is reported here and the pair comes back
        // empty.
        EXPECT_EQ(text.rfind(head, 0), 0u) << text;
        const std::size_t nMiddle = text.find(middle);
        if (text.rfind(head, 0) != 0 || nMiddle == std::string::npos)
            return {};
        // Example: "The scale was Major/Ionian in the key of C#" splits into {"Major/Ionian",
        // "C#"}.
        return {text.substr(head.size(), nMiddle - head.size()),
                text.substr(nMiddle + middle.size())};
    }
    // The label carries line breaks added for wrapping; Unwrapped gives the text without them, so
    // it compares as one line.
    std::string Status() const { return Unwrapped(m_pStatus); }
    std::string PlayLabel() const { return m_pPlay->GetLabel().utf8_string(); }
    std::vector<std::string> ListedNames() const
    {
        std::vector<std::string> names;
        for (unsigned i = 0; i < m_pList->GetCount(); i++)
            names.push_back(m_pList->GetString(i).utf8_string());
        return names;
    }
    // Case-sensitive lookup; gives wxNOT_FOUND when the name is not listed.
    int ListIndexOf(const std::string& name) const { return m_pList->FindString(name, true); }

    WFrame* m_pFrame = nullptr;
    WScaleIdentifyPanel* m_pPanel = nullptr;
    wxListBox* m_pList = nullptr;
    wxStaticText* m_pStatus = nullptr;
    wxButton* m_pPlay = nullptr;
    wxButton* m_pTellMe = nullptr;
    wxRadioBox* m_pDirection = nullptr;
};

// Raw draws for a question: the index among the ticked rules, then the key.
std::int32_t RuleDraw(int nIndex, int nTicked)
{
    // A raw value that makes the panel's draw pick index nIndex out of nTicked ticked rules.
    return RawDrawFor(nIndex, nTicked);
}
std::int32_t KeyDraw(int nKey)
{
    // Keys count semitones up from C among 12: 0 is C, 1 is C#, 3 is D#, 5 is F, 9 is A, 11 is B.
    return RawDrawFor(nKey, 12);
}

// Every box starts ticked, so the list holds all rule names in rule order, with nothing picked.
TEST_F(ScaleIdentifyTest, OpensIdleWithEveryTickedScaleListed)
{
    std::vector<std::string> all;
    for (unsigned i = 0; i < g_ctScaleRules; i++)
    {
        all.push_back(g_aScaleRules[i].pszName);
        EXPECT_TRUE(Box(i)->GetValue()) << i;
    }
    EXPECT_EQ(ListedNames(), all);
    EXPECT_EQ(m_pList->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(PlayLabel(), IDLE_LABEL);
    EXPECT_FALSE(m_pPanel->IsQuestionPending());
    EXPECT_EQ(m_pDirection->GetSelection(), 0);
}

TEST_F(ScaleIdentifyTest, QuestionStatesThroughTheControls)
{
    // Idle: answering or giving up only says to listen first.
    SelectListBox(m_pList, 3);
    EXPECT_EQ(Status(), HEAR_FIRST);
    // The wrong-time pick is not cleared, unlike giving up just below.
    EXPECT_EQ(m_pList->GetSelection(), 3) << "the pick stays";
    Click(m_pTellMe);
    EXPECT_EQ(Status(), HEAR_FIRST);
    EXPECT_EQ(m_pList->GetSelection(), wxNOT_FOUND) << "giving up clears the pick";

    // Play: Harmonic Minor (3) on F (5).
    ScriptedDraws draws({RuleDraw(3, 15), KeyDraw(5)});
    const ShownPlayingDialog shown = PlayQuietly();
    EXPECT_EQ(shown.title, "Playing a scale");
    EXPECT_FALSE(shown.bDelayRow);
    EXPECT_FALSE(shown.bNewButton);
    EXPECT_EQ(shown.pParent, m_pPanel);
    EXPECT_TRUE(m_pPanel->IsQuestionPending());
    EXPECT_EQ(PlayLabel(), ASKED_LABEL);
    EXPECT_EQ(Status(), "");

    // A wrong answer keeps the question.
    SelectListBox(m_pList, ListIndexOf("Melodic Minor"));
    EXPECT_EQ(Status(), "Sorry, please try again.");
    EXPECT_EQ(PlayLabel(), ASKED_LABEL);
    EXPECT_EQ(m_pList->GetSelection(), ListIndexOf("Melodic Minor"));

    // Play again replays without drawing.
    const int nDraws = draws.Count();
    PlayQuietly();
    EXPECT_EQ(draws.Count(), nDraws);
    EXPECT_EQ(PlayLabel(), ASKED_LABEL);

    // The right answer ends it; the pick stays.
    SelectListBox(m_pList, ListIndexOf("Harmonic Minor"));
    EXPECT_EQ(Status(), "Yes, that's correct!");
    EXPECT_EQ(PlayLabel(), IDLE_LABEL);
    EXPECT_EQ(m_pList->GetSelection(), ListIndexOf("Harmonic Minor"));
    EXPECT_FALSE(m_pPanel->IsQuestionPending());
    // After a correct answer the panel is idle again, so any pick only asks to listen first.
    SelectListBox(m_pList, 0);
    EXPECT_EQ(Status(), HEAR_FIRST);

    // Giving up on a new question names it.
    PlayQuietly();
    EXPECT_EQ(PlayLabel(), ASKED_LABEL);
    const auto pair = GiveUp();
    EXPECT_FALSE(pair.first.empty());
    EXPECT_EQ(PlayLabel(), IDLE_LABEL);
    EXPECT_FALSE(m_pPanel->IsQuestionPending());
}

TEST_F(ScaleIdentifyTest, GivingUpOnMajorInCSharpWrapsTheAnswer)
{
    // Rule 1 of 15 is Major/Ionian and key 1 is C#; the Dorian pick is wrong and Tell Me then
    // clears it.
    ScriptedDraws draws({RuleDraw(1, 15), KeyDraw(1)});
    PlayQuietly();
    SelectListBox(m_pList, ListIndexOf("Dorian"));
    Click(m_pTellMe);

    const wxString label = m_pStatus->GetLabel();
    EXPECT_TRUE(label.StartsWith("The scale was\n")) << label;
    EXPECT_EQ(Status(), "The scale was Major/Ionian in the key of C#");
    // More than one break means the answer was wrapped; each line must fit 160 pixels of the
    // status text.
    EXPECT_GT(label.Freq('\n'), 1) << "wrapped to the status width: " << label;
    for (const wxString& line : wxSplit(label, '\n'))
        EXPECT_LE(m_pStatus->GetTextExtent(line).x, 160) << line;
    EXPECT_EQ(m_pList->GetSelection(), wxNOT_FOUND);
}

TEST_F(ScaleIdentifyTest, NoScaleTickedAsksForScales)
{
    TickOnly(0);
    EXPECT_TRUE(ListedNames().empty());
    EXPECT_EQ(Settings().m_nScaleChoiceMask, 0u);
    // With no rule ticked, Play writes the status and plays nothing, so no dialog expectation is
    // set.
    Click(m_pPlay); // no dialog may open
    EXPECT_EQ(Status(), "You need to give me some scales to choose from!");
    EXPECT_EQ(PlayLabel(), IDLE_LABEL);
    EXPECT_TRUE(PlayedKeys().empty());
}

TEST_F(ScaleIdentifyTest, WithOneScaleEveryQuestionIsItInAnotherKey)
{
    TickOnly(1u << 7);
    EXPECT_EQ(ListedNames(), std::vector<std::string>{"Altered"});
    // The same key drawn again is drawn anew; then a fixed run of draws.
    ScriptedDraws draws({RuleDraw(0, 1), KeyDraw(4), RuleDraw(0, 1), KeyDraw(4), RuleDraw(0, 1),
                         KeyDraw(4), RuleDraw(0, 1), KeyDraw(9)});
    PlayQuietly();
    EXPECT_EQ(GiveUp(), std::make_pair(std::string("Altered"), std::string("E")));
    PlayQuietly();
    EXPECT_EQ(GiveUp(), std::make_pair(std::string("Altered"), std::string("A")));
    std::string previousKey = "A";
    // After the scripted draws run out, the loop only checks that no key repeats between
    // consecutive questions.
    for (int i = 0; i < 40; i++)
    {
        PlayQuietly();
        const auto pair = GiveUp();
        EXPECT_EQ(pair.first, "Altered");
        EXPECT_NE(pair.second, previousKey) << "question " << i;
        previousKey = pair.second;
    }
}

TEST_F(ScaleIdentifyTest, WithAllScalesNoPairComesTwiceInARow)
{
    ScriptedDraws draws(
        {RuleDraw(6, 15), KeyDraw(11), RuleDraw(6, 15), KeyDraw(11), RuleDraw(6, 15), KeyDraw(2)});
    PlayQuietly();
    EXPECT_EQ(GiveUp(), std::make_pair(std::string("Diminished"), std::string("B")));
    PlayQuietly();
    EXPECT_EQ(GiveUp(), std::make_pair(std::string("Diminished"), std::string("D")))
        << "the same scale in another key is a new question";
    std::pair<std::string, std::string> previous("Diminished", "D");
    std::set<std::string> scales;
    for (int i = 0; i < 150; i++)
    {
        PlayQuietly();
        const auto pair = GiveUp();
        EXPECT_NE(pair, previous) << "question " << i;
        scales.insert(pair.first);
        previous = pair;
    }
    // 150 questions must reach all 15 ticked scales, not just avoid repeats.
    EXPECT_EQ(scales.size(), 15u) << "every ticked scale comes up";
}

TEST_F(ScaleIdentifyTest, ARangeTooSmallSaysSoThenTheNextPairDiffers)
{
    // C4..B4 holds one key of every pitch class: no whole octave of any scale.
    Settings().m_nPianoKeyLow = 40;
    Settings().m_nPianoKeyHigh = 51;
    ScriptedDraws draws(
        {RuleDraw(9, 15), KeyDraw(3), RuleDraw(9, 15), KeyDraw(3), RuleDraw(2, 15), KeyDraw(3)});
    Click(m_pPlay); // no dialog may open
    EXPECT_EQ(Status(), "You have your instrument range set too small, I can't make a scale "
                        "in that range.  Try making it at least two octaves (in Setup.)");
    EXPECT_EQ(PlayLabel(), IDLE_LABEL);
    EXPECT_FALSE(m_pPanel->IsQuestionPending());
    SelectListBox(m_pList, 0);
    EXPECT_EQ(Status(), HEAR_FIRST);

    // The first draw, Dorian (9) in D# (3), repeats the failed pair and is rejected; Natural Minor
    // (2) in D# follows.
    Settings().m_nPianoKeyLow = 16;
    Settings().m_nPianoKeyHigh = 64;
    PlayQuietly();
    EXPECT_EQ(GiveUp(), std::make_pair(std::string("Natural Minor/Aeolian"), std::string("D#")))
        << "Dorian in D# failed last time and is drawn anew";
}

TEST_F(ScaleIdentifyTest, TickingABoxDropsTheQuestion)
{
    PlayQuietly();
    ASSERT_TRUE(m_pPanel->IsQuestionPending());
    // Unticking Locrian (rule 12) drops the pending question and removes its name, leaving 14 in
    // the list.
    SetCheckBox(Box(12), false);
    EXPECT_FALSE(m_pPanel->IsQuestionPending());
    EXPECT_EQ(PlayLabel(), IDLE_LABEL);
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(ListIndexOf("Locrian"), wxNOT_FOUND);
    EXPECT_EQ(m_pList->GetCount(), 14u);
}

TEST_F(ScaleIdentifyTest, TheAnswerListKeepsItsWidthWhateverIsTicked)
{
    const int nWidth = m_pList->GetSize().x;
    const wxPoint statusAt = m_pStatus->GetPosition();
    // None, the shortest name alone, one of the longest alone, all again.
    for (std::uint32_t nMask : {0u, 1u << 5, 1u << 2, 0x7FFFu})
    {
        SCOPED_TRACE(nMask);
        TickOnly(nMask);
        // Relayout after the box events happens on pending events, so they are flushed before
        // sizes are measured.
        FlushEvents();
        EXPECT_EQ(m_pList->GetSize().x, nWidth);
        EXPECT_EQ(m_pStatus->GetPosition(), statusAt) << "the status text stays where it was";
    }
    // A panel opened with none ticked has the same list.
    TickOnly(0);
    // The mask of none stays in the settings, so the reopened panel starts with an empty list;
    // waiting until no top-level window is left makes sure the old frame is gone first.
    m_pFrame->Destroy();
    ASSERT_TRUE(WaitUntil([] { return wxTopLevelWindows.empty(); }));
    WScaleIdentifyPanel* pPanel = OpenModePanel<WScaleIdentifyPanel>(MODE_SCALE_RECOGNITION);
    ASSERT_TRUE(pPanel);
    EXPECT_EQ(FindControl<wxListBox>(pPanel, "IDC_SCALE")->GetSize().x, nWidth);
}

TEST_F(ScaleIdentifyTest, ADirectionChangeIsStoredAndDropsTheQuestion)
{
    // Harmonic Minor, answered wrong; then Major on C.
    ScriptedDraws draws({RuleDraw(3, 15), KeyDraw(5), RuleDraw(1, 15), KeyDraw(0)});
    PlayQuietly();
    SelectListBox(m_pList, ListIndexOf("Chromatic"));
    ASSERT_TRUE(m_pPanel->IsQuestionPending());
    // Radio index 1 stores DIR_DOWN in the settings and drops the wrong-answered question.
    SelectRadioBox(m_pDirection, 1);
    EXPECT_EQ(Settings().m_nScaleDirection, DIR_DOWN);
    EXPECT_FALSE(m_pPanel->IsQuestionPending());
    EXPECT_EQ(PlayLabel(), IDLE_LABEL);
    EXPECT_EQ(Status(), "");

    // The next question is built downwards: Major on C in C2..C6 comes down from C5.
    StopAfterNotes stop(Midi(), 2);
    Click(m_pPlay);
    EXPECT_TRUE(stop.Happened());
    const std::vector<int> keys = PlayedKeys();
    ASSERT_GE(keys.size(), 2u);
    // Built downwards, Major on C starts at key 52, taken as C5 since 40 is C4, and steps down to
    // 51, the B below it.
    EXPECT_EQ(keys[0], 52);
    EXPECT_EQ(keys[1], 51);
}

TEST_F(ScaleIdentifyTest, ClosingSetupKeepsTheQuestionAndItsNotes)
{
    ScriptedDraws draws({RuleDraw(1, 15), KeyDraw(0)});
    {
        StopAfterNotes stop(Midi(), 1);
        Click(m_pPlay);
    }
    // Before the range changes, Major on C starts at key 40.
    ASSERT_EQ(PlayedKeys().at(0), 40);

    // A range in which the same question would now start on C3.
    Settings().m_nPianoKeyLow = 16;
    Settings().m_nPianoKeyHigh = 40;
    // Leaving Setup with OK under a range where the question would begin elsewhere must keep the
    // pending question.
    wxTEST_DIALOG(ChooseMenuItem(m_pFrame, ID_SETUP),
                  wxExpectAny(wxID_OK).Describe("the Setup dialog"));
    EXPECT_TRUE(m_pPanel->IsQuestionPending());
    EXPECT_EQ(PlayLabel(), ASKED_LABEL);

    Midi().Clear();
    {
        StopAfterNotes stop(Midi(), 1);
        Click(m_pPlay);
    }
    // The replay starts on 40 again, so the stored notes are reused, not rebuilt for the new
    // range.
    EXPECT_EQ(PlayedKeys().at(0), 40) << "the notes of the question, not rebuilt";
    EXPECT_EQ(GiveUp(), std::make_pair(std::string("Major/Ionian"), std::string("C")));
}

TEST_F(ScaleIdentifyTest, PlayChangesNoSetting)
{
    // Settings are compared as a whole through their description, so a change to any field fails
    // the test.
    const std::string before = DescribeSettings(Settings());
    PlayQuietly();
    PlayQuietly();
    GiveUp();
    PlayQuietly();
    EXPECT_EQ(DescribeSettings(Settings()), before);
}
} // namespace
