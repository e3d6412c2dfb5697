// The FIFO device against a plain ALSA writer that writes as the program's output does: the
// pause holds the writer, the pace is real time's, and what it hears is what was written.
#include "support/fifo_sink.h"
#include "support/pulse_server.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <optional>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr int RATE = WFifoSink::RATE;

// A write into a FIFO that is gone is expected here; ALSA would report it on stderr.
void OnAlsaError(const char*, int, const char*, int, const char*, ...) {}

// A 440 Hz sine into an ALSA device, as the program's output writes: blocking writes of a
// period at a time at 25 ms latency, on a thread of its own, until it is destroyed or the
// device fails.
class WAlsaWriter
{
public:
    explicit WAlsaWriter(const std::string& device)
    {
        snd_lib_error_set_handler(OnAlsaError);
        if (snd_pcm_open(&m_pPcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0)
            return;
        if (snd_pcm_set_params(m_pPcm, SND_PCM_FORMAT_FLOAT, SND_PCM_ACCESS_RW_INTERLEAVED, 2, RATE,
                               1, 25000) >= 0)
            m_thread = std::thread([this] { Write(); });
    }
    ~WAlsaWriter()
    {
        m_bStop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_pPcm)
            snd_pcm_close(m_pPcm);
    }
    WAlsaWriter(const WAlsaWriter&) = delete;
    WAlsaWriter& operator=(const WAlsaWriter&) = delete;

    bool Started() const { return m_thread.joinable(); }
    bool Failed() const { return m_bFailed; }
    std::size_t Frames() const { return m_nFrames; }
    void SetLevel(float fLevel) { m_fLevel = fLevel; }

    // Waits until it has stopped writing, and returns the frames it wrote; none when it goes
    // on.
    std::optional<std::size_t> Blocked() const
    {
        std::size_t nBefore = Frames();
        for (int i = 0; i < 25; ++i)
        {
            std::this_thread::sleep_for(200ms);
            if (Frames() == nBefore)
                return nBefore;
            nBefore = Frames();
        }
        return std::nullopt;
    }

private:
    void Write()
    {
        // A device that went away fails the write, rather than ending the test.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        constexpr int PERIOD = 256;
        std::vector<float> frames(2 * PERIOD);
        std::size_t nPhase = 0;
        while (!m_bStop)
        {
            for (int i = 0; i < PERIOD; ++i, ++nPhase)
                frames[2 * i] = frames[2 * i + 1] =
                    m_fLevel * float(std::sin(2 * M_PI * 440 * double(nPhase) / RATE));
            snd_pcm_sframes_t nWritten = snd_pcm_writei(m_pPcm, frames.data(), PERIOD);
            if (nWritten < 0)
                nWritten = snd_pcm_recover(m_pPcm, int(nWritten), 1);
            if (nWritten < 0)
            {
                m_bFailed = true;
                return;
            }
            m_nFrames += std::size_t(nWritten);
        }
    }

    snd_pcm_t* m_pPcm = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_bStop = false;
    std::atomic<bool> m_bFailed = false;
    std::atomic<std::size_t> m_nFrames = 0;
    std::atomic<float> m_fLevel = 0.5f;
};

TEST(FifoSink, APauseHoldsTheWriterUntilResumedOrTheFifoIsGone)
{
    std::optional<WAlsaWriter> writer; // outlives the FIFO, whose end releases it
    std::optional<WFifoSink> fifo(std::in_place);
    ASSERT_TRUE(fifo->IsOpen());
    writer.emplace(fifo->DeviceName());
    ASSERT_TRUE(writer->Started()) << "ALSA could not open " << fifo->DeviceName();
    ASSERT_TRUE(fifo->Hears(0.25, 5s)) << "nothing was read";

    fifo->Pause();
    const std::size_t nRead = fifo->Frames();
    const std::optional<std::size_t> nWritten = writer->Blocked();
    ASSERT_TRUE(nWritten) << "the writer went on writing while paused";
    EXPECT_EQ(fifo->Frames(), nRead) << "read while paused";

    fifo->Resume();
    EXPECT_TRUE(WaitUntil([&] { return writer->Frames() > *nWritten; }, 5s))
        << "the writer was not let go";
    EXPECT_GT(fifo->Frames(), nRead);

    fifo->Pause();
    ASSERT_TRUE(writer->Blocked());
    fifo.reset();
    EXPECT_TRUE(WaitUntil([&] { return writer->Failed(); }, 5s))
        << "the writer is still held after the FIFO is gone";
}

TEST(FifoSink, ReadsNoFasterThanRealTime)
{
    const Clock::time_point start = Clock::now();
    std::optional<WAlsaWriter> writer;
    WFifoSink fifo;
    writer.emplace(fifo.DeviceName());
    ASSERT_TRUE(writer->Started());
    // The null device behind the FIFO takes any amount at once: only the reader paces.
    ASSERT_TRUE(WaitUntil([&] { return fifo.Frames() >= RATE / 2; }, 10s));
    const std::size_t nFrames = fifo.Frames();
    const double dSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Real time since the start, and the 20 ms a late read may catch up.
    EXPECT_LE(double(nFrames), dSeconds * RATE + RATE / 50);
}

TEST(FifoSink, HearsOnlyWhatIsLouderThanTheLevelSinceTheMark)
{
    std::optional<WAlsaWriter> writer;
    WFifoSink fifo;
    writer.emplace(fifo.DeviceName());
    ASSERT_TRUE(writer->Started());
    EXPECT_TRUE(fifo.Hears(0.4, 5s));
    EXPECT_FALSE(fifo.Hears(0.6, 0ms)) << "louder than what was written";

    writer->SetLevel(0.1f);
    // Past what the device and the pipe held of the louder sine.
    const std::size_t nFrames = fifo.Frames();
    ASSERT_TRUE(WaitUntil([&] { return fifo.Frames() > nFrames + RATE / 4; }, 5s));
    fifo.Mark();
    EXPECT_TRUE(fifo.Hears(0.05, 5s));
    EXPECT_FALSE(fifo.Hears(0.2, 300ms)) << "the louder sine was not forgotten";
}

} // namespace
