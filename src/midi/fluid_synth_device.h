// The built-in General MIDI synthesiser behind the MIDI output.
#pragma once

#include "midi/audio_output.h"
#include "midi/midi_device.h"
#include "midi/piano.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;

// The synthesiser plays only while something sounds: a few seconds after the last voice has
// died away it releases its audio output, and the next note opens one again. That also brings
// the sound back after the sound server restarts, or once it stops asking for sound; while a
// note is held, the device opens a new output of its own accord, and the note sounds again.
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
        // The ALSA device Output::Alsa plays to.
        std::string alsaDevice = "default";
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

    // A note on wakes the output, and waits for it a moment at most. When none opens, the note
    // is silent (unless it is still held when one does), and the first such note has the cause
    // written to stderr.
    void SendShortMsg(std::uint32_t nMsg) override;
    void Reset() override;

    // Offline only: synthesises the next nFrames stereo frames at SAMPLE_RATE.
    void Render(float* pLeft, float* pRight, int nFrames);

private:
    using Clock = std::chrono::steady_clock;

    WFluidSynthDevice() = default;

    // Under m_outputMutex. Whether an output plays and asks for sound; bKeepAwake keeps it from
    // resting for another rest delay.
    bool OutputPlays(bool bKeepAwake);
    // Under m_outputMutex: an output plays, unless none opens within a moment.
    void Wake(std::unique_lock<std::mutex>& lock);
    // The keeper thread: opens the outputs that notes ask for, and of its own accord while a
    // note is held or the server has not answered; lets go of the lost ones. Whatever may
    // wait for a server or a device happens here, never under m_outputMutex.
    void Keep(std::stop_token stop);
    void Attempt(std::unique_lock<std::mutex>& lock, std::stop_token stop);
    // Tells the notes waiting for an output to look again.
    void Answer();
    std::unique_ptr<WAudioOutput> StartOutput(std::chrono::milliseconds timeout,
                                              std::stop_token stop,
                                              std::vector<std::string>& failures, bool& bHangs);

    fluid_settings_t* m_pSettings = nullptr;
    fluid_synth_t* m_pSynth = nullptr;
    std::vector<Output> m_outputs;
    std::string m_alsaDevice;
    std::unique_ptr<WSynthSource> m_pSource;
    std::jthread m_keeper;

    std::mutex m_outputMutex; // everything below
    std::unique_ptr<WAudioOutput> m_pOutput;
    std::condition_variable m_keeperWake;
    std::condition_variable m_answered;
    bool m_bOpenWanted = false;
    // The last attempt to open an output found the sound server or device there but not
    // answering.
    bool m_bHangs = false;
    std::uint64_t m_nAnswers = 0; // the attempts made, and m_bOpenWanted answered
    bool m_bSilenceReported = false;
};
