// Note Recognition through its real controls, in the real frame.
#include "recognition_test_util.h"

#include "exercises/note_identify_panel.h"
#include "support/scripted_draws.h"

#include <wx/button.h>
#include <wx/choice.h>

namespace
{

// Fixture that opens Note Recognition and keeps its controls, each found by its resource name.
class NoteIdentifyTest : public RecognitionTest
{
protected:
    // Opens Note Recognition with the settings file's text (defaults: Chromatic on C over
    // keys 16..64).
    void Open(const std::string& strSettings = "")
    {
        if (!strSettings.empty())
            LoadSettingsFile(strSettings);
        // Mode 0 opens Note Recognition. Every control must be found, or the test stops here.
        m_pPanel = OpenModePanel<WNoteIdentifyPanel>(0);
        ASSERT_NE(m_pPanel, nullptr);
        m_pPlay = FindControl<wxButton>(m_pPanel, "IDB_PLAY_NOTE");
        m_pTellMe = FindControl<wxButton>(m_pPanel, "IDB_TELL_ME");
        m_pAnswer = FindControl<wxChoice>(m_pPanel, "IDC_NOTE");
        m_pStatus = FindControl<wxStaticText>(m_pPanel, "IDT_STATUS");
        m_pScaleMode = FindControl<wxChoice>(m_pPanel, "IDC_SCALE_MODE");
        m_pKey = FindControl<wxChoice>(m_pPanel, "IDC_KEY_SIGNATURE");
        ASSERT_TRUE(m_pPlay && m_pTellMe && m_pAnswer && m_pStatus && m_pScaleMode && m_pKey);
    }

    // The answer entry with this text; -1 when there is none.
    int Entry(const char* pszName) const { return m_pAnswer->FindString(pszName, true); }

    // Pairs each answer's text with the number kept as its client data. The cases below show it is
    // the pitch class, with C as 0 and B as 11.
    std::vector<std::pair<std::string, int>> Entries() const
    {
        std::vector<std::pair<std::string, int>> entries;
        for (unsigned i = 0; i < m_pAnswer->GetCount(); ++i)
            entries.emplace_back(m_pAnswer->GetString(i).utf8_string(),
                                 static_cast<int>(wxPtrToUInt(m_pAnswer->GetClientData(i))));
        return entries;
    }

    std::string Status() const { return Unwrapped(m_pStatus); }
    std::string PlayLabel() const { return m_pPlay->GetLabel().utf8_string(); }

    WNoteIdentifyPanel* m_pPanel = nullptr;
    wxButton* m_pPlay = nullptr;
    wxButton* m_pTellMe = nullptr;
    wxChoice* m_pAnswer = nullptr;
    wxStaticText* m_pStatus = nullptr;
    wxChoice* m_pScaleMode = nullptr;
    wxChoice* m_pKey = nullptr;
};

// Stored scale 1 and key 2 open as Major/Ionian and D, out of 15 scales and 12 keys. No note is
// pending.
TEST_F(NoteIdentifyTest, OpensIdleWithTheStoredScaleAndKey)
{
    Open("ScaleMode=1\nKeySignature=2\n");
    EXPECT_EQ(PlayLabel(), "&Play Note");
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(m_pAnswer->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(m_pScaleMode->GetCount(), 15u);
    EXPECT_EQ(m_pScaleMode->GetSelection(), 1);
    EXPECT_EQ(m_pScaleMode->GetString(1), "Major/Ionian");
    EXPECT_EQ(m_pKey->GetCount(), 12u);
    EXPECT_EQ(m_pKey->GetSelection(), 2);
    EXPECT_EQ(m_pKey->GetString(2), "D");
}

struct EntriesCase
{
    const char* pszName;
    const char* pszSettings;
    std::vector<std::pair<std::string, int>> expected;
};

class NoteIdentifyEntriesTest : public NoteIdentifyTest,
                                public ::testing::WithParamInterface<EntriesCase>
{
};

// Answers start at the key of the scale and follow its degrees. Each answer carries the pitch
// class it stands for.
TEST_P(NoteIdentifyEntriesTest, ListsTheRootThenTheScaleDegreesWithTheirPitchClasses)
{
    Open(GetParam().pszSettings);
    EXPECT_EQ(Entries(), GetParam().expected);
}

// In G major the list runs from G, and F sharp shows as "F#/Gb" with pitch class 6.
const EntriesCase kEntriesCases[] = {
    {"MajorOnG",
     "ScaleMode=1\nKeySignature=7\n",
     {{"G", 7}, {"A", 9}, {"B", 11}, {"C", 0}, {"D", 2}, {"E", 4}, {"F#/Gb", 6}}},
    {"MajorOnD",
     "ScaleMode=1\nKeySignature=2\n",
     {{"D", 2}, {"E", 4}, {"F#/Gb", 6}, {"G", 7}, {"A", 9}, {"B", 11}, {"C#/Db", 1}}},
    {"ChromaticOnC",
     "",
     {{"C", 0},
      {"C#/Db", 1},
      {"D", 2},
      {"D#/Eb", 3},
      {"E", 4},
      {"F", 5},
      {"F#/Gb", 6},
      {"G", 7},
      {"G#/Ab", 8},
      {"A", 9},
      {"A#/Bb", 10},
      {"B", 11}}},
};

INSTANTIATE_TEST_SUITE_P(, NoteIdentifyEntriesTest, ::testing::ValuesIn(kEntriesCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

TEST_F(NoteIdentifyTest, APickOrGiveUpBeforeAnyNoteAsksForTheNoteFirst)
{
    Open();
    SelectChoice(m_pAnswer, Entry("E"));
    EXPECT_EQ(Status(), "You want to hear the note first?!?");
    EXPECT_EQ(m_pAnswer->GetSelection(), Entry("E"));

    Click(m_pTellMe);
    EXPECT_EQ(Status(), "You want to hear the note first?!?");
    EXPECT_EQ(m_pAnswer->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(PlayLabel(), "&Play Note");
    EXPECT_TRUE(Midi().NoteOns().empty());
}

TEST_F(NoteIdentifyTest, AWrongPickKeepsTheQuestionAndPlayRepeatsTheSameNote)
{
    Open();
    // NoteDraw gives the draw that yields key 41. Key 40 is a C, so 41 is C#/Db, the name given up
    // at the end.
    ScriptedDraws draws({NoteDraw(41)});
    Click(m_pPlay);
    EXPECT_EQ(PlayedKeys(), std::vector<int>{41});
    EXPECT_EQ(PlayLabel(), "&Play Note Again");
    EXPECT_EQ(Status(), "");
    EXPECT_TRUE(Midi().NoNoteSounding());

    SelectChoice(m_pAnswer, Entry("D"));
    EXPECT_EQ(Status(), "Sorry, please try again.");
    EXPECT_EQ(m_pAnswer->GetSelection(), Entry("D"));

    // The pending note again: no new draw, texts and pick unchanged.
    Click(m_pPlay);
    EXPECT_EQ(PlayedKeys(), (std::vector<int>{41, 41}));
    // A single draw: replaying the pending note takes no new random value.
    EXPECT_EQ(draws.Count(), 1);
    EXPECT_EQ(Status(), "Sorry, please try again.");
    EXPECT_EQ(m_pAnswer->GetSelection(), Entry("D"));
    EXPECT_EQ(PlayLabel(), "&Play Note Again");

    Click(m_pTellMe);
    EXPECT_EQ(Status(), "The note was C#/Db");
    EXPECT_EQ(m_pAnswer->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(PlayLabel(), "&Play New Note");

    // Idle again.
    SelectChoice(m_pAnswer, Entry("C#/Db"));
    EXPECT_EQ(Status(), "You want to hear the note first?!?");
}

// Keys 52 and 28 lie an octave or more apart and are both C, and each is answered right by "C".
// After the second, no question is left, so a further pick brings the reproach.
TEST_F(NoteIdentifyTest, ARightPickEndsTheQuestionWhateverTheOctave)
{
    Open();
    // C5, then C3: both are "C".
    ScriptedDraws draws({NoteDraw(52), NoteDraw(28)});
    for (int nKey : {52, 28})
    {
        Click(m_pPlay);
        EXPECT_EQ(PlayedKeys().back(), nKey);
        EXPECT_EQ(m_pAnswer->GetSelection(), wxNOT_FOUND);
        SelectChoice(m_pAnswer, Entry("C"));
        EXPECT_EQ(Status(), "Yes, that's correct!");
        EXPECT_EQ(PlayLabel(), "&Play New Note");
        EXPECT_EQ(m_pAnswer->GetSelection(), Entry("C")) << "the right pick stays shown";
    }
    SelectChoice(m_pAnswer, Entry("D"));
    EXPECT_EQ(Status(), "You want to hear the note first?!?");
}

// Key 45 drawn again is refused and drawn anew. 57 is 45 plus 12, the same pitch class an octave
// up, and is accepted.
TEST_F(NoteIdentifyTest, NeverAsksTheSameKeyTwiceInARow)
{
    Open();
    // The second question draws key 45 again, then gets 57: the same pitch class an octave
    // up is a new question.
    ScriptedDraws draws({NoteDraw(45), NoteDraw(45), NoteDraw(57)});
    Click(m_pPlay);
    Click(m_pTellMe);
    Click(m_pPlay);
    EXPECT_EQ(PlayedKeys(), (std::vector<int>{45, 57}));
    EXPECT_EQ(draws.Count(), 3);
}

TEST_F(NoteIdentifyTest, ChangingTheScaleOrKeyDropsTheQuestionAndStoresTheChoice)
{
    Open();
    ScriptedDraws draws({NoteDraw(40)});
    Click(m_pPlay);
    SelectChoice(m_pAnswer, Entry("D"));
    ASSERT_EQ(Status(), "Sorry, please try again.");

    // Key 2 is stored and the answers now start from D. The question is dropped, so a pick only
    // asks for the note.
    SelectChoice(m_pKey, 2);
    EXPECT_EQ(Settings().m_nKeySignature, 2);
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(PlayLabel(), "&Play New Note");
    EXPECT_EQ(m_pAnswer->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(m_pAnswer->GetString(0), "D");
    SelectChoice(m_pAnswer, Entry("C"));
    EXPECT_EQ(Status(), "You want to hear the note first?!?") << "the question was dropped";

    SelectChoice(m_pScaleMode, 1);
    EXPECT_EQ(Settings().m_nScaleMode, 1);
    // D major lists seven answers.
    EXPECT_EQ(m_pAnswer->GetCount(), 7u);
    // D major from key 16 (a C) up: C#2 comes first.
    EXPECT_EQ(g_candidateNotes.front().m_pNoteInfo->nPianoKey, 17);

    // The same choice again still rebuilds the pool.
    g_candidateNotes.clear();
    // The candidate pool is emptied by hand, then the same scale is chosen again. The pool is
    // filled once more.
    SelectChoice(m_pScaleMode, 1);
    EXPECT_FALSE(g_candidateNotes.empty());
}

struct SmallPoolCase
{
    const char* pszName;
    const char* pszSettings;
    // Played and then given up before the pool changes, so it becomes the last note heard.
    int nFirstKey;           // asked before the pool shrinks; 0: no question before
    const char* pszNarrowed; // the settings file after that question; null: unchanged
    const char* pszExpected; // the status text; null: the note plays
};

class NoteIdentifySmallPoolTest : public NoteIdentifyTest,
                                  public ::testing::WithParamInterface<SmallPoolCase>
{
};

TEST_P(NoteIdentifySmallPoolTest, SaysWhatToChangeInsteadOfWaitingForANoteThatCannotCome)
{
    const SmallPoolCase& c = GetParam();
    Open(c.pszSettings);
    // The question is asked and given up, so the panel remembers that key as last heard and
    // nothing stays pending.
    if (c.nFirstKey)
    {
        ScriptedDraws draws({NoteDraw(c.nFirstKey)});
        Click(m_pPlay);
        Click(m_pTellMe);
        ASSERT_EQ(PlayedKeys(), std::vector<int>{c.nFirstKey});
    }
    // The narrower settings are loaded without reopening the panel. They take effect for the next
    // Play.
    if (c.pszNarrowed)
        LoadSettingsFile(c.pszNarrowed);
    const std::size_t nPlayed = Midi().NoteOns().size();
    const std::string strLabel = PlayLabel();

    Click(m_pPlay);
    // A null expected text means the note must play: exactly one more note on, and no other check.
    if (!c.pszExpected)
    {
        EXPECT_EQ(Midi().NoteOns().size(), nPlayed + 1);
        return;
    }
    EXPECT_EQ(Status(), c.pszExpected);
    EXPECT_EQ(Midi().NoteOns().size(), nPlayed) << "nothing plays";
    // A refused Play leaves the label as it was before.
    EXPECT_EQ(PlayLabel(), strLabel);
    EXPECT_TRUE(StaysClearOfOtherControls(m_pStatus));
    // No question is pending: the user can change something and go on.
    SelectChoice(m_pAnswer, 0);
    EXPECT_EQ(Status(), "You want to hear the note first?!?");
}

// In OnlyTheLastNote, key 40 was just heard and is the only key left. In OneNoteThatIsNew, key 45
// was heard and the range shrinks to key 40, a different key, so it plays.
const SmallPoolCase kSmallPoolCases[] = {
    // No C between keys 41 and 50: C major has no pool there, though D4 to B4 lie in it.
    {"NoRootInRange", "ScaleMode=1\nPianoKeyLow=41\nPianoKeyHigh=50\n", 0, nullptr,
     "Your range holds no C, the key of the scale. Pick another key, or widen the range in "
     "Setup."},
    {"OnlyTheLastNote", "PianoKeyLow=40\nPianoKeyHigh=40\n", 40, nullptr,
     "Your range holds only the note you just heard. Pick another scale or key, or widen the "
     "range in Setup."},
    {"OneNoteThatIsNew", "", 45, "PianoKeyLow=40\nPianoKeyHigh=40\n", nullptr},
};

INSTANTIATE_TEST_SUITE_P(, NoteIdentifySmallPoolTest, ::testing::ValuesIn(kSmallPoolCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

} // namespace
