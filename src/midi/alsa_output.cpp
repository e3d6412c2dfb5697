// An ALSA device (the default one unless told otherwise), fed by a thread of its own, for a
// desktop without a sound server.
#include "midi/audio_output.h"

#include <alsa/asoundlib.h>

#include <mutex>
#include <thread>
#include <vector>

namespace
{

// ALSA would print its errors to stderr; the cause that matters is reported with the failure.
void OnAlsaError(const char*, int, const char*, int, const char*, ...) {}

class WAlsaOutput final : public WAudioOutput
{
public:
    explicit WAlsaOutput(WSynthSource& source) : m_source(source) {}
    ~WAlsaOutput() override;

    bool Start(const std::string& device, WOutputFailure& failure);
    bool KeepAwake() override;
    bool Playing() override;

private:
    void Run(snd_pcm_uframes_t nPeriodFrames);

    WSynthSource& m_source;
    snd_pcm_t* m_pPcm = nullptr;
    std::thread m_thread;
    std::mutex m_mutex; // the source and the two flags
    bool m_bPlaying = false;
    bool m_bStop = false;
};

WAlsaOutput::~WAlsaOutput()
{
    {
        std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_pPcm)
        snd_pcm_close(m_pPcm);
}

bool WAlsaOutput::Start(const std::string& device, WOutputFailure& failure)
{
    static std::once_flag s_quiet;
    std::call_once(s_quiet, [] { snd_lib_error_set_handler(OnAlsaError); });
    int nError = snd_pcm_open(&m_pPcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
    if (nError >= 0)
        nError = snd_pcm_set_params(m_pPcm, SND_PCM_FORMAT_FLOAT, SND_PCM_ACCESS_RW_INTERLEAVED, 2,
                                    WSynthSource::SAMPLE_RATE, 1,
                                    unsigned(std::chrono::microseconds(LATENCY).count()));
    snd_pcm_uframes_t nBufferFrames = 0, nPeriodFrames = 0;
    if (nError >= 0)
        nError = snd_pcm_get_params(m_pPcm, &nBufferFrames, &nPeriodFrames);
    if (nError < 0)
    {
        failure.cause = snd_strerror(nError);
        return false;
    }
    m_bPlaying = true;
    m_thread = std::thread([this, nPeriodFrames] { Run(nPeriodFrames); });
    return true;
}

bool WAlsaOutput::KeepAwake()
{
    std::lock_guard lock(m_mutex);
    if (m_bPlaying)
        m_source.Awake();
    return m_bPlaying;
}

bool WAlsaOutput::Playing()
{
    std::lock_guard lock(m_mutex);
    return m_bPlaying;
}

void WAlsaOutput::Run(snd_pcm_uframes_t nPeriodFrames)
{
    std::vector<float> frames(2 * nPeriodFrames);
    for (;;)
    {
        {
            std::lock_guard lock(m_mutex);
            // Decided under the lock, so that KeepAwake never answers yes to an output that is
            // about to stop.
            if (m_bStop || !m_source.Render(frames.data(), int(nPeriodFrames)))
            {
                m_bPlaying = false;
                break;
            }
        }
        const float* pNext = frames.data();
        snd_pcm_uframes_t nLeft = nPeriodFrames;
        while (nLeft > 0)
        {
            snd_pcm_sframes_t nWritten = snd_pcm_writei(m_pPcm, pNext, nLeft);
            // An underrun or a suspend is recovered from; anything else means the device
            // has gone.
            if (nWritten < 0)
                nWritten = snd_pcm_recover(m_pPcm, int(nWritten), 1);
            if (nWritten < 0)
            {
                std::lock_guard lock(m_mutex);
                m_bPlaying = false;
                return;
            }
            pNext += 2 * nWritten;
            nLeft -= snd_pcm_uframes_t(nWritten);
        }
    }
    // At rest the device is free for others until the next note.
    snd_pcm_drop(m_pPcm);
    snd_pcm_close(m_pPcm);
    m_pPcm = nullptr;
}

} // namespace

std::unique_ptr<WAudioOutput> StartAlsaOutput(WSynthSource& source, const std::string& device,
                                              WOutputFailure& failure)
{
    auto pOutput = std::make_unique<WAlsaOutput>(source);
    if (!pOutput->Start(device, failure))
        return nullptr;
    return pOutput;
}
