#include "midi/audio_output.h"

#include <fluidsynth.h>

#include <algorithm>
#include <vector>

WSynthSource::WSynthSource(fluid_synth_t* pSynth, std::chrono::milliseconds restDelay)
    : m_pSynth(pSynth), m_nRestFrames(long(restDelay.count()) * SAMPLE_RATE / 1000)
{
}

void WSynthSource::Queue(const Message& message)
{
    std::lock_guard lock(m_queueMutex);
    m_queue.push_back(message);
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
    m_lastRender = {};
}

bool WSynthSource::Render(float* pFrames, int nFrames)
{
    const Clock::time_point now = Clock::now();
    // The messages for this block, each with the frame it takes effect at.
    std::vector<std::pair<int, Message>> due;
    bool bPending = false;
    {
        std::lock_guard lock(m_queueMutex);
        while (!m_queue.empty())
        {
            const Message& message = m_queue.front();
            // An output's first block takes everything at its start.
            const int nAt =
                m_lastRender == Clock::time_point()
                    ? 0
                    : int(std::chrono::duration<double>(message.time - m_lastRender).count() *
                          SAMPLE_RATE);
            if (nAt >= nFrames)
            {
                bPending = true;
                break;
            }
            due.emplace_back(std::max(nAt, due.empty() ? 0 : due.back().first), message);
            m_queue.pop_front();
        }
    }
    m_lastRender = now;

    int nDone = 0;
    const auto renderTo = [&](int nEnd)
    {
        if (nEnd > nDone)
            fluid_synth_write_float(m_pSynth, nEnd - nDone, pFrames + 2 * nDone, 0, 2,
                                    pFrames + 2 * nDone, 1, 2);
        nDone = std::max(nDone, nEnd);
    };
    for (const auto& [nAt, message] : due)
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
