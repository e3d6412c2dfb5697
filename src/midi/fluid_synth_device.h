// The built-in General MIDI synthesiser behind the MIDI output.
#pragma once

#include "midi/midi_device.h"

#include <memory>
#include <string>
#include <vector>

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_audio_driver_t fluid_audio_driver_t;

class WFluidSynthDevice final : public WMidiDevice
{
public:
    enum class Output
    {
        Audio,  // the desktop's sound server, else ALSA's default device
        Offline // no audio device: the samples come from Render only
    };

    static constexpr int SAMPLE_RATE = 44100;

    // The system's default General MIDI SoundFont, then the files GM SoundFont packages
    // install, in the order they are tried.
    static std::vector<std::string> DefaultSoundFonts();

    // Loads the first SoundFont of soundFonts that loads and starts the output. Null when
    // none loads or no output opens; one line naming the cause has been logged then.
    static std::unique_ptr<WFluidSynthDevice>
    Open(Output output = Output::Audio,
         const std::vector<std::string>& soundFonts = DefaultSoundFonts());

    ~WFluidSynthDevice() override;
    WFluidSynthDevice(const WFluidSynthDevice&) = delete;
    WFluidSynthDevice& operator=(const WFluidSynthDevice&) = delete;

    void SendShortMsg(std::uint32_t nMsg) override;
    void Reset() override;

    // Offline only: synthesises the next nFrames stereo frames at SAMPLE_RATE.
    void Render(float* pLeft, float* pRight, int nFrames);

    const std::string& GetSoundFontPath() const { return m_soundFontPath; }
    // The audio driver that plays, empty offline.
    const std::string& GetDriverName() const { return m_driverName; }

private:
    WFluidSynthDevice() = default;

    fluid_settings_t* m_pSettings = nullptr;
    fluid_synth_t* m_pSynth = nullptr;
    fluid_audio_driver_t* m_pDriver = nullptr;
    std::string m_soundFontPath;
    std::string m_driverName;
};
