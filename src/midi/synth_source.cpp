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
    // The programs and controllers posted meanwhile hold; the notes the synthesiser still
    // holds were not heard when they should have been (the notes of a lost output), and must
    // not sound late.
    for (const Message& message : m_queue)
        Apply(message);
    m_queue.clear();
    fluid_synth_all_sounds_off(m_pSynth, -1);
    m_nSilentFrames = 0;
    m_nFrame = 0;
    m_lastRender = {};
    m_lastApplied.reset();
}

std::int64_t WSynthSource::FrameOf(Clock::time_point posted) const
{
    // As far into this block as it came after the last block was asked for: the least delay
    // the output allows. An output's first block takes everything at its start.
    std::int64_t nAt = m_nFrame;
    if (m_lastRender != Clock::time_point())
        nAt = std::max(nAt, m_nFrame + FramesIn(posted - m_lastRender));
    if (m_lastApplied)
    {
        // Never before the message before it, nor closer to it in a phrase than it was
        // posted: an output that asks for a block late (a sink waking up) would squeeze what
        // it kept waiting into one block, and a note into a click.
        const Clock::duration sinceLast = posted - m_lastApplied->time;
        nAt = std::max(nAt, m_lastApplied->nFrame +
                                (sinceLast < PHRASE_PAUSE ? FramesIn(sinceLast) : 0));
    }
    return nAt;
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
    }
    m_lastRender = now;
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
    return m_nSilentFrames < m_nRestFrames;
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
