#include "midi/fluid_synth_device.h"

#include <alsa/asoundlib.h>
#include <fluidsynth.h>
#include <wx/log.h>

#include <filesystem>
#include <mutex>

namespace
{
// A piano C4 at velocity 64 peaks near -15 dBFS with TimGM6mb and -10 dBFS with FluidR3; the
// synthesiser's own default (0.2) leaves it near -39 dBFS.
constexpr double SYNTH_GAIN = 3.5;
// The time from a key press to the sound is what the user feels: the smallest period that
// plays without drop-outs.
constexpr int PERIOD_FRAMES = 64;
constexpr int PERIODS = 2;

// Both libraries print their errors to stderr. They come here instead, and while an output
// is being opened they are kept to name the cause of a failure.
std::mutex s_logMutex;
std::string* s_pCapture = nullptr;

void OnFluidLog(int nLevel, const char* pszMessage, void*)
{
    if (nLevel > FLUID_ERR)
        return;
    std::lock_guard lock(s_logMutex);
    if (!s_pCapture)
        return;
    if (!s_pCapture->empty())
        *s_pCapture += "; ";
    *s_pCapture += pszMessage;
}

void OnAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietenLibraries()
{
    static std::once_flag s_once;
    std::call_once(s_once,
                   []
                   {
                       for (int nLevel = 0; nLevel < LAST_LOG_LEVEL; ++nLevel)
                           fluid_set_log_function(nLevel, OnFluidLog, nullptr);
                       snd_lib_error_set_handler(OnAlsaError);
                   });
}

class WErrorCapture
{
public:
    WErrorCapture()
    {
        std::lock_guard lock(s_logMutex);
        s_pCapture = &m_text;
    }
    ~WErrorCapture()
    {
        std::lock_guard lock(s_logMutex);
        s_pCapture = nullptr;
    }
    WErrorCapture(const WErrorCapture&) = delete;
    WErrorCapture& operator=(const WErrorCapture&) = delete;

    std::string Text()
    {
        std::lock_guard lock(s_logMutex);
        return m_text.empty() ? "failed" : m_text;
    }

private:
    std::string m_text;
};

void Append(std::string& list, const std::string& item)
{
    if (!list.empty())
        list += ", ";
    list += item;
}
} // namespace

std::vector<std::string> WFluidSynthDevice::DefaultSoundFonts()
{
    return {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf3/default-GM.sf3",
            "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"};
}

std::unique_ptr<WFluidSynthDevice>
WFluidSynthDevice::Open(Output output, const std::vector<std::string>& soundFonts)
{
    QuietenLibraries();
    std::unique_ptr<WFluidSynthDevice> pDevice(new WFluidSynthDevice);
    fluid_settings_t* pSettings = pDevice->m_pSettings = new_fluid_settings();
    if (!pSettings)
    {
        wxLogWarning("Sound: the synthesiser could not be created.");
        return nullptr;
    }
    // A large SoundFont then opens in a few milliseconds: samples load with their program.
    fluid_settings_setint(pSettings, "synth.dynamic-sample-loading", 1);
    fluid_settings_setnum(pSettings, "synth.sample-rate", SAMPLE_RATE);
    fluid_settings_setnum(pSettings, "synth.gain", SYNTH_GAIN);
    fluid_settings_setint(pSettings, "audio.period-size", PERIOD_FRAMES);
    fluid_settings_setint(pSettings, "audio.periods", PERIODS);

    fluid_synth_t* pSynth = pDevice->m_pSynth = new_fluid_synth(pSettings);
    if (!pSynth)
    {
        wxLogWarning("Sound: the synthesiser could not be created.");
        return nullptr;
    }

    std::string tried;
    for (const std::string& path : soundFonts)
    {
        std::error_code error;
        if (!std::filesystem::exists(path, error))
        {
            Append(tried, path + " (missing)");
            continue;
        }
        // Checked first: the loader of other instrument formats complains on stderr.
        if (!fluid_is_soundfont(path.c_str()))
        {
            Append(tried, path + " (not a SoundFont)");
            continue;
        }
        if (fluid_synth_sfload(pSynth, path.c_str(), 1) != FLUID_FAILED)
        {
            pDevice->m_soundFontPath = path;
            break;
        }
        Append(tried, path + " (failed to load)");
    }
    if (pDevice->m_soundFontPath.empty())
    {
        wxLogWarning("Sound: no General MIDI SoundFont could be loaded (tried %s); install one, "
                     "such as the package timgm6mb-soundfont.",
                     wxString::FromUTF8(tried));
        return nullptr;
    }
    if (output == Output::Offline)
        return pDevice;

    // PipeWire serves the PulseAudio interface too.
    std::string failures;
    for (const char* pszDriver : {"pulseaudio", "alsa"})
    {
        WErrorCapture errors;
        fluid_settings_setstr(pSettings, "audio.driver", pszDriver);
        pDevice->m_pDriver = new_fluid_audio_driver(pSettings, pSynth);
        if (pDevice->m_pDriver)
        {
            pDevice->m_driverName = pszDriver;
            return pDevice;
        }
        Append(failures, std::string(pszDriver) + ": " + errors.Text());
    }
    wxLogWarning("Sound: no audio output could be opened (%s).", wxString::FromUTF8(failures));
    return nullptr;
}

WFluidSynthDevice::~WFluidSynthDevice()
{
    // The driver's thread renders from the synthesiser: it goes first.
    if (m_pDriver)
        delete_fluid_audio_driver(m_pDriver);
    if (m_pSynth)
        delete_fluid_synth(m_pSynth);
    if (m_pSettings)
        delete_fluid_settings(m_pSettings);
}

void WFluidSynthDevice::SendShortMsg(std::uint32_t nMsg)
{
    const int nChannel = nMsg & 0x0F;
    const int nData1 = (nMsg >> 8) & 0x7F;
    const int nData2 = (nMsg >> 16) & 0x7F;
    switch (nMsg & 0xF0)
    {
    case 0x80:
        fluid_synth_noteoff(m_pSynth, nChannel, nData1);
        break;
    case 0x90: // velocity 0 is a note off
        fluid_synth_noteon(m_pSynth, nChannel, nData1, nData2);
        break;
    case 0xA0:
        fluid_synth_key_pressure(m_pSynth, nChannel, nData1, nData2);
        break;
    case 0xB0:
        fluid_synth_cc(m_pSynth, nChannel, nData1, nData2);
        break;
    case 0xC0:
        fluid_synth_program_change(m_pSynth, nChannel, nData1);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(m_pSynth, nChannel, nData1);
        break;
    case 0xE0:
        fluid_synth_pitch_bend(m_pSynth, nChannel, nData1 | nData2 << 7);
        break;
    default: // system messages carry nothing a synthesiser plays
        break;
    }
}

void WFluidSynthDevice::Reset()
{
    // Cut at once rather than let every note ring out its release.
    fluid_synth_all_sounds_off(m_pSynth, -1);
}

void WFluidSynthDevice::Render(float* pLeft, float* pRight, int nFrames)
{
    wxASSERT_MSG(!m_pDriver, "the audio driver renders this synthesiser");
    fluid_synth_write_float(m_pSynth, nFrames, pLeft, 0, 1, pRight, 0, 1);
}
