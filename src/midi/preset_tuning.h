// Presets whose samples are out of tune, put in tune inside the synthesiser: each measured once,
// offline, and its correction kept as a tuning of the synthesiser's own, which a program
// change brings along to the channel or takes away.
#pragma once

#include <initializer_list>

typedef struct _fluid_synth_t fluid_synth_t;

// Measures the notes of preset nProgram of bank 0 of SoundFont nSoundFont as they sound held at
// nVelocity, and keeps the correction that brings each to its equal-tempered pitch (A4 at
// 440 Hz), to within half a cent, under the preset's bank and program. The notes between and beyond
// them take the correction of the note nearest. Renders on nChannel, which no message may reach,
// before any output renders: it takes a few milliseconds. Nothing is kept when no note could be
// measured.
void TunePreset(fluid_synth_t* pSynth, int nSoundFont, int nProgram,
                std::initializer_list<int> notes, int nVelocity, int nChannel);

// After a program change on nChannel: the correction kept for the channel's preset, or none.
// Allocates nothing, so the audio thread may call it.
void ApplyPresetTuning(fluid_synth_t* pSynth, int nChannel);
