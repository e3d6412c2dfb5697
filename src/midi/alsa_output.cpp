// An ALSA device (the default one unless told otherwise), fed by a thread of its own, for a
// desktop without a sound server.
//
// Any call into ALSA may wait for as long as the device takes no data: opening the pulse
// plugin while its server is stopped, a write into a file device whose reader has stopped
// (inside write(2), whatever the PCM's mode), dropping or closing either. So the writer thread
// makes every such call itself, from the open to the close, and the output waits for it only a
// moment: a writer stuck in the device is let go of, and closes the device once it gets out.
#include "midi/audio_output.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <utility>
#include <vector>

namespace
{

// How long the writer waits for room in the device before it looks whether it is still
// wanted.
constexpr int ROOM_WAIT_MS = 20;
// How long an output that lets go waits for its writer to close the device: a writer that
// is not stuck is out within ROOM_WAIT_MS, and a device to be opened again must be closed.
constexpr std::chrono::milliseconds CLOSE_WAIT{200};

// Writers let go of while stuck in their device, which they have not closed yet. While one
// is, no new output opens: the device takes no data, and every writer would get stuck there.
std::atomic<int> s_nStuckWriters{0};

// ALSA would print its errors to stderr; the cause that matters is reported with the failure.
void OnAlsaError(const char*, int, const char*, int, const char*, ...) {}

// What an output and its writer share. The writer holds on to it after the output has let
// go, until it has closed the device.
struct WWriterState
{
    std::mutex mutex;
    std::condition_variable_any changed;
    bool bOpening = true;
    bool bPlaying = false;
    std::string failure; // why the device did not open
    // The output wants no more: nothing renders from now on, and the device is to be closed.
    bool bLetGo = false;
    // The output stopped waiting for the writer, which is counted in s_nStuckWriters.
    bool bStuck = false;
    bool bClosed = false;
};

class WAlsaOutput final : public WAudioOutput
{
public:
    WAlsaOutput(WSynthSource& source, std::string device)
        : m_source(source), m_device(std::move(device))
    {
    }
    ~WAlsaOutput() override;

    bool Start(std::chrono::milliseconds timeout, std::stop_token stop, WOutputFailure& failure);
    bool KeepAwake() override;
    bool Playing() override;

private:
    // The writer thread's whole life. It takes no reference to the output, which may be gone
    // by the time the device lets it out.
    static void Write(const std::shared_ptr<WWriterState>& pState, WSynthSource& source,
                      const std::string& device);
    static void Play(WWriterState& state, WSynthSource& source, snd_pcm_t* pPcm,
                     snd_pcm_uframes_t nPeriodFrames);
    // One block into the device; false when the device has gone or the output let go.
    static bool WriteBlock(WWriterState& state, snd_pcm_t* pPcm, const float* pFrames,
                           snd_pcm_uframes_t nFrames);

    WSynthSource& m_source;
    const std::string m_device;
    const std::shared_ptr<WWriterState> m_pState = std::make_shared<WWriterState>();
    std::thread m_writer;
};

WAlsaOutput::~WAlsaOutput()
{
    if (!m_writer.joinable())
        return;
    std::unique_lock lock(m_pState->mutex);
    m_pState->bLetGo = true;
    m_pState->changed.notify_all();
    if (m_pState->changed.wait_for(lock, CLOSE_WAIT, [this] { return m_pState->bClosed; }))
    {
        lock.unlock();
        m_writer.join();
        return;
    }
    m_pState->bStuck = true;
    ++s_nStuckWriters;
    m_writer.detach();
}

bool WAlsaOutput::Start(std::chrono::milliseconds timeout, std::stop_token stop,
                        WOutputFailure& failure)
{
    static std::once_flag s_quiet;
    std::call_once(s_quiet, [] { snd_lib_error_set_handler(OnAlsaError); });
    if (s_nStuckWriters > 0)
    {
        failure.cause = "the device takes no data";
        return false;
    }
    m_writer = std::thread(Write, m_pState, std::ref(m_source), m_device);
    std::unique_lock lock(m_pState->mutex);
    if (!m_pState->changed.wait_for(lock, stop, timeout, [this] { return !m_pState->bOpening; }))
    {
        failure.cause = "the device did not answer";
        failure.bHangs = !stop.stop_requested();
        return false;
    }
    failure.cause = m_pState->failure;
    return m_pState->bPlaying;
}

bool WAlsaOutput::KeepAwake()
{
    std::lock_guard lock(m_pState->mutex);
    if (m_pState->bPlaying)
        m_source.Awake();
    return m_pState->bPlaying;
}

bool WAlsaOutput::Playing()
{
    std::lock_guard lock(m_pState->mutex);
    return m_pState->bPlaying;
}

void WAlsaOutput::Write(const std::shared_ptr<WWriterState>& pState, WSynthSource& source,
                        const std::string& device)
{
    // A device that goes away (a file device whose reader has left) ends the output, not the
    // program.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    snd_pcm_t* pPcm = nullptr;
    int nError = snd_pcm_open(&pPcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (nError >= 0)
        nError = snd_pcm_set_params(pPcm, SND_PCM_FORMAT_FLOAT, SND_PCM_ACCESS_RW_INTERLEAVED, 2,
                                    WSynthSource::SAMPLE_RATE, 1,
                                    unsigned(std::chrono::microseconds(LATENCY).count()));
    snd_pcm_uframes_t nBufferFrames = 0, nPeriodFrames = 0;
    if (nError >= 0)
        nError = snd_pcm_get_params(pPcm, &nBufferFrames, &nPeriodFrames);
    bool bPlay = false;
    {
        std::lock_guard lock(pState->mutex);
        pState->bOpening = false;
        if (nError < 0)
            pState->failure = snd_strerror(nError);
        bPlay = pState->bPlaying = nError >= 0 && !pState->bLetGo;
    }
    pState->changed.notify_all();
    if (bPlay)
        Play(*pState, source, pPcm, nPeriodFrames);
    // At rest the device is free for others until the next note.
    if (pPcm)
        snd_pcm_close(pPcm);

    std::lock_guard lock(pState->mutex);
    pState->bClosed = true;
    if (pState->bStuck)
        --s_nStuckWriters;
    pState->changed.notify_all();
}

void WAlsaOutput::Play(WWriterState& state, WSynthSource& source, snd_pcm_t* pPcm,
                       snd_pcm_uframes_t nPeriodFrames)
{
    std::vector<float> frames(2 * nPeriodFrames);
    for (;;)
    {
        {
            std::lock_guard lock(state.mutex);
            // Decided under the lock, so that KeepAwake never answers yes to an output that is
            // about to stop, and nothing renders once the output has let go.
            if (state.bLetGo || !source.Render(frames.data(), int(nPeriodFrames)))
            {
                state.bPlaying = false;
                return;
            }
        }
        if (!WriteBlock(state, pPcm, frames.data(), nPeriodFrames))
        {
            std::lock_guard lock(state.mutex);
            state.bPlaying = false;
            return;
        }
    }
}

bool WAlsaOutput::WriteBlock(WWriterState& state, snd_pcm_t* pPcm, const float* pFrames,
                             snd_pcm_uframes_t nFrames)
{
    while (nFrames > 0)
    {
        snd_pcm_sframes_t nWritten = snd_pcm_writei(pPcm, pFrames, nFrames);
        if (nWritten == -EAGAIN)
        {
            {
                std::lock_guard lock(state.mutex);
                if (state.bLetGo)
                    return false;
            }
            snd_pcm_wait(pPcm, ROOM_WAIT_MS);
            continue;
        }
        // An underrun or a suspend is recovered from; anything else means the device has
        // gone.
        if (nWritten < 0)
            nWritten = snd_pcm_recover(pPcm, int(nWritten), 1);
        if (nWritten < 0)
            return false;
        pFrames += 2 * nWritten;
        nFrames -= snd_pcm_uframes_t(nWritten);
    }
    return true;
}

} // namespace

std::unique_ptr<WAudioOutput> StartAlsaOutput(WSynthSource& source, const std::string& device,
                                              std::chrono::milliseconds timeout,
                                              std::stop_token stop, WOutputFailure& failure)
{
    auto pOutput = std::make_unique<WAlsaOutput>(source, device);
    if (!pOutput->Start(timeout, std::move(stop), failure))
        return nullptr;
    return pOutput;
}
