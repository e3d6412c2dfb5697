// Interval Recognition through its real controls, in the real frame.
#include "recognition_test_util.h"

#include "exercises/interval_identify_panel.h"
#include "support/scripted_draws.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/spinctrl.h>

namespace
{

using Clock = std::chrono::steady_clock;

// Fractional milliseconds, as in the playing dialog tests.
double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// A change event of the spin control with any value, as the toolkit would send for a value
// typed in; the control itself is left as it is.
void SendSpinValue(wxSpinCtrl* pSpin, int nValue)
{
    // The event carries nValue while the control keeps its own value. This lets values outside the
    // spin's 2..24 range reach the panel's handler.
    wxSpinEvent event(wxEVT_SPINCTRL, pSpin->GetId());
    event.SetEventObject(pSpin);
    event.SetPosition(nValue);
    pSpin->HandleWindowEvent(event);
}

// Fixture that opens Interval Recognition and keeps its controls, each found by its resource name.
class IntervalIdentifyTest : public RecognitionTest
{
protected:
    // Opens Interval Recognition with the settings file's text (defaults: Chromatic on C
    // over keys 16..64, biggest interval 12, one note after the other).
    void Open(const std::string& strSettings = "")
    {
        // Empty text leaves the settings as they are, so the defaults apply.
        if (!strSettings.empty())
            LoadSettingsFile(strSettings);
        // Mode 1 opens Interval Recognition. Every control must be found, or the test stops here.
        m_pPanel = OpenModePanel<WIntervalIdentifyPanel>(1);
        ASSERT_NE(m_pPanel, nullptr);
        m_pPlay = FindControl<wxButton>(m_pPanel, "IDB_PLAY");
        m_pTellMe = FindControl<wxButton>(m_pPanel, "IDB_TELL_ME");
        m_pList = FindControl<wxListBox>(m_pPanel, "IDC_INTERVAL");
        m_pStatus = FindControl<wxStaticText>(m_pPanel, "IDT_STATUS");
        m_pScaleMode = FindControl<wxChoice>(m_pPanel, "IDC_SCALE_MODE");
        m_pKey = FindControl<wxChoice>(m_pPanel, "IDC_KEY_SIGNATURE");
        m_pSize = FindControl<wxSpinCtrl>(m_pPanel, "IDE_INTERVAL_SIZE");
        m_pTogether = FindControl<wxCheckBox>(m_pPanel, "IDCB_PLAY_SIMULTANEOUSLY");
        ASSERT_TRUE(m_pPlay && m_pTellMe && m_pList && m_pStatus && m_pScaleMode && m_pKey &&
                    m_pSize && m_pTogether);
    }

    // The status text is compared without the line breaks the label holds. For example, the
    // given-up text is wrapped after "The interval was a" yet compares as one line.
    std::string Status() const { return Unwrapped(m_pStatus); }
    std::string PlayLabel() const { return m_pPlay->GetLabel().utf8_string(); }

    WIntervalIdentifyPanel* m_pPanel = nullptr;
    wxButton* m_pPlay = nullptr;
    wxButton* m_pTellMe = nullptr;
    wxListBox* m_pList = nullptr;
    wxStaticText* m_pStatus = nullptr;
    wxChoice* m_pScaleMode = nullptr;
    wxChoice* m_pKey = nullptr;
    wxSpinCtrl* m_pSize = nullptr;
    wxCheckBox* m_pTogether = nullptr;
};

struct ListCase
{
    // The biggest interval stored. nEntries is one more than this, because the unison counts: 12
    // gives 13 entries.
    int nSize;
    unsigned nEntries;
    const char* pszLast;
};

class IntervalIdentifyListTest : public IntervalIdentifyTest,
                                 public ::testing::WithParamInterface<ListCase>
{
};

TEST_P(IntervalIdentifyListTest, OpensIdleWithOneAnswerPerIntervalUpToTheBiggest)
{
    const ListCase& c = GetParam();
    // Turning simultaneous play on in the file shows the check box follows the stored setting on
    // opening.
    Open("RandomIntervalSize=" + std::to_string(c.nSize) + "\nPlayIntervalSimultaneously=1\n");
    EXPECT_EQ(PlayLabel(), "&Play Interval");
    EXPECT_EQ(Status(), "");
    ASSERT_EQ(m_pList->GetCount(), c.nEntries);
    EXPECT_EQ(m_pList->GetString(0), "Perfect unison");
    EXPECT_EQ(m_pList->GetString(c.nEntries - 1), c.pszLast);
    EXPECT_EQ(m_pList->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(m_pSize->GetValue(), c.nSize);
    // The spin's range stays 2 to 24 whatever size is stored.
    EXPECT_EQ(m_pSize->GetMin(), 2);
    EXPECT_EQ(m_pSize->GetMax(), 24);
    EXPECT_TRUE(m_pTogether->GetValue());
}

INSTANTIATE_TEST_SUITE_P(, IntervalIdentifyListTest,
                         ::testing::Values(ListCase{2, 3, "Major 2nd, Diminished 3rd"},
                                           ListCase{12, 13, "Octave, Perfect 8th, Augmented 7th"},
                                           ListCase{24, 25, "2 Octaves, Perfect 15th"}),
                         [](const auto& info)
                         { return "Biggest" + std::to_string(info.param.nSize); });

// Without a question, a pick stays selected with a reproach. Giving up shows the same text but
// clears the pick, and nothing plays.
TEST_F(IntervalIdentifyTest, AnAnswerOrGiveUpBeforeAnyIntervalAsksForTheIntervalFirst)
{
    Open();
    SelectListBox(m_pList, 4);
    EXPECT_EQ(Status(), "You want to hear the interval first?!?");
    EXPECT_EQ(m_pList->GetSelection(), 4);

    Click(m_pTellMe);
    EXPECT_EQ(Status(), "You want to hear the interval first?!?");
    EXPECT_EQ(m_pList->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(PlayLabel(), "&Play Interval");
    EXPECT_TRUE(Midi().NoteOns().empty());
}

TEST_F(IntervalIdentifyTest, AWrongAnswerKeepsTheQuestionAndGivingUpNamesTheInterval)
{
    Open();
    // PairDraws turns the wanted keys 40 and 46, under a biggest interval of 12, into the two raw
    // draws that produce them. ScriptedDraws then supplies those draws.
    const auto [nFirst, nSecond] = PairDraws(40, 46, 12);
    ScriptedDraws draws({nFirst, nSecond});
    Click(m_pPlay);
    EXPECT_EQ(PlayedKeys(), (std::vector<int>{40, 46}));
    const std::vector<WMidiEvent> ons = Midi().NoteOns();
    // Played one after the other, the second note on comes at least 799 ms after the first.
    EXPECT_GE(Ms(ons[1].time - ons[0].time), 799) << "one note after the other";
    EXPECT_EQ(PlayLabel(), "&Play Interval Again");
    EXPECT_EQ(Status(), "");

    // Each entry index equals its half steps. 40 to 46 is 6, the tritone, so entry 5 is wrong.
    SelectListBox(m_pList, 5);
    EXPECT_EQ(Status(), "Sorry, please try again.");
    EXPECT_EQ(m_pList->GetSelection(), 5);

    // The pending pair again: no new draw, texts and selection unchanged.
    Click(m_pPlay);
    EXPECT_EQ(PlayedKeys(), (std::vector<int>{40, 46, 40, 46}));
    // Two draws in total: replaying the pending pair takes no new random value.
    EXPECT_EQ(draws.Count(), 2);
    EXPECT_EQ(Status(), "Sorry, please try again.");
    EXPECT_EQ(m_pList->GetSelection(), 5);

    Click(m_pTellMe);
    EXPECT_EQ(Status(), "The interval was a Diminished 5th, Augmented 4th, Tritone");
    EXPECT_TRUE(m_pStatus->GetLabel().StartsWith("The interval was a\n"));
    // The long answer is wrapped so the status fits within 160 pixels and touches no other
    // control.
    EXPECT_TRUE(FitsWidth(m_pStatus, 160)) << m_pStatus->GetLabel();
    EXPECT_TRUE(StaysClearOfOtherControls(m_pStatus));
    EXPECT_EQ(m_pList->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(PlayLabel(), "&Play New Interval");
    EXPECT_TRUE(Midi().NoNoteSounding());
}

// 47 down to 40 is 7 half steps, and entry 7 is right, so the direction of the pair does not
// matter. The right pick stays selected until Play draws the pair 30 and 31.
TEST_F(IntervalIdentifyTest, ARightAnswerStaysSelectedUntilTheNextQuestion)
{
    Open();
    const auto [a, b] = PairDraws(47, 40, 12);
    const auto [c, d] = PairDraws(30, 31, 12);
    ScriptedDraws draws({a, b, c, d});
    Click(m_pPlay);
    SelectListBox(m_pList, 7);
    EXPECT_EQ(Status(), "Yes, that's correct!");
    EXPECT_EQ(PlayLabel(), "&Play New Interval");
    EXPECT_EQ(m_pList->GetSelection(), 7);

    Click(m_pPlay);
    EXPECT_EQ(m_pList->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(PlayedKeys(), (std::vector<int>{47, 40, 30, 31}));
}

// The second question first draws 40-47 again, which is refused and drawn anew. The reversed pair
// 47-40 counts as new, so six draws are used for two questions.
TEST_F(IntervalIdentifyTest, NeverAsksTheSameOrderedPairTwiceInARow)
{
    Open();
    const auto [a, b] = PairDraws(40, 47, 12);
    const auto [c, d] = PairDraws(47, 40, 12);
    // The second question draws 40-47 again, then gets the reverse, a new question.
    ScriptedDraws draws({a, b, a, b, c, d});
    Click(m_pPlay);
    Click(m_pTellMe);
    Click(m_pPlay);
    EXPECT_EQ(PlayedKeys(), (std::vector<int>{40, 47, 47, 40}));
    EXPECT_EQ(draws.Count(), 6);
}

TEST_F(IntervalIdentifyTest, ChangingTheScaleOrKeyDropsTheQuestion)
{
    Open();
    Click(m_pPlay);
    // Entry 0 is the unison, which is never right, since the two notes of a pair always differ.
    SelectListBox(m_pList, 0);
    ASSERT_EQ(Status(), "Sorry, please try again.") << "two notes always differ";

    // Key 9 is stored and the question dropped. The list keeps 13 entries, because the biggest
    // interval did not change.
    SelectChoice(m_pKey, 9);
    EXPECT_EQ(Settings().m_nKeySignature, 9);
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(PlayLabel(), "&Play New Interval");
    EXPECT_EQ(m_pList->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(m_pList->GetCount(), 13u);
    SelectListBox(m_pList, 3);
    EXPECT_EQ(Status(), "You want to hear the interval first?!?");

    Click(m_pPlay);
    // Scale 8 is stored and the question dropped, so giving up finds nothing to name.
    SelectChoice(m_pScaleMode, 8);
    EXPECT_EQ(Settings().m_nScaleMode, 8);
    EXPECT_EQ(PlayLabel(), "&Play New Interval");
    Click(m_pTellMe);
    EXPECT_EQ(Status(), "You want to hear the interval first?!?");
}

TEST_F(IntervalIdentifyTest, ABiggestIntervalOutOfRangeIsRefusedAndAValidOneStored)
{
    Open();
    Click(m_pPlay);
    ShownMessageBox box;
    // wxTEST_DIALOG expects the value to raise a message box, and ExpectMessageBox records it into
    // box.
    wxTEST_DIALOG(SendSpinValue(m_pSize, 25), ExpectMessageBox(&box));
    EXPECT_EQ(box.message, "Maximum random interval size must be 2 to 24 halftones.");
    EXPECT_EQ(box.caption, "D'oh!");
    EXPECT_EQ(box.style & (wxOK | wxCENTRE), wxOK | wxCENTRE);
    EXPECT_EQ(box.style & (wxICON_ERROR | wxICON_EXCLAMATION), 0) << "a plain box";
    // The refused value leaves 12 stored and the 13 entries, yet the pending question is still
    // dropped.
    EXPECT_EQ(Settings().m_nRandomIntervalSize, 12);
    EXPECT_EQ(m_pList->GetCount(), 13u);
    EXPECT_EQ(PlayLabel(), "&Play New Interval") << "the question was dropped";

    wxTEST_DIALOG(SendSpinValue(m_pSize, 1), ExpectMessageBox(&box));
    // box.count shows both refusals, 25 and then 1, raised a box.
    EXPECT_EQ(box.count, 2);
    EXPECT_EQ(Settings().m_nRandomIntervalSize, 12);

    Click(m_pPlay);
    // A valid 5 is stored at once and rebuilds the list to 6 entries, unison to 5 half steps.
    SetSpinCtrl(m_pSize, 5);
    EXPECT_EQ(Settings().m_nRandomIntervalSize, 5);
    EXPECT_EQ(m_pList->GetCount(), 6u);
    EXPECT_EQ(PlayLabel(), "&Play New Interval");
    EXPECT_EQ(Status(), "");
}

// Checking the box mid-question keeps the question. The replay of the same pair is played as a
// chord.
TEST_F(IntervalIdentifyTest, TheCheckBoxMakesTheNextPlayAChordAlsoOfThePendingPair)
{
    Open();
    const auto [a, b] = PairDraws(40, 44, 12);
    ScriptedDraws draws({a, b});
    Click(m_pPlay);
    SetCheckBox(m_pTogether, true);
    EXPECT_TRUE(Settings().m_bPlayIntervalSimultaneously);
    EXPECT_EQ(PlayLabel(), "&Play Interval Again") << "the question stays";
    Click(m_pPlay);

    const std::vector<WMidiEvent> events = Midi().Events();
    // Eight events: the on and off of both notes in the first, sequential play, then the four of
    // the replay.
    ASSERT_EQ(events.size(), 8u) << Midi().Describe();
    // The replay: both note ons together, then both note offs 700 ms later.
    EXPECT_TRUE(events[4].IsNoteOn() && events[4].Data1() == 60);
    EXPECT_TRUE(events[5].IsNoteOn() && events[5].Data1() == 64);
    // Note ons within 50 ms count as together. Note numbers 60 and 64 are keys 40 and 44 plus 20.
    EXPECT_LT(Ms(events[5].time - events[4].time), 50);
    EXPECT_TRUE(events[6].IsNoteOff() && events[7].IsNoteOff());
    EXPECT_GE(Ms(events[6].time - events[5].time), 699);
    EXPECT_TRUE(Midi().NoNoteSounding());
}

struct SmallPoolCase
{
    const char* pszName;
    const char* pszSettings;
    const char* pszExpected;
};

class IntervalIdentifySmallPoolTest : public IntervalIdentifyTest,
                                      public ::testing::WithParamInterface<SmallPoolCase>
{
};

// When the settings leave no possible question, Play plays nothing and leaves the label as it was.
// The status says what to change, and no question is pending afterwards.
TEST_P(IntervalIdentifySmallPoolTest, SaysWhatToChangeInsteadOfWaitingForAPairThatCannotCome)
{
    const SmallPoolCase& c = GetParam();
    Open(c.pszSettings);
    Click(m_pPlay);
    EXPECT_EQ(Status(), c.pszExpected);
    EXPECT_TRUE(Midi().NoteOns().empty()) << "nothing plays";
    EXPECT_EQ(PlayLabel(), "&Play Interval");
    EXPECT_TRUE(FitsWidth(m_pStatus, 160));
    EXPECT_TRUE(StaysClearOfOtherControls(m_pStatus));
    SelectListBox(m_pList, 1);
    EXPECT_EQ(Status(), "You want to hear the interval first?!?") << "no question is pending";
}

// Each row gives the settings text and the status it must produce.
const SmallPoolCase kSmallPoolCases[] = {
    // C#4 to F4 hold three notes of F# major, but no F#.
    {"NoRootInRange", "ScaleMode=1\nKeySignature=6\nPianoKeyLow=41\nPianoKeyHigh=45\n",
     "Your range holds no F#, the key of the scale. Pick another key, or widen the range in "
     "Setup."},
    {"OneNote", "PianoKeyLow=40\nPianoKeyHigh=40\n",
     "An interval needs two notes; your range holds one of this scale. Pick another scale or "
     "key, or widen the range in Setup."},
    // Pentatonic on C over A4..C5: A4 and C5 lie three half steps apart.
    {"NoTwoNotesWithinTheInterval",
     "ScaleMode=8\nPianoKeyLow=49\nPianoKeyHigh=52\nRandomIntervalSize=2\n",
     "No two notes of this scale in your range lie within 2 half steps. Raise the biggest "
     "interval to 3."},
};

INSTANTIATE_TEST_SUITE_P(, IntervalIdentifySmallPoolTest, ::testing::ValuesIn(kSmallPoolCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

// With pentatonic over keys 49 to 52, the only notes are three half steps apart, so a biggest
// interval of 2 gives no pair. Raising it to 3 lets the very next Play sound a pair without
// reopening the panel.
TEST_F(IntervalIdentifyTest, RaisingTheBiggestIntervalLetsTheUserGoOnAtOnce)
{
    Open("ScaleMode=8\nPianoKeyLow=49\nPianoKeyHigh=52\nRandomIntervalSize=2\n");
    Click(m_pPlay);
    ASSERT_TRUE(Midi().NoteOns().empty());
    SetSpinCtrl(m_pSize, 3);
    Click(m_pPlay);
    EXPECT_EQ(Midi().NoteOns().size(), 2u);
    EXPECT_EQ(PlayLabel(), "&Play Interval Again");
}

// Blues on C over the default range C2..C6 at a biggest interval of 2: C2 has no note within
// reach (E flat 2 lies three half steps up), but the rest of the pool does. The smallest and
// largest first draws give the lowest and the highest note a pair can start from.
struct ReachCase
{
    const char* pszName;
    // A raw draw value given to the first draw. The rest of the pair's draws are not scripted by
    // the test.
    std::int32_t nFirstDraw;
    // The key that draw must produce as the first note.
    int nFirstKey;
};

class IntervalIdentifyReachTest : public IntervalIdentifyTest,
                                  public ::testing::WithParamInterface<ReachCase>
{
};

TEST_P(IntervalIdentifyReachTest, APoolWithSomeNotesOutOfReachStillGivesPairs)
{
    Open("ScaleMode=5\nRandomIntervalSize=2\n");
    // AssertCatcher counts the asserts raised while playing. The check at the end requires none.
    AssertCatcher catcher;
    {
        // Only the first draw is scripted, and only within this scope.
        ScriptedDraws draws({GetParam().nFirstDraw});
        Click(m_pPlay);
    }
    const std::vector<int> keys = PlayedKeys();
    ASSERT_EQ(keys.size(), 2u) << Status();
    EXPECT_EQ(keys[0], GetParam().nFirstKey);
    // Whatever note the first draw gives, the second lies 1 or 2 half steps away.
    const int nStep = std::abs(keys[1] - keys[0]);
    EXPECT_TRUE(nStep >= 1 && nStep <= 2) << keys[0] << " " << keys[1];
    EXPECT_EQ(PlayLabel(), "&Play Interval Again");
    EXPECT_EQ(catcher.Count(), 0u) << "the draw never runs dry";
}

// 0 and 32767 are the smallest and largest draws. Key 16 is C2, so key 19 is E flat 2, the lowest
// start; key 64 is C6, the highest.
const ReachCase kReachCases[] = {
    {"LowestStartIsEFlat2", 0, 19},
    {"HighestStartIsC6", 32767, 64},
};

INSTANTIATE_TEST_SUITE_P(, IntervalIdentifyReachTest, ::testing::ValuesIn(kReachCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

} // namespace
