// The playing dialog with its worker thread, in the real modal loop, on the recording device.
#include "support/window_test.h"

#include "exercises/auto_repeat_dlg.h"
#include "model/note_array.h"
#include "settings/data_store.h"

#include <wx/button.h>
#include <wx/spinctrl.h>

#include <functional>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace
{

// Builds a note array from piano key numbers in the given order. Each key is narrowed to
// std::int8_t, so only values up to 127 keep their meaning; the tests here use keys 40 to 47.
WNoteArray Notes(const std::vector<int>& keys)
{
    WNoteArray notes;
    for (int nKey : keys)
        notes.Add(static_cast<std::int8_t>(nKey));
    return notes;
}

// Gives fractional milliseconds, so a bound such as 699 is compared against the exact span and not
// a truncated whole unit.
double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The first note on for a piano key, from event index nFrom on; -1 when there is none.
int IndexOfNoteOn(const std::vector<WMidiEvent>& events, int nKey, std::size_t nFrom = 0)
{
    // Scans forward from nFrom. A piano key is matched through a note number 20 above it, so key
    // 40 matches Data1() 60.
    for (std::size_t i = nFrom; i < events.size(); ++i)
        if (events[i].IsNoteOn() && events[i].Data1() == nKey + 20)
            return static_cast<int>(i);
    return -1;
}

// The first note off for a piano key, from event index nFrom on, matched the same way as
// IndexOfNoteOn; -1 when there is none.
int IndexOfNoteOff(const std::vector<WMidiEvent>& events, int nKey, std::size_t nFrom = 0)
{
    for (std::size_t i = nFrom; i < events.size(); ++i)
        if (events[i].IsNoteOff() && events[i].Data1() == nKey + 20)
            return static_cast<int>(i);
    return -1;
}

// Fixture for the playing dialog. It runs the dialog modally with an optional step inside the
// loop, waits on counts from the recording device, and keeps the end of the last modal run in
// m_closed for the timing checks.
class PlayingDialogTest : public WindowTest
{
protected:
    // Shows dlg modally; during runs inside its modal loop. Returns the result and, in
    // m_closed, when the modal run ended.
    int Run(WAutoRepeatDlg& dlg, std::function<void(WAutoRepeatDlg*)> during = {})
    {
        // After the caller's step, the check below ends the modal loop with -1 if the step failed
        // fatally. A failed ASSERT only returns from the lambda, so without this ShowModal would
        // never return.
        WhenModal<WAutoRepeatDlg> when(
            [during](WAutoRepeatDlg* pDlg)
            {
                if (during)
                    during(pDlg);
                // A failed step must not leave the dialog playing for ever.
                if (::testing::Test::HasFatalFailure() && pDlg->IsModal())
                    pDlg->EndModal(-1);
            });
        // Blocks until the dialog ends itself or the step ends it. m_closed is taken at once
        // afterwards, so the tests measure closing time from the real end of the modal loop.
        const int nResult = dlg.ShowModal();
        m_closed = Clock::now();
        // Fails the test when the modal step was never reached.
        EXPECT_TRUE(when.Happened());
        return nResult;
    }

    // Polls through WaitUntil until at least nCount note ons are recorded; callers assert the
    // result.
    static bool WaitForNoteOns(std::size_t nCount)
    {
        return WaitUntil([nCount] { return Midi().NoteOns().size() >= nCount; });
    }
    static bool WaitForNoteOffs(std::size_t nCount)
    {
        return WaitUntil([nCount] { return Midi().NoteOffs().size() >= nCount; });
    }

    // Written by each Run call; it holds no meaningful value before the first one.
    Clock::time_point m_closed;
};

// With neither repetition nor New, the only button is Stop on wxID_OK. The three notes play once,
// and then the dialog ends itself with ID_FINISHED.
TEST_F(PlayingDialogTest, ThreeNotesOncePlayInTimeAndCloseByThemselves)
{
    WNoteArray notes = Notes({40, 44, 47});
    WAutoRepeatDlg dlg("Playing a scale", &notes, false, false, nullptr);
    EXPECT_EQ(dlg.GetTitle(), "Playing a scale");
    EXPECT_EQ(dlg.FindWindow(WAutoRepeatDlg::ID_DELAY_SPIN), nullptr);
    EXPECT_EQ(dlg.FindWindow(WAutoRepeatDlg::ID_NEW), nullptr);
    auto* pStop = dynamic_cast<wxButton*>(dlg.FindWindow(wxID_OK));
    ASSERT_NE(pStop, nullptr);
    EXPECT_EQ(pStop->GetLabel(), "&Stop");

    EXPECT_EQ(Run(dlg), WAutoRepeatDlg::ID_FINISHED);

    // The events must come as strict on/off pairs in key order: index 2i is the on of the i-th key
    // and index 2i+1 its off.
    const std::vector<WMidiEvent> events = Midi().Events();
    ASSERT_EQ(events.size(), 6u) << Midi().Describe();
    const int aKeys[] = {40, 44, 47};
    for (int i = 0; i < 3; ++i)
    {
        const WMidiEvent& on = events[2 * i];
        const WMidiEvent& off = events[2 * i + 1];
        EXPECT_TRUE(on.IsNoteOn() && on.Data1() == aKeys[i] + 20) << Midi().Describe();
        EXPECT_TRUE(off.IsNoteOff() && off.Data1() == aKeys[i] + 20) << Midi().Describe();
        // 700 ms sounding, then 100 ms of silence before the next note.
        EXPECT_GE(Ms(off.time - on.time), 699);
        // The upper bounds only catch runaway delays. They leave room for scheduling on a loaded
        // machine.
        EXPECT_LT(Ms(off.time - on.time), 1500);
        if (i > 0)
        {
            // events[2 * i - 1] is the previous note's off, so this is the silence. For i = 1 it
            // runs from the off of key 40 to the on of key 44.
            EXPECT_GE(Ms(on.time - events[2 * i - 1].time), 99);
            EXPECT_LT(Ms(on.time - events[2 * i - 1].time), 800);
        }
    }
    // The dialog waits out the last note's silence, at least 99 ms, before it ends itself.
    EXPECT_GE(Ms(m_closed - events.back().time), 99);
    EXPECT_LT(Ms(m_closed - events.back().time), 2000);
    EXPECT_TRUE(Midi().NoNoteSounding());
}

// One layout row. It holds the title and the flags passed to the dialog, the New label passed in,
// and the label the New button must show.
struct LayoutCase
{
    const char* pszName;
    const char* pszTitle;
    bool bRepeat;
    bool bShowNew;
    const char* pszNewLabel;
    const char* pszExpectedNewLabel; // null: no New button
};

class PlayingDialogLayoutTest : public PlayingDialogTest,
                                public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P(PlayingDialogLayoutTest, ShowsTheDelayRowOnlyWithRepetitionAndNewOnlyWhenAsked)
{
    const LayoutCase& c = GetParam();
    // A stored delay of 7 lets the spin's starting value be traced back to the settings.
    Settings().m_nAutoRepeatDelay = 7;
    WNoteArray notes = Notes({40});
    WAutoRepeatDlg dlg(c.pszTitle, &notes, c.bRepeat, c.bShowNew, c.pszNewLabel);

    // A null title must give an empty caption.
    EXPECT_EQ(dlg.GetTitle(), c.pszTitle ? c.pszTitle : "");
    auto* pSpin = dynamic_cast<wxSpinCtrl*>(dlg.FindWindow(WAutoRepeatDlg::ID_DELAY_SPIN));
    // The delay spin exists exactly when repetition is on, and its range is 0 to 30.
    EXPECT_EQ(pSpin != nullptr, c.bRepeat);
    if (pSpin)
    {
        EXPECT_EQ(pSpin->GetValue(), 7);
        EXPECT_EQ(pSpin->GetMin(), 0);
        EXPECT_EQ(pSpin->GetMax(), 30);
    }
    auto* pNew = dynamic_cast<wxButton*>(dlg.FindWindow(WAutoRepeatDlg::ID_NEW));
    // A null label passed in gives "New Sequence". New appears whenever it is asked for, even
    // without repetition, as the NewWithoutRepetition row shows.
    ASSERT_EQ(pNew != nullptr, c.pszExpectedNewLabel != nullptr);
    if (pNew)
    {
        EXPECT_EQ(pNew->GetLabel(), c.pszExpectedNewLabel);
    }
    EXPECT_NE(dlg.FindWindow(wxID_OK), nullptr);
    // A window manager cuts the caption where its title bar has no room: room for the
    // caption in bold beside an icon and three buttons, as openbox's default theme draws them.
    const wxFont bold = dlg.GetFont().Bold();
    int nCaption = 0, nHeight = 0;
    dlg.GetTextExtent(dlg.GetTitle(), &nCaption, &nHeight, nullptr, nullptr, &bold);
    // Example: a caption measuring 150 pixels in bold needs a dialog at least 230 pixels wide.
    EXPECT_GE(dlg.GetSize().x, nCaption + 80);
    // Nothing plays before the dialog is shown.
    EXPECT_TRUE(Midi().Messages().empty());
}

const LayoutCase kLayoutCases[] = {
    {"Once", "Playing a scale", false, false, nullptr, nullptr},
    {"OnceWithTheLongestCaption", "Playing a 7 octave scale", false, false, nullptr, nullptr},
    {"ASequenceOnce", "Playing a Sequence", false, false, nullptr, nullptr},
    {"Repeated", "Playing a 2 octave scale", true, false, nullptr, nullptr},
    {"RepeatedWithNew", "Phrasello", true, true, "&New Note", "&New Note"},
    {"NullLabelAndTitle", nullptr, true, true, nullptr, "New Sequence"},
    {"NewWithoutRepetition", "x", false, true, nullptr, "New Sequence"},
};

// The empty prefix and the name lambda make each case run under its pszName, such as Once.
INSTANTIATE_TEST_SUITE_P(, PlayingDialogLayoutTest, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

// Every way out while a note sounds: the note ends with its note off before the dialog
// closes, and nothing sounds after.
struct WayOutCase
{
    // One way out of the dialog while the first note sounds, with the result ShowModal must
    // return.
    const char* pszName;
    std::vector<int> keys;
    bool bRepeat;
    bool bShowNew;
    // Runs inside the modal loop once the device holds the first note.
    std::function<void(WAutoRepeatDlg*)> act;
    int nExpected;
};

class PlayingDialogWayOutTest : public PlayingDialogTest,
                                public ::testing::WithParamInterface<WayOutCase>
{
};

// Whatever way out is taken during the first note, that note must keep its full length and end
// with its note off before ShowModal returns. Nothing more may play, and the worker thread must be
// gone.
TEST_P(PlayingDialogWayOutTest, EndsWithItsResultAfterTheNoteEnded)
{
    const WayOutCase& c = GetParam();
    WNoteArray notes = Notes(c.keys);
    WAutoRepeatDlg dlg("Playing", &notes, c.bRepeat, c.bShowNew, nullptr);
    // However late the test comes to act, the first note is still being played.
    Midi().HoldNextNoteOn();
    Clock::time_point acted;
    const int nResult = Run(dlg,
                            [&](WAutoRepeatDlg* pDlg)
                            {
                                // Acting only once the device reports Holding() makes every case
                                // act while the first note is still sounding.
                                ASSERT_TRUE(WaitUntil([] { return Midi().Holding(); }));
                                acted = Clock::now();
                                c.act(pDlg);
                            });

    EXPECT_EQ(nResult, c.nExpected);
    const std::vector<WMidiEvent> events = Midi().Events();
    // Exactly one note on and one note off are expected, even for the repeating and multi-note
    // cases.
    ASSERT_EQ(events.size(), 2u) << Midi().Describe();
    EXPECT_TRUE(events[0].IsNoteOn());
    EXPECT_TRUE(events[1].IsNoteOff());
    EXPECT_GE(Ms(events[1].time - events[0].time), 699) << "the note was cut short";
    // The note off is recorded no later than the modal end, so the dialog waits for its note to
    // finish before returning.
    EXPECT_LE(events[1].time, m_closed);
    // The rest of the note and its silence, no more.
    EXPECT_LT(Ms(m_closed - acted), 2000);
    EXPECT_TRUE(Midi().NoNoteSounding());
    // A null thread counts as ended, as does one that is no longer alive.
    EXPECT_EQ(dlg.GetThread() && dlg.GetThread()->IsAlive(), false);
}

// Delivers the Escape key straight to the dialog's handlers instead of through a real key press.
void PressEscape(WAutoRepeatDlg* pDlg)
{
    // What the toolkit does with the Escape key in a dialog.
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_ESCAPE;
    key.SetEventObject(pDlg);
    pDlg->HandleWindowEvent(key);
}

// Stop and Escape return wxID_OK, the close box returns wxID_CANCEL, and New returns ID_NEW.
// Escape is tried with the New button shown.
const WayOutCase kWayOutCases[] = {
    {"StopDuringANote", {40, 42, 44}, false, false, [](auto* p) { Click(p, wxID_OK); }, wxID_OK},
    {"StopDuringTheLastNote", {40}, false, false, [](auto* p) { Click(p, wxID_OK); }, wxID_OK},
    {"StopWhileRepeating", {40, 42}, true, false, [](auto* p) { Click(p, wxID_OK); }, wxID_OK},
    {"CloseBox", {40, 42}, true, false, [](auto* p) { p->Close(); }, wxID_CANCEL},
    {"CloseBoxOnce", {40, 42}, false, false, [](auto* p) { p->Close(); }, wxID_CANCEL},
    {"Escape", {40, 42}, true, true, PressEscape, wxID_OK},
    {"New",
     {40, 42},
     true,
     true,
     [](auto* p) { Click(p, WAutoRepeatDlg::ID_NEW); },
     WAutoRepeatDlg::ID_NEW},
};

INSTANTIATE_TEST_SUITE_P(, PlayingDialogWayOutTest, ::testing::ValuesIn(kWayOutCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

// An empty array plays nothing and sends no message at all. It still returns ID_FINISHED, in well
// under a second.
TEST_F(PlayingDialogTest, AnEmptyArrayClosesAtOnce)
{
    WNoteArray notes;
    WAutoRepeatDlg dlg("Playing a scale", &notes, false, false, nullptr);
    const Clock::time_point shown = Clock::now();
    EXPECT_EQ(Run(dlg), WAutoRepeatDlg::ID_FINISHED);
    EXPECT_LT(Ms(m_closed - shown), 1000);
    EXPECT_TRUE(Midi().Messages().empty()) << Midi().Describe();
}

struct PauseCase
{
    const char* pszName;
    // The stored repeat delay. With 1 the gap is the 100 ms silence plus 1000 ms, hence at least
    // 1099.
    int nDelay;
    double dMinGapMs; // from the end of a pass to the start of the next
    double dMaxGapMs;
};

class PlayingDialogPauseTest : public PlayingDialogTest,
                               public ::testing::WithParamInterface<PauseCase>
{
};

TEST_P(PlayingDialogPauseTest, PausesForTheDelayBetweenPasses)
{
    const PauseCase& c = GetParam();
    // The setting is a std::uint8_t, so nDelay is narrowed. Both cases here use 0 or 1.
    Settings().m_nAutoRepeatDelay = static_cast<std::uint8_t>(c.nDelay);
    WNoteArray notes = Notes({40, 42});
    WAutoRepeatDlg dlg("Playing", &notes, true, false, nullptr);
    EXPECT_EQ(Run(dlg,
                  [](WAutoRepeatDlg* pDlg)
                  {
                      // A third note on means the second pass has begun, so the gap between passes
                      // is recorded before Stop is pressed.
                      ASSERT_TRUE(WaitForNoteOns(3));
                      Click(pDlg, wxID_OK);
                  }),
              wxID_OK);

    const std::vector<WMidiEvent> events = Midi().Events();
    // The first pass ends at the first off of key 42. The second pass starts at the first on of
    // key 40 found after index 0.
    const int nEndOfPass = IndexOfNoteOff(events, 42);
    const int nSecondPass = IndexOfNoteOn(events, 40, 1);
    ASSERT_GE(nEndOfPass, 0);
    ASSERT_GT(nSecondPass, nEndOfPass) << Midi().Describe();
    const double dGap = Ms(events[nSecondPass].time - events[nEndOfPass].time);
    EXPECT_GE(dGap, c.dMinGapMs);
    EXPECT_LT(dGap, c.dMaxGapMs);
    EXPECT_TRUE(Midi().NoNoteSounding());
}

// The last note's 100 ms of silence, then the pause.
INSTANTIATE_TEST_SUITE_P(, PlayingDialogPauseTest,
                         ::testing::Values(PauseCase{"NoDelay", 0, 99, 450},
                                           PauseCase{"OneSecond", 1, 1099, 2500}),
                         [](const auto& info) { return std::string(info.param.pszName); });

// Starts with a 2 second delay on a single note and sets the delay to 0 during the first pause.
// The setting changes at once, but the running pause keeps its 2 seconds and only the next pause
// is short.
TEST_F(PlayingDialogTest, ADelayChangedDuringAPauseCountsFromTheNextPauseAndStaysStored)
{
    Settings().m_nAutoRepeatDelay = 2;
    WNoteArray notes = Notes({40});
    WAutoRepeatDlg dlg("Playing", &notes, true, false, nullptr);
    EXPECT_EQ(Run(dlg,
                  [](WAutoRepeatDlg* pDlg)
                  {
                      // Inside the first pause, once the worker has read its length.
                      ASSERT_TRUE(WaitForNoteOffs(1));
                      const Clock::time_point off = Midi().NoteOffs()[0].time;
                      // 600 ms after the first off lies past the 100 ms silence and well inside
                      // the 2000 ms pause.
                      ASSERT_TRUE(WaitUntil([off] { return Clock::now() - off > 600ms; }));
                      auto* pSpin = dynamic_cast<wxSpinCtrl*>(
                          pDlg->FindWindow(WAutoRepeatDlg::ID_DELAY_SPIN));
                      ASSERT_NE(pSpin, nullptr);
                      // The new value is checked against the stored setting right away, before the
                      // pause ends.
                      SetSpinCtrl(pSpin, 0);
                      EXPECT_EQ(Settings().m_nAutoRepeatDelay, 0);
                      ASSERT_TRUE(WaitForNoteOns(3));
                      Click(pDlg, wxID_OK);
                  }),
              wxID_OK);

    const std::vector<WMidiEvent> ons = Midi().NoteOns();
    const std::vector<WMidiEvent> offs = Midi().NoteOffs();
    ASSERT_GE(ons.size(), 3u);
    ASSERT_GE(offs.size(), 2u);
    // For ons[1], 100 ms of silence plus the kept 2000 ms pause gives at least 2099. For ons[2],
    // only the silence and a zero delay remain, so the gap is under 450.
    EXPECT_GE(Ms(ons[1].time - offs[0].time), 2099) << "the running pause keeps its length";
    EXPECT_LT(Ms(ons[2].time - offs[1].time), 450) << "the next pause has the new length";
    EXPECT_EQ(Settings().m_nAutoRepeatDelay, 0);
    EXPECT_TRUE(Midi().NoNoteSounding());
}

// With a 10 second delay, Stop pressed 300 ms into the pause must end the dialog within 1.5 s.
// Stopping therefore does not wait out the pause.
TEST_F(PlayingDialogTest, StopDuringAPauseClosesWithinAboutHalfASecond)
{
    Settings().m_nAutoRepeatDelay = 10;
    WNoteArray notes = Notes({40});
    WAutoRepeatDlg dlg("Playing", &notes, true, false, nullptr);
    Clock::time_point stopped;
    EXPECT_EQ(Run(dlg,
                  [&stopped](WAutoRepeatDlg* pDlg)
                  {
                      ASSERT_TRUE(WaitForNoteOffs(1));
                      // Well inside the pause, past the note's silence.
                      const Clock::time_point off = Midi().NoteOffs()[0].time;
                      ASSERT_TRUE(WaitUntil([off] { return Clock::now() - off > 300ms; }));
                      stopped = Clock::now();
                      Click(pDlg, wxID_OK);
                  }),
              wxID_OK);

    EXPECT_LT(Ms(m_closed - stopped), 1500);
    // Only the single note of the first pass ever played.
    EXPECT_EQ(Midi().NoteOns().size(), 1u);
    EXPECT_TRUE(Midi().NoNoteSounding());
}

} // namespace
