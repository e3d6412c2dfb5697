// The built-in General MIDI synthesiser behind the MIDI output.
#pragma once

#include "midi/audio_output.h"
#include "midi/midi_device.h"
#include "midi/piano.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;

// The synthesiser plays only while something sounds: a few seconds after the last voice has
// died away it releases its audio output, and the next note opens one again. That also brings
// the sound back after the sound server restarts.
class WFluidSynthDevice final : public WMidiDevice
{
public:
    enum class Output
    {
        PulseAudio, // the desktop's sound server, PulseAudio or PipeWire
        Alsa        // ALSA's default device
    };

    static constexpr int SAMPLE_RATE = WSynthSource::SAMPLE_RATE;
    // Longer than any silence inside a phrase (100 ms between notes), short enough that the
    // desktop's sound server can rest soon after the last note.
    static constexpr std::chrono::milliseconds REST_DELAY{3000};

    // The system's default General MIDI SoundFont, then the files GM SoundFont packages
    // install, in the order they are tried.
    static std::vector<std::string> DefaultSoundFonts();

    struct Options
    {
        std::vector<std::string> soundFonts = DefaultSoundFonts();
        // Tried in this order whenever the sound starts. None: no audio device, the samples
        // come from Render only.
        std::vector<Output> outputs = {Output::PulseAudio, Output::Alsa};
        std::chrono::milliseconds restDelay = REST_DELAY;
        // Programs of bank 0 whose samples load at open and stay loaded, so that a program
        // change to one of them loads nothing while the output plays: by default the two the
        // MIDI output plays.
        std::vector<int> keptPrograms = {PROGRAM_PIANO, PROGRAM_OBOE};
    };

    // Loads the first SoundFont that loads and opens the first output that opens. Null when
    // none does; the cause has been written to stderr as one line and logged one cause a line.
    static std::unique_ptr<WFluidSynthDevice> Open(const Options& options);

    ~WFluidSynthDevice() override;
    WFluidSynthDevice(const WFluidSynthDevice&) = delete;
    WFluidSynthDevice& operator=(const WFluidSynthDevice&) = delete;

    // A note on wakes the output. When no output opens the note is dropped, and the first note
    // dropped writes the cause to stderr.
    void SendShortMsg(std::uint32_t nMsg) override;
    void Reset() override;

    // Offline only: synthesises the next nFrames stereo frames at SAMPLE_RATE.
    void Render(float* pLeft, float* pRight, int nFrames);

private:
    WFluidSynthDevice() = default;

    // True when an output plays, or is offline.
    bool Wake();
    std::unique_ptr<WAudioOutput> StartOutput(std::chrono::milliseconds timeout,
                                              std::vector<std::string>& failures);

    fluid_settings_t* m_pSettings = nullptr;
    fluid_synth_t* m_pSynth = nullptr;
    std::vector<Output> m_outputs;
    std::unique_ptr<WSynthSource> m_pSource;

    std::mutex m_outputMutex; // the two below
    std::unique_ptr<WAudioOutput> m_pOutput;
    bool m_bSilenceReported = false;
};
