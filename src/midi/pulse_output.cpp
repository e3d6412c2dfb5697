// A playback stream at a PulseAudio server (PipeWire serves the same interface), rendered in
// the stream's own write callback.
#include "midi/audio_output.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdint>
#include <stop_token>

namespace
{

constexpr const char* APPLICATION_NAME = "Phrasello";
constexpr const char* STREAM_NAME = "Notes";
constexpr std::size_t FRAME_BYTES = 2 * sizeof(float);

class WPulseOutput final : public WAudioOutput
{
public:
    WPulseOutput(WSynthSource& source, std::chrono::milliseconds timeout)
        : m_source(source), m_timeout(timeout)
    {
    }
    ~WPulseOutput() override;

    bool Start(std::stop_token stop, WOutputFailure& failure);
    bool KeepAwake() override;
    bool Playing() override;

private:
    // Waits, with the loop locked, until ready says yes or the connection fails, times out or
    // is cancelled.
    template <typename F> bool WaitUntil(F ready);
    void Release();

    static void OnContextState(pa_context*, void* pThis);
    static void OnStreamState(pa_stream*, void* pThis);
    static void OnWrite(pa_stream* pStream, std::size_t nBytes, void* pThis);
    static void OnTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* pThis);

    WSynthSource& m_source;
    const std::chrono::milliseconds m_timeout;
    pa_threaded_mainloop* m_pLoop = nullptr;
    pa_context* m_pContext = nullptr;
    pa_stream* m_pStream = nullptr;
    pa_time_event* m_pTimeout = nullptr;
    // Under the loop's lock.
    bool m_bPlaying = false;
    bool m_bTimedOut = false;
    bool m_bCancelled = false;
};

// Both the client and its stream carry the names a mixer shows.
pa_proplist* NewProplist(const char* pszName)
{
    pa_proplist* pProps = pa_proplist_new();
    pa_proplist_sets(pProps, PA_PROP_APPLICATION_NAME, APPLICATION_NAME);
    pa_proplist_sets(pProps, PA_PROP_APPLICATION_ID, "phrasello");
    pa_proplist_sets(pProps, PA_PROP_MEDIA_ROLE, "music");
    pa_proplist_sets(pProps, PA_PROP_MEDIA_NAME, pszName);
    return pProps;
}

WPulseOutput::~WPulseOutput()
{
    if (!m_pLoop)
        return;
    pa_threaded_mainloop_lock(m_pLoop);
    Release();
    if (m_pStream)
        pa_stream_unref(m_pStream);
    if (m_pContext)
        pa_context_unref(m_pContext);
    pa_threaded_mainloop_unlock(m_pLoop);
    pa_threaded_mainloop_stop(m_pLoop);
    pa_threaded_mainloop_free(m_pLoop);
}

bool WPulseOutput::Start(std::stop_token stop, WOutputFailure& failure)
{
    m_pLoop = pa_threaded_mainloop_new();
    if (!m_pLoop || pa_threaded_mainloop_start(m_pLoop) < 0)
    {
        failure.cause = "its thread could not be started";
        return false;
    }
    // Made before the loop is locked: when stop has already been asked for, it runs at once.
    const std::stop_callback cancel(stop,
                                    [this]
                                    {
                                        pa_threaded_mainloop_lock(m_pLoop);
                                        m_bCancelled = true;
                                        pa_threaded_mainloop_signal(m_pLoop, 0);
                                        pa_threaded_mainloop_unlock(m_pLoop);
                                    });
    pa_threaded_mainloop_lock(m_pLoop);
    pa_proplist* pProps = NewProplist(APPLICATION_NAME);
    m_pContext = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_pLoop),
                                              APPLICATION_NAME, pProps);
    pa_proplist_free(pProps);
    if (!m_pContext)
    {
        pa_threaded_mainloop_unlock(m_pLoop);
        failure.cause = "out of memory";
        return false;
    }
    pa_context_set_state_callback(m_pContext, OnContextState, this);
    m_pTimeout = pa_context_rttime_new(
        m_pContext, pa_rtclock_now() + pa_usec_t(std::chrono::microseconds(m_timeout).count()),
        OnTimeout, this);
    // The desktop starts its sound server; a program that starts one of its own would compete
    // with it.
    bool bStarted =
        pa_context_connect(m_pContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
        WaitUntil([this] { return pa_context_get_state(m_pContext) == PA_CONTEXT_READY; });
    const pa_sample_spec format = {PA_SAMPLE_FLOAT32NE, WSynthSource::SAMPLE_RATE, 2};
    if (bStarted)
    {
        pProps = NewProplist(STREAM_NAME);
        m_pStream = pa_stream_new_with_proplist(m_pContext, STREAM_NAME, &format, nullptr, pProps);
        pa_proplist_free(pProps);
        bStarted = m_pStream != nullptr;
    }
    if (bStarted)
    {
        pa_stream_set_state_callback(m_pStream, OnStreamState, this);
        pa_stream_set_write_callback(m_pStream, OnWrite, this);
        // The whole way from the stream to the speaker takes LATENCY; the server chooses the
        // rest of the buffering.
        pa_buffer_attr attr;
        attr.maxlength = attr.prebuf = attr.minreq = attr.fragsize = std::uint32_t(-1);
        attr.tlength =
            std::uint32_t(pa_usec_to_bytes(std::chrono::microseconds(LATENCY).count(), &format));
        m_bPlaying = true; // the first write callback may come before the wait below ends
        bStarted = pa_stream_connect_playback(m_pStream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY,
                                              nullptr, nullptr) >= 0 &&
                   WaitUntil([this] { return pa_stream_get_state(m_pStream) == PA_STREAM_READY; });
    }
    if (!bStarted)
    {
        failure.cause = m_bTimedOut    ? "the sound server did not answer"
                        : m_bCancelled ? "given up"
                                       : pa_strerror(pa_context_errno(m_pContext));
        failure.bHangs = m_bTimedOut;
        m_bPlaying = false;
    }
    if (m_pTimeout)
        pa_threaded_mainloop_get_api(m_pLoop)->time_free(m_pTimeout);
    m_pTimeout = nullptr;
    pa_threaded_mainloop_unlock(m_pLoop);
    return bStarted;
}

template <typename F> bool WPulseOutput::WaitUntil(F ready)
{
    for (;;)
    {
        if (ready())
            return true;
        const bool bGood = PA_CONTEXT_IS_GOOD(pa_context_get_state(m_pContext)) &&
                           (!m_pStream || PA_STREAM_IS_GOOD(pa_stream_get_state(m_pStream)));
        if (!bGood || m_bTimedOut || m_bCancelled)
            return false;
        pa_threaded_mainloop_wait(m_pLoop);
    }
}

bool WPulseOutput::KeepAwake()
{
    pa_threaded_mainloop_lock(m_pLoop);
    const bool bPlaying = m_bPlaying;
    if (bPlaying)
        m_source.Awake();
    pa_threaded_mainloop_unlock(m_pLoop);
    return bPlaying;
}

bool WPulseOutput::Playing()
{
    pa_threaded_mainloop_lock(m_pLoop);
    const bool bPlaying = m_bPlaying;
    pa_threaded_mainloop_unlock(m_pLoop);
    return bPlaying;
}

// Leaves the server: at rest, or after the connection broke.
void WPulseOutput::Release()
{
    m_bPlaying = false;
    if (m_pStream && PA_STREAM_IS_GOOD(pa_stream_get_state(m_pStream)))
        pa_stream_disconnect(m_pStream);
    if (m_pContext && PA_CONTEXT_IS_GOOD(pa_context_get_state(m_pContext)))
        pa_context_disconnect(m_pContext);
}

void WPulseOutput::OnContextState(pa_context* pContext, void* pThis)
{
    auto* pOutput = static_cast<WPulseOutput*>(pThis);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(pContext)))
        pOutput->Release();
    pa_threaded_mainloop_signal(pOutput->m_pLoop, 0);
}

void WPulseOutput::OnStreamState(pa_stream* pStream, void* pThis)
{
    auto* pOutput = static_cast<WPulseOutput*>(pThis);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(pStream)))
        pOutput->Release();
    pa_threaded_mainloop_signal(pOutput->m_pLoop, 0);
}

// Writes every byte asked for. A buffer holds at most 64 KiB (a tile of libpulse's memory
// pool), less than a server with large blocks asks for at once, and a server left short of
// what it asked for stops asking after a while.
void WPulseOutput::OnWrite(pa_stream* pStream, std::size_t nBytes, void* pThis)
{
    auto* pOutput = static_cast<WPulseOutput*>(pThis);
    while (pOutput->m_bPlaying && nBytes >= FRAME_BYTES)
    {
        void* pData = nullptr;
        std::size_t nBuffer = nBytes;
        if (pa_stream_begin_write(pStream, &pData, &nBuffer) < 0 || !pData)
            return;
        const int nFrames = int(std::min(nBuffer, nBytes) / FRAME_BYTES);
        if (nFrames == 0)
        {
            pa_stream_cancel_write(pStream);
            return;
        }
        const bool bAwake = pOutput->m_source.Render(static_cast<float*>(pData), nFrames);
        pa_stream_write(pStream, pData, std::size_t(nFrames) * FRAME_BYTES, nullptr, 0,
                        PA_SEEK_RELATIVE);
        nBytes -= std::size_t(nFrames) * FRAME_BYTES;
        if (!bAwake)
            pOutput->Release();
    }
}

void WPulseOutput::OnTimeout(pa_mainloop_api* pApi, pa_time_event* pEvent, const struct timeval*,
                             void* pThis)
{
    auto* pOutput = static_cast<WPulseOutput*>(pThis);
    pApi->time_free(pEvent);
    pOutput->m_pTimeout = nullptr;
    pOutput->m_bTimedOut = true;
    pa_threaded_mainloop_signal(pOutput->m_pLoop, 0);
}

} // namespace

std::unique_ptr<WAudioOutput> StartPulseOutput(WSynthSource& source,
                                               std::chrono::milliseconds timeout,
                                               std::stop_token stop, WOutputFailure& failure)
{
    auto pOutput = std::make_unique<WPulseOutput>(source, timeout);
    if (!pOutput->Start(std::move(stop), failure))
        return nullptr;
    return pOutput;
}
