#include "midi/fluid_synth_device.h"

#include "midi/preset_tuning.h"

#include <fluidsynth.h>
#include <wx/log.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <utility>

namespace
{
// A piano C4 at velocity 64 peaks near -15 dBFS with TimGM6mb and -10 dBFS with FluidR3; the
// synthesiser's own default (0.2) leaves it near -39 dBFS.
constexpr double SYNTH_GAIN = 3.5;

// How long a sound server or device may take to answer. At start-up, where giving up ends the
// program, a busy one is waited for; later the keeper waits for it, not the notes.
constexpr std::chrono::milliseconds OPEN_TIMEOUT{5000};
constexpr std::chrono::milliseconds WAKE_TIMEOUT{1000};
// The most a note waits for an output to open: a new stream is there in 10 to 20 ms. A note
// that waits longer is played all the same, and sounds once the output plays if it is still
// held then; meanwhile the keeper goes on trying.
constexpr std::chrono::milliseconds WAKE_WAIT{100};
// How often a lost output is tried again while a note is held, and how often the output of a
// held note is looked at.
constexpr std::chrono::milliseconds RETRY_INTERVAL{500};

// The channels a message can reach.
constexpr int MESSAGE_CHANNELS = 16;

// The held tuning note, A4 or B flat 4, at the velocity of every note the program plays.
constexpr std::initializer_list<int> TUNING_NOTES = {69, 70};
constexpr int VELOCITY = 64;

// The synthesiser would print its errors to stderr; the causes that matter are reported here
// instead.
void OnFluidLog(int, const char*, void*) {}

void QuietenSynthesiser()
{
    static std::once_flag s_once;
    std::call_once(s_once,
                   []
                   {
                       for (int nLevel = 0; nLevel < LAST_LOG_LEVEL; ++nLevel)
                           fluid_set_log_function(nLevel, OnFluidLog, nullptr);
                   });
}

std::string Join(const std::vector<std::string>& items)
{
    std::string joined;
    for (const std::string& item : items)
        joined += (joined.empty() ? "" : "; ") + item;
    return joined;
}

// One line on stderr with every cause, and the same one cause a line in the log, whose box
// shows each line whole.
void ReportOpenFailure(const std::string& what, const std::vector<std::string>& causes,
                       const std::string& advice = {})
{
    std::fprintf(stderr, "Sound: %s (%s).%s\n", what.c_str(), Join(causes).c_str(),
                 advice.empty() ? "" : (" " + advice).c_str());
    wxLogWarning("Sound: %s.", wxString::FromUTF8(what));
    for (const std::string& cause : causes)
        wxLogWarning("%s", wxString::FromUTF8(cause));
    if (!advice.empty())
        wxLogWarning("%s", wxString::FromUTF8(advice));
}

const char* NameOf(WFluidSynthDevice::Output output)
{
    return output == WFluidSynthDevice::Output::PulseAudio ? "PulseAudio" : "ALSA";
}
} // namespace

std::vector<std::string> WFluidSynthDevice::DefaultSoundFonts()
{
    return {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf3/default-GM.sf3",
            "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"};
}

std::unique_ptr<WFluidSynthDevice> WFluidSynthDevice::Open(const Options& options)
{
    QuietenSynthesiser();
    std::unique_ptr<WFluidSynthDevice> pDevice(new WFluidSynthDevice);
    fluid_settings_t* pSettings = pDevice->m_pSettings = new_fluid_settings();
    fluid_synth_t* pSynth = nullptr;
    if (pSettings)
    {
        // A large SoundFont then opens in a few milliseconds: samples load with their program.
        fluid_settings_setint(pSettings, "synth.dynamic-sample-loading", 1);
        fluid_settings_setnum(pSettings, "synth.sample-rate", SAMPLE_RATE);
        fluid_settings_setnum(pSettings, "synth.gain", SYNTH_GAIN);
        // Past the ones messages reach, a channel for each kept program and one to measure the
        // oboe on, in sixteens.
        const int nSpare = int(options.keptPrograms.size()) + 1;
        fluid_settings_setint(pSettings, "synth.midi-channels",
                              MESSAGE_CHANNELS *
                                  (1 + (nSpare + MESSAGE_CHANNELS - 1) / MESSAGE_CHANNELS));
        pSynth = pDevice->m_pSynth = new_fluid_synth(pSettings);
    }
    if (!pSynth)
    {
        ReportOpenFailure("the synthesiser could not be created", {"out of memory"});
        return nullptr;
    }

    std::vector<std::string> tried;
    bool bLoaded = false;
    int nSoundFont = FLUID_FAILED;
    for (const std::string& path : options.soundFonts)
    {
        std::error_code error;
        if (!std::filesystem::exists(path, error))
        {
            tried.push_back(path + " (missing)");
            continue;
        }
        // Checked first: the loader of other instrument formats complains on stderr.
        if (!fluid_is_soundfont(path.c_str()))
        {
            tried.push_back(path + " (not a SoundFont)");
            continue;
        }
        nSoundFont = fluid_synth_sfload(pSynth, path.c_str(), 1);
        bLoaded = nSoundFont != FLUID_FAILED;
        if (bLoaded)
            break;
        tried.push_back(path + " (failed to load)");
    }
    if (!bLoaded)
    {
        ReportOpenFailure("no General MIDI SoundFont could be loaded", tried,
                          "Install one, such as the package timgm6mb-soundfont.");
        return nullptr;
    }
    // Samples load with their program, and unload once no channel has it. Left to the program
    // changes the output applies, that would happen on the audio thread, whose sound waits
    // meanwhile (a few milliseconds from the page cache, far more from a busy disk). So each
    // kept program stays selected on a channel of its own, past the ones messages reach.
    int nChannel = MESSAGE_CHANNELS;
    for (const int nProgram : options.keptPrograms)
        fluid_synth_program_select(pSynth, nChannel++, nSoundFont, 0, nProgram);
    // The oboe's samples are out of tune by a few cents in both Debian GM SoundFonts, one sharp
    // and one flat: too much for a note to tune an instrument to.
    TunePreset(pSynth, nSoundFont, PROGRAM_OBOE, TUNING_NOTES, VELOCITY, nChannel);

    pDevice->m_outputs = options.outputs;
    pDevice->m_alsaDevice = options.alsaDevice;
    pDevice->m_pSource = std::make_unique<WSynthSource>(pSynth, options.restDelay);
    if (options.outputs.empty())
        return pDevice;
    std::vector<std::string> failures;
    bool bHangs = false;
    pDevice->m_pOutput = pDevice->StartOutput(OPEN_TIMEOUT, {}, failures, bHangs);
    if (!pDevice->m_pOutput)
    {
        ReportOpenFailure("no audio output could be opened", failures);
        return nullptr;
    }
    WFluidSynthDevice* pKept = pDevice.get();
    pDevice->m_keeper = std::jthread([pKept](std::stop_token stop) { pKept->Keep(stop); });
    return pDevice;
}

WFluidSynthDevice::~WFluidSynthDevice()
{
    if (m_keeper.joinable())
    {
        {
            // Cuts short an attempt under way, which waits for a server or device.
            std::lock_guard lock(m_outputMutex);
            m_keeper.request_stop();
        }
        m_keeperWake.notify_one();
        m_keeper.join();
    }
    // The output renders from the synthesiser: it goes first.
    m_pOutput.reset();
    if (m_pSynth)
        delete_fluid_synth(m_pSynth);
    if (m_pSettings)
        delete_fluid_settings(m_pSettings);
}

bool WFluidSynthDevice::OutputPlays(bool bKeepAwake)
{
    if (!m_pOutput || m_pSource->Stalled())
        return false;
    return bKeepAwake ? m_pOutput->KeepAwake() : m_pOutput->Playing();
}

void WFluidSynthDevice::Wake(std::unique_lock<std::mutex>& lock)
{
    if (OutputPlays(true))
        return;
    // The keeper opens one; an attempt already under way will do.
    const std::uint64_t nAnswers = m_nAnswers;
    m_bOpenWanted = true;
    m_keeperWake.notify_one();
    m_answered.wait_for(lock, WAKE_WAIT, [&] { return m_nAnswers != nAnswers; });
    OutputPlays(true); // keeps a new output awake for the note
}

void WFluidSynthDevice::Keep(std::stop_token stop)
{
    std::unique_lock lock(m_outputMutex);
    Clock::time_point retryAt;
    while (!stop.stop_requested())
    {
        const bool bWatch = m_bHangs || m_pSource->NotesHeld();
        const bool bLost = !OutputPlays(false);
        if (bLost && (m_bOpenWanted || (bWatch && Clock::now() >= retryAt)))
        {
            Attempt(lock, stop);
            // A server that refuses is asked again a while later; one that hung has taken
            // that long already.
            retryAt = Clock::now() + (m_bHangs ? Clock::duration() : RETRY_INTERVAL);
            continue;
        }
        if (m_bOpenWanted)
        {
            m_bOpenWanted = false;
            Answer(); // the output came back by itself
        }
        if (bWatch)
            m_keeperWake.wait_for(lock, RETRY_INTERVAL);
        else
            m_keeperWake.wait(lock);
    }
}

void WFluidSynthDevice::Attempt(std::unique_lock<std::mutex>& lock, std::stop_token stop)
{
    const bool bAsked = std::exchange(m_bOpenWanted, false);
    // Lost, stalled or rested: it renders no more. Letting go of it may take a moment, which
    // a note must not wait for.
    std::unique_ptr<WAudioOutput> pOld = std::move(m_pOutput);
    lock.unlock();
    pOld.reset();
    std::vector<std::string> failures;
    bool bHangs = false;
    std::unique_ptr<WAudioOutput> pOutput = StartOutput(WAKE_TIMEOUT, stop, failures, bHangs);
    lock.lock();
    m_pOutput = std::move(pOutput);
    m_bHangs = !m_pOutput && bHangs;
    if (m_pOutput)
        m_bSilenceReported = false;
    else if (bAsked && !m_bSilenceReported && !stop.stop_requested())
    {
        std::fprintf(stderr,
                     "Sound: no audio output could be opened (%s); notes are silent until one "
                     "opens.\n",
                     Join(failures).c_str());
        m_bSilenceReported = true;
    }
    Answer();
}

void WFluidSynthDevice::Answer()
{
    ++m_nAnswers;
    m_answered.notify_all();
}

std::unique_ptr<WAudioOutput> WFluidSynthDevice::StartOutput(std::chrono::milliseconds timeout,
                                                             std::stop_token stop,
                                                             std::vector<std::string>& failures,
                                                             bool& bHangs)
{
    m_pSource->Restart();
    for (const Output output : m_outputs)
    {
        WOutputFailure failure;
        std::unique_ptr<WAudioOutput> pOutput =
            output == Output::PulseAudio
                ? StartPulseOutput(*m_pSource, timeout, stop, failure)
                : StartAlsaOutput(*m_pSource, m_alsaDevice, timeout, stop, failure);
        if (pOutput)
            return pOutput;
        failures.push_back(std::string(NameOf(output)) + ": " + failure.cause);
        bHangs = failure.bHangs;
        if (bHangs)
            break;
    }
    return nullptr;
}

void WFluidSynthDevice::SendShortMsg(std::uint32_t nMsg)
{
    if (m_outputs.empty())
        return ApplyMessage(m_pSynth, nMsg);
    if ((nMsg & 0xF0) != 0x90 || (nMsg >> 16 & 0x7F) == 0)
        return m_pSource->Post(nMsg);
    // A note on wakes the output. Posted even when none opens yet: while it is held, it sounds
    // once one does.
    std::unique_lock lock(m_outputMutex);
    Wake(lock);
    m_pSource->Post(nMsg);
    m_keeperWake.notify_one(); // to watch the output while the note is held
}

void WFluidSynthDevice::Reset()
{
    // Cut at once rather than let every note ring out its release.
    if (m_outputs.empty())
        fluid_synth_all_sounds_off(m_pSynth, -1);
    else
        m_pSource->PostReset();
}

void WFluidSynthDevice::Render(float* pLeft, float* pRight, int nFrames)
{
    wxASSERT_MSG(m_outputs.empty(), "an audio output renders this synthesiser");
    fluid_synth_write_float(m_pSynth, nFrames, pLeft, 0, 1, pRight, 0, 1);
}
