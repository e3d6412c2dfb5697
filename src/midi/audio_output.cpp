#include "midi/audio_output.h"

#include <fluidsynth.h>

WSynthSource::WSynthSource(fluid_synth_t* pSynth, std::chrono::milliseconds restDelay)
    : m_pSynth(pSynth), m_nRestFrames(long(restDelay.count()) * SAMPLE_RATE / 1000)
{
}

bool WSynthSource::Render(float* pFrames, int nFrames)
{
    fluid_synth_write_float(m_pSynth, nFrames, pFrames, 0, 2, pFrames, 1, 2);
    // A held note keeps its voice, and a note let go keeps it while it dies away.
    if (fluid_synth_get_active_voice_count(m_pSynth) > 0)
        m_nSilentFrames = 0;
    else
        m_nSilentFrames += nFrames;
    return m_nSilentFrames < m_nRestFrames;
}
