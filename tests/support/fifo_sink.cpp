#include "support/fifo_sink.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr std::size_t FRAME_BYTES = 2 * sizeof(float);
constexpr double BYTES_PER_SECOND = double(WFifoSink::RATE) * FRAME_BYTES;
// The smallest pipe Linux makes: a page.
constexpr int PIPE_BYTES = 4096;
constexpr std::chrono::milliseconds TICK{5};
// A late tick may read what real time owes it, up to this much: a writer that was away may not
// catch up faster than a sound card plays.
constexpr double MOST_OWED = BYTES_PER_SECOND * 0.02;

} // namespace

WFifoSink::WFifoSink()
{
    char szFolder[] = "/tmp/phrasello-fifo-XXXXXX";
    if (!mkdtemp(szFolder))
        return;
    m_folder = szFolder;
    const std::string path = m_folder + "/fifo";
    if (mkfifo(path.c_str(), 0600) != 0)
        return;
    // Not blocking: a blocking open would wait for a writer. With a reader there, our own write
    // end opens at once.
    m_fdRead = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fdRead >= 0)
        m_fdKeep = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fdKeep < 0)
    {
        if (m_fdRead >= 0)
            close(m_fdRead);
        m_fdRead = -1;
        return;
    }
    // Of the default 64 KiB a device would hold 186 ms.
    fcntl(m_fdRead, F_SETPIPE_SZ, PIPE_BYTES);
    m_reader = std::thread([this] { Read(); });
}

WFifoSink::~WFifoSink()
{
    {
        std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    m_wake.notify_all();
    if (m_reader.joinable())
        m_reader.join();
    // A writer blocked in write(2) now fails with EPIPE.
    if (m_fdKeep >= 0)
        close(m_fdKeep);
    if (m_fdRead >= 0)
        close(m_fdRead);
    std::error_code error;
    if (!m_folder.empty())
        std::filesystem::remove_all(m_folder, error);
}

std::string WFifoSink::DeviceName() const
{
    return "file:FILE=" + m_folder + "/fifo,FORMAT=raw";
}

void WFifoSink::Pause()
{
    std::lock_guard lock(m_mutex);
    m_bPaused = true;
}

void WFifoSink::Resume()
{
    std::lock_guard lock(m_mutex);
    m_bPaused = false;
    m_bResumed = true;
}

bool WFifoSink::Hears(double dLevel, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_read.wait_for(lock, timeout, [&] { return m_dPeak > dLevel; });
}

void WFifoSink::Mark()
{
    std::lock_guard lock(m_mutex);
    m_dPeak = 0;
}

std::size_t WFifoSink::Frames() const
{
    std::lock_guard lock(m_mutex);
    return m_nBytes / FRAME_BYTES;
}

// Every tick it reads what real time has owed it since the last, as a sound card would take
// it; under the lock, so that nothing is read once Pause has returned (the reads never block).
void WFifoSink::Read()
{
    char buffer[PIPE_BYTES + sizeof(float)];
    std::size_t nSplit = 0; // the bytes of a sample that the last read cut, at the buffer's start
    double dOwed = 0;       // bytes
    Clock::time_point last = Clock::now();
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_until(lock, last + TICK, [this] { return m_bStop; }))
    {
        const Clock::time_point now = Clock::now();
        if (m_bResumed || m_bPaused)
        {
            m_bResumed = false;
            dOwed = 0;
            last = now;
            continue;
        }
        dOwed = std::min(MOST_OWED, dOwed + std::chrono::duration<double>(now - last).count() *
                                                BYTES_PER_SECOND);
        last = now;
        bool bRead = false;
        while (dOwed >= 1)
        {
            const ssize_t nRead = read(m_fdRead, buffer + nSplit,
                                       std::min(std::size_t(dOwed), std::size_t(PIPE_BYTES)));
            // Empty (EAGAIN), or a signal came: the next tick reads on.
            if (nRead <= 0)
                break;
            bRead = true;
            dOwed -= double(nRead);
            m_nBytes += std::size_t(nRead);
            const std::size_t nHave = nSplit + std::size_t(nRead);
            for (std::size_t i = 0; i + sizeof(float) <= nHave; i += sizeof(float))
            {
                float fSample;
                std::memcpy(&fSample, buffer + i, sizeof fSample);
                m_dPeak = std::max(m_dPeak, double(std::fabs(fSample)));
            }
            nSplit = nHave % sizeof(float);
            std::memmove(buffer, buffer + nHave - nSplit, nSplit);
        }
        if (bRead)
            m_read.notify_all();
    }
}
