/*
 * Records what the program sends to its MIDI output as a list of events, in place of a real
 * device. The constructor installs an opener that hands out a Device bound to a shared State,
 * unless opening is set to fail. Each Device records its opening, its short messages, its resets
 * and its destruction through State::Record, which appends under the mutex and wakes
 * WaitForEvents. A worker thread's note on can be held in TakeNoteOn until that thread is asked to
 * stop. The queries work on a copy of the events taken under the lock, so a worker can go on
 * sending while a test reads.
 */
#include "support/midi_recorder.h"

#include <wx/thread.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

// The recorder, its opener lambda and every Device share this State through a shared_ptr, so it
// lives as long as the last of them.
struct WMidiRecorder::State
{
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<WMidiEvent> events;
    bool bOpenFails = false;
    bool bHoldNextNoteOn = false;
    bool bHolding = false;

    void Record(WMidiEvent::Kind kind, std::uint32_t nMsg)
    {
        {
            std::lock_guard lock(mutex);
            events.push_back({kind, nMsg, std::chrono::steady_clock::now()});
        }
        // Notifying after the lock is released lets a woken WaitForEvents take the mutex at once.
        changed.notify_all();
    }

    // Returns once a note on sent now may be taken: at once, unless HoldNextNoteOn asked for
    // it to be held and the caller is a worker thread.
    void TakeNoteOn()
    {
        wxThread* pThread = wxThread::This(); // null on the main thread
        {
            std::lock_guard lock(mutex);
            // A note on from the main thread passes and leaves the flag set, so the next note on
            // from a worker thread is still the one held.
            if (!bHoldNextNoteOn || !pThread)
                return;
            // The request is cleared under the lock, so each HoldNextNoteOn holds at most one note
            // on.
            bHoldNextNoteOn = false;
            bHolding = true;
        }
        // The request to stop is a flag of the thread's own, which wakes nobody: it is looked
        // at every millisecond. The deadline only ends the hold of a test that never stops
        // the thread.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!pThread->TestDestroy())
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                std::fprintf(stderr, "A held note on was let go: its thread was never stopped.\n");
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // SendShortMsg records the note only after this returns, so Holding turns false before the
        // held note on appears in the events.
        std::lock_guard lock(mutex);
        bHolding = false;
    }
};

// Holds the state, not the recorder: a device left open outlives the recorder harmlessly.
class WMidiRecorder::Device final : public WMidiDevice
{
public:
    explicit Device(std::shared_ptr<WMidiRecorder::State> pState) : m_pState(std::move(pState))
    {
        m_pState->Record(WMidiEvent::OPEN, 0);
    }
    ~Device() override { m_pState->Record(WMidiEvent::CLOSE, 0); }

    void SendShortMsg(std::uint32_t nMsg) override
    {
        // A temporary event reuses IsNoteOn, so a note on with velocity 0 is never held.
        if (WMidiEvent{WMidiEvent::MESSAGE, nMsg, {}}.IsNoteOn())
            m_pState->TakeNoteOn();
        m_pState->Record(WMidiEvent::MESSAGE, nMsg);
    }
    void Reset() override { m_pState->Record(WMidiEvent::RESET, 0); }

private:
    std::shared_ptr<WMidiRecorder::State> m_pState;
};

bool WMidiEvent::IsNoteOn() const
{
    // For example, Pack(0x90, 60, 64) has status 0x90 and Data2 64, so it is a note on.
    return kind == MESSAGE && (Status() & 0xF0) == 0x90 && Data2() > 0;
}

bool WMidiEvent::IsNoteOff() const
{
    return kind == MESSAGE &&
           ((Status() & 0xF0) == 0x80 || ((Status() & 0xF0) == 0x90 && Data2() == 0));
}

WMidiRecorder::WMidiRecorder() : m_pState(std::make_shared<State>())
{
    // The lambda keeps its own shared_ptr, so devices opened through it stay valid after the
    // recorder is gone.
    m_previousOpener = SetMidiDeviceOpener(
        [pState = m_pState]() -> std::unique_ptr<WMidiDevice>
        {
            {
                std::lock_guard lock(pState->mutex);
                // A failed open records nothing, not even an OPEN event.
                if (pState->bOpenFails)
                    return nullptr;
            }
            return std::make_unique<Device>(pState);
        });
}

WMidiRecorder::~WMidiRecorder()
{
    SetMidiDeviceOpener(std::move(m_previousOpener));
}

std::uint32_t WMidiRecorder::Pack(std::uint8_t nStatus, std::uint8_t nData1, std::uint8_t nData2)
{
    // Status goes in the low byte and the data bytes above it: Pack(0x90, 0x3C, 0x40) gives
    // 0x403C90.
    return std::uint32_t(nStatus) | std::uint32_t(nData1) << 8 | std::uint32_t(nData2) << 16;
}

void WMidiRecorder::SetOpenFails(bool bFails)
{
    std::lock_guard lock(m_pState->mutex);
    m_pState->bOpenFails = bFails;
}

std::vector<WMidiEvent> WMidiRecorder::Events() const
{
    std::lock_guard lock(m_pState->mutex);
    // The copy is made under the lock, so the caller reads it without holding the lock.
    return m_pState->events;
}

std::vector<std::uint32_t> WMidiRecorder::Messages() const
{
    std::vector<std::uint32_t> messages;
    for (const WMidiEvent& event : Events())
        if (event.kind == WMidiEvent::MESSAGE)
            messages.push_back(event.nMsg);
    return messages;
}

std::vector<WMidiEvent> WMidiRecorder::Select(bool (WMidiEvent::*pIs)() const) const
{
    std::vector<WMidiEvent> found;
    for (const WMidiEvent& event : Events())
        if ((event.*pIs)())
            found.push_back(event);
    return found;
}

std::vector<WMidiEvent> WMidiRecorder::NoteOns() const
{
    return Select(&WMidiEvent::IsNoteOn);
}

std::vector<WMidiEvent> WMidiRecorder::NoteOffs() const
{
    return Select(&WMidiEvent::IsNoteOff);
}

bool WMidiRecorder::NoNoteSounding() const
{
    // Replays the events in order. A note on and then controller 123 on its channel leaves the set
    // empty. A second note on of the same note adds nothing, so a single note off ends both.
    std::set<std::pair<int, int>> sounding; // channel, note
    for (const WMidiEvent& event : Events())
    {
        const int nChannel = event.Status() & 0x0F;
        if (event.IsNoteOn())
            sounding.insert({nChannel, event.Data1()});
        else if (event.IsNoteOff())
            sounding.erase({nChannel, event.Data1()});
        else if (event.kind == WMidiEvent::RESET)
            sounding.clear();
        else if (event.kind == WMidiEvent::MESSAGE && (event.Status() & 0xF0) == 0xB0 &&
                 event.Data1() == 123)
            std::erase_if(sounding, [&](const auto& note) { return note.first == nChannel; });
    }
    return sounding.empty();
}

void WMidiRecorder::Clear()
{
    std::lock_guard lock(m_pState->mutex);
    m_pState->events.clear();
    // A thread already waiting in TakeNoteOn keeps waiting.
    m_pState->bHoldNextNoteOn = false;
}

bool WMidiRecorder::WaitForEvents(std::size_t nCount, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_pState->mutex);
    // The predicate is checked before any wait, so this returns true at once when enough events
    // are already recorded.
    return m_pState->changed.wait_for(lock, timeout,
                                      [&] { return m_pState->events.size() >= nCount; });
}

void WMidiRecorder::HoldNextNoteOn()
{
    std::lock_guard lock(m_pState->mutex);
    m_pState->bHoldNextNoteOn = true;
}

bool WMidiRecorder::Holding() const
{
    std::lock_guard lock(m_pState->mutex);
    return m_pState->bHolding;
}

std::string WMidiRecorder::Describe() const
{
    const std::vector<WMidiEvent> events = Events();
    std::string text;
    for (const WMidiEvent& event : events)
    {
        char szLine[64];
        const double dMs =
            std::chrono::duration<double, std::milli>(event.time - events.front().time).count();
        switch (event.kind)
        {
        case WMidiEvent::OPEN:
            std::snprintf(szLine, sizeof szLine, "open at +%.1f ms\n", dMs);
            break;
        case WMidiEvent::MESSAGE:
            std::snprintf(szLine, sizeof szLine, "msg %02x %02x %02x at +%.1f ms\n", event.Status(),
                          event.Data1(), event.Data2(), dMs);
            break;
        case WMidiEvent::RESET:
            std::snprintf(szLine, sizeof szLine, "reset at +%.1f ms\n", dMs);
            break;
        case WMidiEvent::CLOSE:
            std::snprintf(szLine, sizeof szLine, "close at +%.1f ms\n", dMs);
            break;
        }
        text += szLine;
    }
    return text;
}
