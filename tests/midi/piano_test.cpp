/*
 * Exercises the piano module's MIDI output calls against a WMidiRecorder, which logs each open,
 * reset, close and short message with its time. The MidiOutput fixture opens the output and clears
 * the record, so each test sees only its own calls. The checks cover which messages are sent and
 * in what order, and how long the calls block. They also cover which asserts fire when the output
 * is closed. In the expected messages, note numbers map to keys twenty higher: note 40 plays key
 * 60 and tuning note 49 plays key 69.
 */
#include "midi/piano.h"
#include "model/note_array.h"
#include "support/assert_catcher.h"
#include "support/midi_recorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
using Msgs = std::vector<std::uint32_t>;

// Packs a short message with the status in the low byte and the two data bytes above it, the form
// midi.Messages() is compared in; for example Msg(0x90, 60, 64) gives 0x403C90.
constexpr std::uint32_t Msg(std::uint8_t nStatus, std::uint8_t nData1, std::uint8_t nData2)
{
    return std::uint32_t(nStatus) | std::uint32_t(nData1) << 8 | std::uint32_t(nData2) << 16;
}

// Bank select (controller 0) and all notes off (controller 123) are control changes on channel 0;
// the program changes carry their program in the first data byte.
const std::uint32_t BANK_0 = Msg(0xB0, 0, 0);
const std::uint32_t PIANO = Msg(0xC0, 0, 0);
const std::uint32_t OBOE = Msg(0xC0, 68, 0);
const std::uint32_t ALL_NOTES_OFF = Msg(0xB0, 123, 0);

// Fractional milliseconds, so sub-millisecond gaps such as the one between chord note ons still
// compare against small bounds.
double MsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The waits are behaviour: never shorter than asked. The upper bounds only catch a wrong or
// doubled wait; a loaded machine stays well inside them.
constexpr double SLACK_MS = 400;

// An open output on a recording device, its opening already cleared from the record.
class MidiOutput : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenMidi());
        // Without this, every test's record would start with the open's bank select and program
        // change.
        midi.Clear();
    }
    void TearDown() override { CloseMidi(); }

    // Runs play and returns how long it took, in ms.
    template <typename F> double Timed(F play)
    {
        const Clock::time_point start = Clock::now();
        play();
        return MsBetween(start, Clock::now());
    }

    WMidiRecorder midi;
};

TEST(MidiOpen, SendsBankSelectAndProgramZeroOnly)
{
    WMidiRecorder midi;
    ASSERT_TRUE(OpenMidi());
    const std::vector<WMidiEvent> events = midi.Events();
    // Three events: the open itself and then exactly two messages.
    ASSERT_EQ(events.size(), 3u) << midi.Describe();
    EXPECT_EQ(events[0].kind, WMidiEvent::OPEN);
    EXPECT_EQ(midi.Messages(), (Msgs{BANK_0, PIANO}));
    CloseMidi();
}

TEST(MidiOpen, FailureSendsNothingAndLeavesTheOutputClosed)
{
    WMidiRecorder midi;
    midi.SetOpenFails(true);
    EXPECT_FALSE(OpenMidi());
    EXPECT_TRUE(midi.Events().empty());

    AssertCatcher asserts;
    // On a closed output the call reports one assert yet still returns true.
    EXPECT_TRUE(AllNotesOff());
    EXPECT_EQ(asserts.Count(), 1u);
    CloseMidi(); // closed: nothing to reset
    EXPECT_TRUE(midi.Events().empty()) << midi.Describe();
}

// Every call that sends reports the closed output and then sends into nothing, harmlessly.
TEST(MidiOpen, CallsOnAClosedOutputAssertAndSendNothing)
{
    WMidiRecorder midi;
    // Closing an output that was never opened records nothing, so the loop below starts from an
    // empty record.
    CloseMidi();
    struct Case
    {
        const char* pszName;
        void (*call)();
        std::size_t ctAsserts;
    };
    const Case cases[] = {
        {"AllNotesOff", [] { AllNotesOff(); }, 1},
        {"SetProgram", [] { SetProgram(5, true); }, 1},
        // itself, AllNotesOff and SetProgram
        {"PlayTuningNote", [] { PlayTuningNote(49); }, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        AssertCatcher asserts;
        c.call();
        ASSERT_EQ(asserts.Count(), c.ctAsserts);
        // Every assert, including those raised by the nested calls, names the same missing handle.
        for (const AssertCatcher::Caught& caught : asserts.All())
            EXPECT_EQ(caught.condition, "m_hMidiOut");
    }
    EXPECT_TRUE(midi.Events().empty()) << midi.Describe();
}

TEST_F(MidiOutput, CloseResetsTwiceThenClosesAndASecondCloseDoesNothing)
{
    // The fixture's open output gets two resets and a close; the second call adds no event, which
    // is why exactly three are expected.
    CloseMidi();
    CloseMidi();
    const std::vector<WMidiEvent> events = midi.Events();
    ASSERT_EQ(events.size(), 3u) << midi.Describe();
    EXPECT_EQ(events[0].kind, WMidiEvent::RESET);
    EXPECT_EQ(events[1].kind, WMidiEvent::RESET);
    EXPECT_EQ(events[2].kind, WMidiEvent::CLOSE);
}

TEST_F(MidiOutput, ReopeningClosesFirstAndForcesProgramZero)
{
    ASSERT_TRUE(OpenMidi());
    std::vector<WMidiEvent::Kind> kinds;
    for (const WMidiEvent& event : midi.Events())
        kinds.push_back(event.kind);
    // The program is sent again after reopening even though piano was already the last program
    // selected.
    EXPECT_EQ(kinds, (std::vector<WMidiEvent::Kind>{WMidiEvent::RESET, WMidiEvent::RESET,
                                                    WMidiEvent::CLOSE, WMidiEvent::OPEN,
                                                    WMidiEvent::MESSAGE, WMidiEvent::MESSAGE}))
        << midi.Describe();
    EXPECT_EQ(midi.Messages(), (Msgs{BANK_0, PIANO}));
}

TEST_F(MidiOutput, PlayNoteSoundsSevenHundredMsThenStaysSilentAHundred)
{
    const double dMs = Timed([] { EXPECT_TRUE(PlayNote(40, false)); });

    // Program 0 is already selected: no program change.
    EXPECT_EQ(midi.Messages(), (Msgs{Msg(0x90, 60, 64), Msg(0x80, 60, 0)}));
    const std::vector<WMidiEvent> events = midi.Events();
    ASSERT_EQ(events.size(), 2u);
    // Note on to note off must last at least 700 ms, and the whole call at least 800 ms, leaving
    // about 100 ms of silence after the note.
    const double dSounding = MsBetween(events[0].time, events[1].time);
    EXPECT_GE(dSounding, 700);
    EXPECT_LT(dSounding, 700 + SLACK_MS);
    EXPECT_GE(dMs, 800);
    EXPECT_LT(dMs, 800 + SLACK_MS);
    EXPECT_TRUE(midi.NoNoteSounding());
}

TEST_F(MidiOutput, HoldLeavesTheNoteSoundingButStillTakesEightHundredMs)
{
    const double dMs = Timed([] { PlayNote(40, true); });
    // Holding sends only the note on, yet the call still blocks for the full 800 ms.
    EXPECT_EQ(midi.Messages(), (Msgs{Msg(0x90, 60, 64)}));
    EXPECT_GE(dMs, 800);
    EXPECT_LT(dMs, 800 + SLACK_MS);
    EXPECT_FALSE(midi.NoNoteSounding());
}

TEST_F(MidiOutput, NotePlaysItsKeyAndAnEmptyNotePlaysNothing)
{
    // A default-constructed note sends nothing and returns within the slack, with no wait.
    const double dEmpty = Timed([] { WNote().Play(false); });
    EXPECT_TRUE(midi.Events().empty());
    EXPECT_LT(dEmpty, SLACK_MS);

    WNote(40).Play(false);
    EXPECT_EQ(midi.Messages(), (Msgs{Msg(0x90, 60, 64), Msg(0x80, 60, 0)}));
}

TEST_F(MidiOutput, ChordSwitchesItsNotesOnTogetherAndOffInTheSameOrder)
{
    WNoteArray notes;
    notes.Add(std::int8_t(40));
    notes.Add(std::int8_t(47));
    const double dMs = Timed([&] { EXPECT_TRUE(PlayChord(notes, false)); });

    // Notes 40 and 47 become keys 60 and 67: both notes go on, then both go off, in the order they
    // were added.
    EXPECT_EQ(midi.Messages(),
              (Msgs{Msg(0x90, 60, 64), Msg(0x90, 67, 64), Msg(0x80, 60, 0), Msg(0x80, 67, 0)}));
    const std::vector<WMidiEvent> events = midi.Events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_LT(MsBetween(events[0].time, events[1].time), 50) << "no wait between the note ons";
    EXPECT_GE(MsBetween(events[1].time, events[2].time), 700);
    EXPECT_GE(dMs, 800);
    EXPECT_LT(dMs, 800 + SLACK_MS);
}

TEST_F(MidiOutput, EmptyChordSendsNothingButStillWaits)
{
    // The chord's wait does not depend on how many notes it has, so an empty chord still takes 800
    // ms.
    const double dMs = Timed([] { PlayChord(WNoteArray(), false); });
    EXPECT_TRUE(midi.Events().empty());
    EXPECT_GE(dMs, 800);
    EXPECT_LT(dMs, 800 + SLACK_MS);
}

TEST_F(MidiOutput, EmptyNoteInAChordIsReportedAndSkipped)
{
    WNoteArray notes;
    notes.Add(std::int8_t(40));
    notes.Add(WNote());
    AssertCatcher asserts;
    PlayChord(notes, false);
    EXPECT_EQ(midi.Messages(), (Msgs{Msg(0x90, 60, 64), Msg(0x80, 60, 0)}));
    // The empty note is reported twice and contributes no message, while note 40 still plays.
    EXPECT_EQ(asserts.Messages(), (std::vector<std::string>{"m_pNoteInfo", "m_pNoteInfo"}));
}

TEST_F(MidiOutput, TuningNoteSwitchesToTheOboeAndReturnsAtOnce)
{
    const double dMs = Timed([] { EXPECT_TRUE(PlayTuningNote(49)); });
    // All notes off comes before the program change, so the switch to the oboe cuts off any held
    // tuning note first.
    EXPECT_EQ(midi.Messages(), (Msgs{ALL_NOTES_OFF, OBOE, Msg(0x90, 69, 64)}));
    EXPECT_LT(dMs, SLACK_MS);
    EXPECT_FALSE(midi.NoNoteSounding());

    // The program is cached: the next tuning note sends no program change...
    midi.Clear();
    PlayTuningNote(50);
    EXPECT_EQ(midi.Messages(), (Msgs{ALL_NOTES_OFF, Msg(0x90, 70, 64)}));

    // ...and the next exercise note switches back to the piano.
    midi.Clear();
    PlayNote(40, false);
    EXPECT_EQ(midi.Messages(), (Msgs{PIANO, Msg(0x90, 60, 64), Msg(0x80, 60, 0)}));
}

TEST_F(MidiOutput, AllNotesOffSilencesTheTuningNote)
{
    PlayTuningNote(49);
    midi.Clear();
    EXPECT_TRUE(AllNotesOff());
    EXPECT_EQ(midi.Messages(), (Msgs{ALL_NOTES_OFF}));
}

TEST_F(MidiOutput, ProgramChangeIsSentOnlyWhenNeededOrForced)
{
    // After the open the cached program is already 0, so the first call sends nothing and the
    // forced one sends piano. The first change to 68 sends the oboe, and the repeat sends nothing.
    SetProgram(0, false);
    SetProgram(0, true);
    SetProgram(68, false);
    SetProgram(68, false);
    EXPECT_EQ(midi.Messages(), (Msgs{PIANO, OBOE}));
}

} // namespace
