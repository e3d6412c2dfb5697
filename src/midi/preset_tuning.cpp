#include "midi/preset_tuning.h"

#include "midi/pitch.h"
#include "midi/synth_source.h"

#include <fluidsynth.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
constexpr int RATE = WSynthSource::SAMPLE_RATE;
constexpr int KEYS = 128;
// A sample's attack has a pitch of its own; what a listener tunes to is the loop that follows,
// which starts within the first second in the GM SoundFonts Debian has (0.7 s for the oboe).
constexpr int ATTACK_FRAMES = RATE;
constexpr int MEASURED_FRAMES = RATE;

double EqualTemperedHz(int nNote)
{
    return 440 * std::exp2((nNote - 69) / 12.0);
}

// The held note's pitch in cents from its equal-tempered pitch; nothing when it is not clear.
bool MeasureCents(fluid_synth_t* pSynth, int nChannel, int nNote, int nVelocity, double& dCents)
{
    std::vector<float> left(ATTACK_FRAMES + MEASURED_FRAMES), right(left.size());
    fluid_synth_noteon(pSynth, nChannel, nNote, nVelocity);
    fluid_synth_write_float(pSynth, int(left.size()), left.data(), 0, 1, right.data(), 0, 1);
    fluid_synth_all_sounds_off(pSynth, nChannel);
    for (std::size_t i = 0; i < left.size(); ++i)
        left[i] += right[i];
    const double dHz =
        MeanPitch(left.data() + ATTACK_FRAMES, MEASURED_FRAMES, RATE, EqualTemperedHz(nNote));
    if (dHz <= 0)
        return false;
    dCents = 1200 * std::log2(dHz / EqualTemperedHz(nNote));
    return true;
}

bool SettingOn(fluid_synth_t* pSynth, const char* pszName)
{
    int nOn = 0;
    return fluid_settings_getint(fluid_synth_get_settings(pSynth), pszName, &nOn) == FLUID_OK &&
           nOn;
}
} // namespace

void TunePreset(fluid_synth_t* pSynth, int nSoundFont, int nProgram,
                std::initializer_list<int> notes, int nVelocity, int nChannel)
{
    if (fluid_synth_program_select(pSynth, nChannel, nSoundFont, 0, nProgram) != FLUID_OK)
        return;
    // Dry: faster, and the effects' delay lines keep nothing of it for the first notes heard.
    fluid_synth_reverb_on(pSynth, -1, 0);
    fluid_synth_chorus_on(pSynth, -1, 0);
    double adCents[KEYS];
    bool abMeasured[KEYS] = {};
    bool bAny = false;
    for (const int nNote : notes)
        if (nNote >= 0 && nNote < KEYS)
            bAny |= abMeasured[nNote] =
                MeasureCents(pSynth, nChannel, nNote, nVelocity, adCents[nNote]);
    // The note let go is cut; one block more frees its voice.
    float afBlock[2 * 64];
    fluid_synth_write_float(pSynth, 64, afBlock, 0, 2, afBlock, 1, 2);
    fluid_synth_reverb_on(pSynth, -1, SettingOn(pSynth, "synth.reverb.active"));
    fluid_synth_chorus_on(pSynth, -1, SettingOn(pSynth, "synth.chorus.active"));
    fluid_synth_unset_program(pSynth, nChannel);
    if (!bAny)
        return;

    double adPitch[KEYS];
    for (int nKey = 0; nKey < KEYS; ++nKey)
    {
        int nNearest = -1;
        for (const int nNote : notes)
            if (abMeasured[nNote] &&
                (nNearest < 0 || std::abs(nNote - nKey) < std::abs(nNearest - nKey)))
                nNearest = nNote;
        // The synthesiser plays whole cents and drops the fraction (FluidSynth 2.3), so a
        // correction comes nearest as a whole number of cents; the half cent added keeps
        // rounding errors from dropping it by one.
        adPitch[nKey] = 100.0 * nKey - std::round(adCents[nNearest]) + 0.5;
    }
    fluid_synth_activate_key_tuning(pSynth, 0, nProgram, "in tune", adPitch, 0);
}

void ApplyPresetTuning(fluid_synth_t* pSynth, int nChannel)
{
    int nSoundFont = 0, nBank = 0, nProgram = 0;
    const bool bTuned =
        fluid_synth_get_program(pSynth, nChannel, &nSoundFont, &nBank, &nProgram) == FLUID_OK &&
        nBank >= 0 && nBank < 128 && nProgram >= 0 && nProgram < 128 &&
        fluid_synth_tuning_dump(pSynth, nBank, nProgram, nullptr, 0, nullptr) == FLUID_OK;
    // Only notes that start from now on: the last program's notes ring out as they sounded.
    if (bTuned)
        fluid_synth_activate_tuning(pSynth, nChannel, nBank, nProgram, 0);
    else
        fluid_synth_deactivate_tuning(pSynth, nChannel, 0);
}
