// Records what the program sends to its MIDI output, in place of the synthesiser.
//
// One line in a test installs it; from then on OpenMidi opens a recording device:
//
//     WMidiRecorder midi;                // OpenMidi now records into midi
//     ASSERT_TRUE(OpenMidi());
//     ... play ...
//     EXPECT_TRUE(midi.NoNoteSounding());
//
// Destroying the recorder puts the previous opener back (the built-in synthesiser); close the
// output (CloseMidi) before that if the test opened it. Thread-safe: the playing dialog's
// worker plays through it while the test thread reads it.
#pragma once

#include "midi/midi_device.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct WMidiEvent
{
    enum Kind
    {
        OPEN,    // a device was opened
        MESSAGE, // one short message, nMsg
        RESET,
        CLOSE // the device was destroyed
    };
    Kind kind;
    std::uint32_t nMsg; // the packed word of a MESSAGE, else 0
    std::chrono::steady_clock::time_point time;

    std::uint8_t Status() const { return nMsg & 0xFF; }
    std::uint8_t Data1() const { return (nMsg >> 8) & 0xFF; }
    std::uint8_t Data2() const { return (nMsg >> 16) & 0xFF; }
    bool IsNoteOn() const;  // a note on with a velocity above 0
    bool IsNoteOff() const; // a note off, or a note on with velocity 0
};

class WMidiRecorder
{
public:
    WMidiRecorder();
    ~WMidiRecorder();
    WMidiRecorder(const WMidiRecorder&) = delete;
    WMidiRecorder& operator=(const WMidiRecorder&) = delete;

    // The packed word of a short message.
    static std::uint32_t Pack(std::uint8_t nStatus, std::uint8_t nData1, std::uint8_t nData2);

    // While set, opening fails (OpenMidi returns false) and nothing is recorded.
    void SetOpenFails(bool bFails);

    std::vector<WMidiEvent> Events() const;
    // Only the packed words of the messages, in order.
    std::vector<std::uint32_t> Messages() const;
    std::vector<WMidiEvent> NoteOns() const;
    std::vector<WMidiEvent> NoteOffs() const;
    // True when every note switched on has been switched off since, by its note off, an all
    // notes off on its channel or a reset.
    bool NoNoteSounding() const;
    // Forgets what was recorded, and a hold no note on has met yet.
    void Clear();

    // Waits until at least nCount events are recorded; false when timeout passes first.
    bool WaitForEvents(std::size_t nCount, std::chrono::milliseconds timeout) const;

    // The next note on that a worker thread (a wxThread) sends is taken only once that thread
    // is asked to stop: the thread waits in the send, as on a slow output, and the note is
    // recorded when it is taken. A test that stops a player "during a note" so acts while the
    // player is surely inside a note, however late the test's thread comes to it. Note ons
    // from the main thread are never held.
    void HoldNextNoteOn();
    // True while a thread waits in its note on.
    bool Holding() const;

    // The events one a line ("msg 90 3c 40 at +700.2 ms"), for failure messages.
    std::string Describe() const;

private:
    struct State;
    class Device;

    std::vector<WMidiEvent> Select(bool (WMidiEvent::*pIs)() const) const;

    std::shared_ptr<State> m_pState;
    WMidiDeviceOpener m_previousOpener;
};
