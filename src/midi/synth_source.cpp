#include "midi/synth_source.h"

#include "midi/preset_tuning.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
std::int64_t FramesIn(WSynthSource::Clock::duration duration)
{
    return std::llround(std::chrono::duration<double>(duration).count() *
                        WSynthSource::SAMPLE_RATE);
}

int ChannelOf(std::uint32_t nMsg)
{
    return nMsg & 0x0F;
}

bool IsNoteOn(std::uint32_t nMsg)
{
    return (nMsg & 0xF0) == 0x90 && (nMsg >> 16 & 0x7F) > 0;
}

// A note off, or a note on at velocity 0.
bool IsNoteOff(std::uint32_t nMsg)
{
    return (nMsg & 0xF0) == 0x80 || ((nMsg & 0xF0) == 0x90 && (nMsg >> 16 & 0x7F) == 0);
}

bool SameNote(std::uint32_t nMsg, std::uint32_t nOther)
{
    return (nMsg & 0x7F0F) == (nOther & 0x7F0F);
}

// All notes off or all sound off.
bool EndsChannel(std::uint32_t nMsg)
{
    const std::uint32_t nController = nMsg >> 8 & 0x7F;
    return (nMsg & 0xF0) == 0xB0 && (nController == 123 || nController == 120);
}
} // namespace

WSynthSource::WSynthSource(fluid_synth_t* pSynth, std::chrono::milliseconds restDelay,
                           std::function<Clock::time_point()> now)
    : m_pSynth(pSynth), m_now(std::move(now)), m_nRestFrames(FramesIn(restDelay))
{
}

void WSynthSource::Queue(bool bReset, std::uint32_t nMsg)
{
    std::lock_guard lock(m_queueMutex);
    // Timed under the lock, so that the queue's order is the order of the times.
    m_queue.push_back({bReset, nMsg, m_now()});
    if (bReset)
        m_held.clear();
    else if (IsNoteOff(nMsg) || IsNoteOn(nMsg))
        std::erase_if(m_held, [nMsg](std::uint32_t nHeld) { return SameNote(nHeld, nMsg); });
    else if (EndsChannel(nMsg))
        std::erase_if(m_held,
                      [nMsg](std::uint32_t nHeld) { return ChannelOf(nHeld) == ChannelOf(nMsg); });
    if (IsNoteOn(nMsg))
        m_held.push_back(nMsg);
}

void WSynthSource::Apply(const Message& message)
{
    if (message.bReset)
        fluid_synth_all_sounds_off(m_pSynth, -1);
    else
        ApplyMessage(m_pSynth, message.nMsg);
}

void WSynthSource::Restart()
{
    std::lock_guard lock(m_queueMutex);
    for (const Message& message : m_queue)
        if (!message.bReset && !IsNoteOn(message.nMsg) && !IsNoteOff(message.nMsg))
            Apply(message);
    m_queue.clear();
    fluid_synth_all_sounds_off(m_pSynth, -1);
    for (const std::uint32_t nNoteOn : m_held)
        ApplyMessage(m_pSynth, nNoteOn);
    m_nSilentFrames = 0;
    m_nFrame = 0;
    m_lastApplied.reset();
    m_started = m_now();
    m_lastRender = {};
    m_nLargestBlock = 0;
}

bool WSynthSource::Stalled()
{
    std::lock_guard lock(m_queueMutex);
    const Clock::time_point now = m_now();
    if (now - m_started <= START_GRACE)
        return false;
    const Clock::time_point asked = m_lastRender == Clock::time_point() ? m_started : m_lastRender;
    return FramesIn(now - asked) >
           std::max(FramesIn(STALL_MIN), std::int64_t(STALL_BLOCKS) * m_nLargestBlock);
}

bool WSynthSource::NotesHeld()
{
    std::lock_guard lock(m_queueMutex);
    return !m_held.empty();
}

std::int64_t WSynthSource::FrameOf(Clock::time_point posted) const
{
    // As far into this block as it came after the last block was asked for: the least delay
    // the output allows. An output's first block takes everything at its start.
    std::int64_t nAt = m_nFrame;
    if (m_lastRender != Clock::time_point())
        nAt = std::max(nAt, m_nFrame + FramesIn(posted - m_lastRender));
    if (!m_lastApplied)
        return nAt;
    // Within a phrase, as far from the message before as it was posted, when that is only a
    // little later: blocks asked for a little early or late would blur the rhythm. Never
    // before the message before it.
    const Clock::duration sinceLast = posted - m_lastApplied->time;
    const std::int64_t nRhythm = m_lastApplied->nFrame + FramesIn(sinceLast);
    if (sinceLast < PHRASE_PAUSE && nRhythm > nAt && nRhythm - nAt <= FramesIn(RHYTHM_SLACK))
        nAt = nRhythm;
    return std::max(nAt, m_lastApplied->nFrame);
}

bool WSynthSource::DropStale(Clock::time_point now)
{
    const Message& noteOn = m_queue.front();
    if (noteOn.bReset || !IsNoteOn(noteOn.nMsg) || now - noteOn.time <= STALE_AFTER)
        return false;
    // A note still held has not been missed: it sounds from now.
    const auto iEnd = std::find_if(
        m_queue.begin() + 1, m_queue.end(),
        [&noteOn](const Message& message)
        {
            return message.bReset ||
                   ((IsNoteOff(message.nMsg) || IsNoteOn(message.nMsg)) &&
                    SameNote(message.nMsg, noteOn.nMsg)) ||
                   (EndsChannel(message.nMsg) && ChannelOf(message.nMsg) == ChannelOf(noteOn.nMsg));
        });
    if (iEnd == m_queue.end())
        return false;
    if (!iEnd->bReset && IsNoteOff(iEnd->nMsg))
        m_queue.erase(iEnd);
    m_queue.pop_front();
    return true;
}

bool WSynthSource::Render(float* pFrames, int nFrames)
{
    const Clock::time_point now = m_now();
    const std::int64_t nEnd = m_nFrame + nFrames;
    m_due.clear();
    bool bPending = false;
    {
        std::lock_guard lock(m_queueMutex);
        while (!m_queue.empty())
        {
            if (DropStale(now))
                continue;
            const Message& message = m_queue.front();
            const std::int64_t nAt = FrameOf(message.time);
            if (nAt >= nEnd)
            {
                bPending = true;
                break;
            }
            m_due.emplace_back(int(nAt - m_nFrame), message);
            m_lastApplied = Applied{nAt, message.time};
            m_queue.pop_front();
        }
        m_lastRender = now;
        m_nLargestBlock = std::max(m_nLargestBlock, nFrames);
    }
    m_nFrame = nEnd;

    int nDone = 0;
    const auto renderTo = [&](int nTo)
    {
        if (nTo > nDone)
            fluid_synth_write_float(m_pSynth, nTo - nDone, pFrames + 2 * nDone, 0, 2,
                                    pFrames + 2 * nDone, 1, 2);
        nDone = std::max(nDone, nTo);
    };
    for (const auto& [nAt, message] : m_due)
    {
        renderTo(nAt);
        Apply(message);
    }
    renderTo(nFrames);

    // A held note keeps its voice, and a note let go keeps it while it dies away.
    if (bPending || fluid_synth_get_active_voice_count(m_pSynth) > 0)
        m_nSilentFrames = 0;
    else
        m_nSilentFrames += nFrames;
    if (m_nSilentFrames < m_nRestFrames)
        return true;
    // Nothing has sounded for the rest delay: a note never let go has died away by now.
    std::lock_guard lock(m_queueMutex);
    m_held.clear();
    return false;
}

void ApplyMessage(fluid_synth_t* pSynth, std::uint32_t nMsg)
{
    const int nChannel = nMsg & 0x0F;
    const int nData1 = (nMsg >> 8) & 0x7F;
    const int nData2 = (nMsg >> 16) & 0x7F;
    switch (nMsg & 0xF0)
    {
    case 0x80:
        fluid_synth_noteoff(pSynth, nChannel, nData1);
        break;
    case 0x90: // velocity 0 is a note off
        fluid_synth_noteon(pSynth, nChannel, nData1, nData2);
        break;
    case 0xA0:
        fluid_synth_key_pressure(pSynth, nChannel, nData1, nData2);
        break;
    case 0xB0:
        fluid_synth_cc(pSynth, nChannel, nData1, nData2);
        break;
    case 0xC0:
        fluid_synth_program_change(pSynth, nChannel, nData1);
        ApplyPresetTuning(pSynth, nChannel);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(pSynth, nChannel, nData1);
        break;
    case 0xE0:
        fluid_synth_pitch_bend(pSynth, nChannel, nData1 | nData2 << 7);
        break;
    default: // system messages carry nothing a synthesiser plays
        break;
    }
}
