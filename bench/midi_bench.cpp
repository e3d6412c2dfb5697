// The sound path measured at a PulseAudio sink: note-on call to first audible sample,
// onset spacing of a played sequence, and the cost of opening the output. Run by
// bench/run-midi, which starts a server of its own with a null sink.
#include "midi/fluid_synth_device.h"
#include "midi/piano.h"

#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
constexpr int RATE = 44100;
// -60 dBFS: nothing below it is heard at a normal listening level.
constexpr int AUDIBLE = 33;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Records the sink's monitor through parec, noting when each piece arrived so that a sample
// index maps to a time on the steady clock.
class Recorder
{
public:
    explicit Recorder(const std::string& sink)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const std::string device = sink + ".monitor";
        m_pid = fork();
        if (m_pid == 0)
        {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            execlp("parec", "parec", "-d", device.c_str(), "--raw", "--format=s16le",
                   "--channels=1", "--rate=44100", "--latency-msec=1", nullptr);
            _exit(127);
        }
        close(fds[1]);
        m_fd = fds[0];
        if (m_pid > 0)
            m_thread = std::thread([this] { Run(); });
    }
    ~Recorder()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_thread.join();
        }
        if (m_fd >= 0)
            close(m_fd);
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    bool Started() const { return m_pid > 0; }

    std::size_t Frames() const
    {
        std::lock_guard lock(m_mutex);
        return m_samples.size();
    }

    std::vector<std::int16_t> Samples() const
    {
        std::lock_guard lock(m_mutex);
        return m_samples;
    }

    // When sample i arrived here: a little after it reached the sink, never before.
    Clock::time_point TimeOf(std::size_t i) const
    {
        std::lock_guard lock(m_mutex);
        for (const Arrival& a : m_arrivals)
            if (a.nEnd > i)
                return a.time;
        return Clock::time_point::max();
    }

    // The sample index that reached the sink at time t.
    std::size_t IndexAt(Clock::time_point t) const
    {
        std::lock_guard lock(m_mutex);
        for (const Arrival& a : m_arrivals)
            if (a.time >= t)
                return a.nEnd;
        return m_samples.size();
    }

private:
    struct Arrival
    {
        std::size_t nEnd;
        Clock::time_point time;
    };

    void Run()
    {
        std::int16_t buffer[256];
        std::size_t nCarry = 0; // an odd byte left from the last read
        unsigned char carry = 0;
        for (;;)
        {
            unsigned char bytes[sizeof buffer + 1];
            std::size_t nHave = 0;
            if (nCarry)
                bytes[nHave++] = carry;
            const ssize_t nRead = read(m_fd, bytes + nHave, sizeof buffer);
            const Clock::time_point now = Clock::now();
            if (nRead <= 0)
                break;
            nHave += std::size_t(nRead);
            const std::size_t nFrames = nHave / 2;
            nCarry = nHave % 2;
            if (nCarry)
                carry = bytes[nHave - 1];
            std::memcpy(buffer, bytes, nFrames * 2);
            std::lock_guard lock(m_mutex);
            m_samples.insert(m_samples.end(), buffer, buffer + nFrames);
            m_arrivals.push_back({m_samples.size(), now});
        }
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::int16_t> m_samples;
    std::vector<Arrival> m_arrivals;
};

struct Stats
{
    double dMedian, dP95, dMin, dMax;
};

Stats Summarise(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    auto at = [&](double q)
    { return values[std::min(values.size() - 1, std::size_t(q * (values.size() - 1) + 0.5))]; };
    return {at(0.5), at(0.95), values.front(), values.back()};
}

// The first sample from i on that is audible and clearly above what sounded just before i.
std::size_t Onset(const std::vector<std::int16_t>& s, std::size_t i, std::size_t nSearch)
{
    int nBefore = 0;
    for (std::size_t j = i > RATE / 50 ? i - RATE / 50 : 0; j < i; ++j)
        nBefore = std::max(nBefore, std::abs(int(s[j])));
    const int nThreshold = std::max(AUDIBLE, 3 * nBefore);
    for (std::size_t j = i; j < std::min(s.size(), i + nSearch); ++j)
        if (std::abs(int(s[j])) > nThreshold)
            return j;
    return 0;
}

// Gaps the sink filled with silence because the synthesiser's audio came late: a run of
// exact zeros that cuts into a sounding note (the synthesiser's own output never holds
// still at zero while a note sounds).
int CountDropOuts(const std::vector<std::int16_t>& s)
{
    int nDropOuts = 0;
    for (std::size_t i = 1; i < s.size(); ++i)
    {
        if (s[i] != 0 || std::abs(int(s[i - 1])) < 100)
            continue;
        std::size_t j = i;
        while (j < s.size() && s[j] == 0)
            ++j;
        if (j - i >= 16 && j < s.size())
            ++nDropOuts;
        i = j;
    }
    return nDropOuts;
}

void WaitForFrames(const Recorder& recorder, std::size_t nFrames)
{
    while (recorder.Frames() < nFrames)
        wxMilliSleep(5);
}

void MeasureOpen()
{
    std::error_code error;
    const std::string soundFont =
        std::filesystem::canonical(WFluidSynthDevice::DefaultSoundFonts().front(), error);
    std::printf("OpenMidi with %s (%.0f MB)\n", soundFont.c_str(),
                error ? 0.0 : std::filesystem::file_size(soundFont, error) / 1e6);

    // Out of the page cache first, as after a reboot.
    const int fd = open(soundFont.c_str(), O_RDONLY);
    if (fd >= 0)
    {
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
    }
    std::vector<double> warm;
    for (int i = 0; i < 11; ++i)
    {
        const Clock::time_point start = Clock::now();
        const bool bOpened = OpenMidi();
        const double dMs = Ms(Clock::now() - start);
        if (!bOpened)
        {
            std::printf("  OpenMidi failed\n");
            return;
        }
        CloseMidi();
        if (i == 0)
            std::printf("  cold: %.1f ms\n", dMs);
        else
            warm.push_back(dMs);
    }
    const Stats s = Summarise(warm);
    std::printf("  warm: median %.1f ms, max %.1f ms (%zu opens)\n", s.dMedian, s.dMax,
                warm.size());
}

void MeasureLatency(const Recorder& recorder, int nTrials)
{
    std::vector<double> latencies;
    for (int i = 0; i < nTrials; ++i)
    {
        // The previous note and its reverb have died away.
        wxMilliSleep(700);
        const Clock::time_point call = Clock::now();
        PlayNote(40, false);
        WaitForFrames(recorder, recorder.IndexAt(call) + RATE / 10);
        const std::vector<std::int16_t> samples = recorder.Samples();
        const std::size_t iCall = recorder.IndexAt(call);
        const std::size_t iFrom = iCall > RATE / 10 ? iCall - RATE / 10 : 0;
        const std::size_t iOnset = Onset(samples, iFrom, RATE / 5);
        if (!iOnset)
        {
            std::printf("  trial %d: no sound\n", i);
            continue;
        }
        latencies.push_back(Ms(recorder.TimeOf(iOnset) - call));
    }
    if (latencies.empty())
        return;
    const Stats s = Summarise(latencies);
    std::printf("Note-on call to first audible sample at the sink (%zu notes): median %.2f ms, "
                "95th percentile %.2f ms, min %.2f ms, max %.2f ms\n",
                latencies.size(), s.dMedian, s.dP95, s.dMin, s.dMax);
}

void MeasureSpacing(const Recorder& recorder, int nNotes)
{
    wxMilliSleep(700);
    std::vector<Clock::time_point> calls;
    for (int i = 0; i < nNotes; ++i)
    {
        calls.push_back(Clock::now());
        PlayNote(std::int8_t(40 + i % 12), false);
    }
    wxMilliSleep(100);
    const std::vector<std::int16_t> samples = recorder.Samples();
    std::vector<std::size_t> onsets;
    for (const Clock::time_point call : calls)
    {
        const std::size_t iCall = recorder.IndexAt(call);
        // The previous note was let go 100 ms before the call.
        const std::size_t iFrom = iCall > RATE * 3 / 100 ? iCall - RATE * 3 / 100 : 0;
        onsets.push_back(Onset(samples, iFrom, RATE / 5));
    }
    std::vector<double> deviations;
    double dWorst = 0;
    for (std::size_t i = 1; i < onsets.size(); ++i)
    {
        if (!onsets[i] || !onsets[i - 1])
            continue;
        const double dSpacing = 1000.0 * double(onsets[i] - onsets[i - 1]) / RATE;
        deviations.push_back(dSpacing - 800);
        if (std::fabs(dSpacing - 800) > std::fabs(dWorst))
            dWorst = dSpacing - 800;
    }
    // How much of it is the calling thread's own sleeping.
    std::vector<double> callDeviations;
    for (std::size_t i = 1; i < calls.size(); ++i)
        callDeviations.push_back(Ms(calls[i] - calls[i - 1]) - 800);
    const Stats c = Summarise(callDeviations);
    std::printf("PlayNote call spacing minus 800 ms: median %+.2f ms, min %+.2f ms, max %+.2f ms\n",
                c.dMedian, c.dMin, c.dMax);
    if (deviations.empty())
        return;
    const Stats s = Summarise(deviations);
    std::printf("Onset spacing of a %d-note PlayNote sequence minus 800 ms: median %+.2f ms, "
                "min %+.2f ms, max %+.2f ms (worst %+.2f ms)\n",
                nNotes, s.dMedian, s.dMin, s.dMax, dWorst);
}

} // namespace

int main(int argc, char** argv)
{
    std::string sink = "phrasello_bench";
    std::string dump;
    int nTrials = 40;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp(argv[i], "--sink") == 0)
            sink = argv[i + 1];
        else if (std::strcmp(argv[i], "--dump") == 0)
            dump = argv[i + 1];
        else if (std::strcmp(argv[i], "--notes") == 0)
            nTrials = std::atoi(argv[i + 1]);
    }

    // Other work on the machine shows in every figure here.
    double adLoad[1] = {0};
    if (getloadavg(adLoad, 1) == 1)
        std::printf("Load average at the start: %.1f on %u cores\n", adLoad[0],
                    std::thread::hardware_concurrency());

    MeasureOpen();

    Recorder recorder(sink);
    if (!recorder.Started())
    {
        std::fprintf(stderr, "parec could not be started\n");
        return 1;
    }
    WaitForFrames(recorder, RATE / 2);
    if (!OpenMidi())
    {
        std::fprintf(stderr, "OpenMidi failed\n");
        return 1;
    }
    MeasureLatency(recorder, nTrials);
    MeasureSpacing(recorder, 20);
    CloseMidi();
    std::printf("Drop-outs heard at the sink: %d in %.1f s\n", CountDropOuts(recorder.Samples()),
                double(recorder.Frames()) / RATE);
    if (!dump.empty())
    {
        // For listening: raw s16le, mono, 44100 Hz.
        const std::vector<std::int16_t> samples = recorder.Samples();
        if (FILE* pFile = std::fopen(dump.c_str(), "wb"))
        {
            std::fwrite(samples.data(), 2, samples.size(), pFile);
            std::fclose(pFile);
        }
    }
    return 0;
}
