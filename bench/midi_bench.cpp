// The sound path measured at the null sinks of a PulseAudio server of the bench's own, each
// figure beside a control or its goal, in one run, printed as one table: gaps in a held note
// against a pacat sine, the delay from a press to the sound while the output is awake (on a
// quiet machine and under a CPU load of the bench's own) and after it has rested, the spacing
// of a sequence, the notes after a stall of the server, the first note and the held tuning
// note after the server restarts, and the CPU time of the program and the server at rest; then
// at a PipeWire of its own, the graph at rest and a held note at a large forced quantum; then
// at an ALSA device (a FIFO) that stops taking data for a while. A note not found at the sink is
// a miss, which fails its goal, and so is a figure that could not be measured. Run by
// bench/run-midi, which gives it a display for the program's window.
//
//     midi_bench --program PATH [--notes N] [--dump FILE]
#include "midi/fluid_synth_device.h"
#include "midi/midi_device.h"
#include "midi/piano.h"
#include "midi/pitch.h"
#include "support/fifo_sink.h"
#include "support/pipewire_server.h"
#include "support/pulse_server.h"

#include <fluidsynth.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
constexpr int RATE = WSinkRecording::RATE;
// -60 dBFS: nothing below it is heard at a normal listening level.
constexpr int AUDIBLE = 33;
constexpr const char* SINK = "phrasello_bench";
constexpr const char* CONTROL_SINK = "phrasello_control";

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Load()
{
    double adLoad[1] = {0};
    return getloadavg(adLoad, 1) == 1 ? adLoad[0] : -1;
}

// One row of the table printed at the end.
struct Row
{
    std::string figure, goal, measured;
    double dLoad;
};
std::vector<Row> g_rows;

void AddRow(const std::string& figure, const std::string& goal, const std::string& measured)
{
    g_rows.push_back({figure, goal, measured, Load()});
    std::printf("%s: %s (goal %s, load %.1f)\n", figure.c_str(), measured.c_str(), goal.c_str(),
                g_rows.back().dLoad);
    std::fflush(stdout);
}

std::string Format(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* pszFormat, ...)
{
    char szText[512];
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(szText, sizeof szText, pszFormat, args);
    va_end(args);
    return szText;
}

struct Stats
{
    double dMedian, dP95, dMax;
};

Stats Summarise(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    auto at = [&](double q)
    { return values[std::min(values.size() - 1, std::size_t(q * (values.size() - 1) + 0.5))]; };
    return {at(0.5), at(0.95), values.back()};
}

// The first sample from i on that is audible and clearly above what sounded just before i.
std::size_t Onset(const std::vector<std::int16_t>& s, std::size_t i, std::size_t nSearch)
{
    int nBefore = 0;
    for (std::size_t j = i > RATE / 50 ? i - RATE / 50 : 0; j < i && j < s.size(); ++j)
        nBefore = std::max(nBefore, std::abs(int(s[j])));
    const int nThreshold = std::max(AUDIBLE, 3 * nBefore);
    for (std::size_t j = i; j < std::min(s.size(), i + nSearch); ++j)
        if (std::abs(int(s[j])) > nThreshold)
            return j;
    return 0;
}

// Gaps of at least 1 ms that the sink filled with silence because a stream's audio came late,
// or never came: runs of exact zeros inside [iFrom, iTo), where a note or a sine never holds
// still at zero. A silence at either end counts too: a note that never sounds, or stops for
// good, is a gap (a window of all silence is one). pnLongest: the longest gap, in samples.
int CountGaps(const std::vector<std::int16_t>& s, std::size_t iFrom, std::size_t iTo,
              std::size_t* pnLongest = nullptr)
{
    int nGaps = 0;
    std::size_t nLongest = 0;
    iTo = std::min(iTo, s.size());
    for (std::size_t i = iFrom; i < iTo; ++i)
    {
        if (s[i] != 0)
            continue;
        std::size_t j = i;
        while (j < iTo && s[j] == 0)
            ++j;
        if (j - i >= RATE / 1000)
        {
            ++nGaps;
            nLongest = std::max(nLongest, j - i);
        }
        i = j;
    }
    if (pnLongest)
        *pnLongest = nLongest;
    return nGaps;
}

// Whether anything in [iFrom, iTo) is audible.
bool Sounds(const std::vector<std::int16_t>& s, std::size_t iFrom, std::size_t iTo)
{
    iTo = std::min(iTo, s.size());
    return iFrom < iTo &&
           std::any_of(s.begin() + std::ptrdiff_t(iFrom), s.begin() + std::ptrdiff_t(iTo),
                       [](std::int16_t nSample) { return std::abs(nSample) > AUDIBLE; });
}

bool ProgramStreamAtServer()
{
    const std::vector<WPulseServer::Stream> streams = WPulseServer::Streams();
    return std::any_of(streams.begin(), streams.end(),
                       [](const WPulseServer::Stream& stream)
                       { return stream.applicationName == "Phrasello"; });
}

// Waits until the output has rested: the server has no stream of the program's.
bool WaitForRest()
{
    return WaitUntil([] { return !ProgramStreamAtServer(); }, std::chrono::seconds(30));
}

// The delay from a press to the first audible sample of its note at the sink, in ms; negative
// when none was found within half a second. The samples are what the sink had by then.
double Lateness(const WSinkRecording& recording, const std::vector<std::int16_t>& samples,
                Clock::time_point press)
{
    // A little before the press, for what reached the sink just before its piece arrived here.
    const std::size_t iPress = recording.IndexAt(press);
    const std::size_t iFrom = iPress > RATE / 200 ? iPress - RATE / 200 : 0;
    const std::size_t iOnset = Onset(samples, iFrom, RATE / 2);
    return iOnset ? Ms(recording.TimeOf(iOnset) - press) : -1;
}

// Waits until the sink has played past t plus a margin, and returns what it has.
std::vector<std::int16_t> SamplesPast(const WSinkRecording& recording, Clock::time_point t)
{
    WaitUntil([&] { return recording.Frames() > recording.IndexAt(t) + RATE * 6 / 10; },
              std::chrono::seconds(5));
    return recording.Samples();
}

// The delay from a PlayNote call to its first audible sample at the sink, in ms; negative when
// nothing was heard.
double PlayAndTime(const WSinkRecording& recording, std::int8_t nKey)
{
    const Clock::time_point call = Clock::now();
    PlayNote(nKey, false);
    return Lateness(recording, SamplesPast(recording, call), call);
}

// The lateness of the notes heard among those of [begin, end); a miss is negative.
std::vector<double> HeardOnly(std::vector<double>::const_iterator begin,
                              std::vector<double>::const_iterator end)
{
    std::vector<double> heard;
    std::copy_if(begin, end, std::back_inserter(heard), [](double dMs) { return dMs >= 0; });
    return heard;
}

// Their median; negative when none was heard.
double MedianHeard(std::vector<double>::const_iterator begin,
                   std::vector<double>::const_iterator end)
{
    const std::vector<double> heard = HeardOnly(begin, end);
    return heard.empty() ? -1 : Summarise(heard).dMedian;
}

// The lateness of a row's notes, the misses counted in: "N of M heard, ...".
std::string Heard(const std::vector<double>& latencies, int& nMissed)
{
    const std::vector<double> heard = HeardOnly(latencies.begin(), latencies.end());
    nMissed = int(latencies.size() - heard.size());
    std::string text = Format("%zu of %zu heard", heard.size(), latencies.size());
    if (heard.empty())
        return text;
    const Stats s = Summarise(heard);
    return text + Format(", median %.1f ms, 95th percentile %.1f, largest %.1f", s.dMedian, s.dP95,
                         s.dMax);
}

std::string Verdict(bool bMet)
{
    return bMet ? "" : " **goal missed**";
}

// One busy process per core, from construction to destruction.
class WCpuLoad
{
public:
    WCpuLoad()
    {
        for (unsigned i = 0; i < std::thread::hardware_concurrency(); ++i)
        {
            const pid_t pid = fork();
            if (pid == 0)
            {
                volatile unsigned nSpin = 0;
                for (;;)
                    nSpin = nSpin + 1;
            }
            m_pids.push_back(pid);
        }
    }
    ~WCpuLoad()
    {
        for (const pid_t pid : m_pids)
            kill(pid, SIGKILL);
        for (const pid_t pid : m_pids)
            waitpid(pid, nullptr, 0);
    }
    WCpuLoad(const WCpuLoad&) = delete;
    WCpuLoad& operator=(const WCpuLoad&) = delete;

private:
    std::vector<pid_t> m_pids;
};

// Runs f on a thread of its own from construction, and waits for it on destruction.
class WAside
{
public:
    template <typename F> explicit WAside(F f) : m_thread(std::move(f)) {}
    ~WAside() { m_thread.join(); }
    WAside(const WAside&) = delete;
    WAside& operator=(const WAside&) = delete;

private:
    std::thread m_thread;
};

// The server stopped at from for length, on a thread of its own.
WAside StallServer(const WPulseServer& server, Clock::time_point from,
                   std::chrono::milliseconds length)
{
    const pid_t pid = server.Pid();
    return WAside(
        [pid, from, length]
        {
            std::this_thread::sleep_until(from);
            kill(pid, SIGSTOP);
            std::this_thread::sleep_for(length);
            kill(pid, SIGCONT);
        });
}

void MeasureOpen()
{
    std::error_code error;
    const std::string soundFont =
        std::filesystem::canonical(WFluidSynthDevice::DefaultSoundFonts().front(), error);
    // Out of the page cache first, as after a reboot.
    const int fd = open(soundFont.c_str(), O_RDONLY);
    if (fd >= 0)
    {
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
    }
    const std::string figure =
        Format("OpenMidi with %s (%.0f MB), output included",
               std::filesystem::path(soundFont).filename().c_str(),
               error ? 0.0 : double(std::filesystem::file_size(soundFont, error)) / 1e6);
    // Its share of the 250 ms from the program's start to its window.
    const char* pszGoal = "cold and warm median each <= 100 ms";
    std::vector<double> times; // the first cold, the others warm
    for (int i = 0; i < 11; ++i)
    {
        const Clock::time_point start = Clock::now();
        if (!OpenMidi())
            return AddRow(figure, pszGoal,
                          Format("failed at the %s open", i ? "warm" : "cold") + Verdict(false));
        times.push_back(Ms(Clock::now() - start));
        CloseMidi();
    }
    const double dCold = times.front();
    const Stats s = Summarise({times.begin() + 1, times.end()});
    AddRow(figure, pszGoal,
           Format("warm median %.0f ms (largest %.0f), cold %.0f ms", s.dMedian, s.dMax, dCold) +
               Verdict(dCold <= 100 && s.dMedian <= 100));
}

// A 440 Hz sine through pacat at 20 ms latency into the control sink, while the program holds
// its tuning note at its own sink: the gaps of both in the same 10 s.
void MeasureGaps(const WSinkRecording& recording, const std::string& folder)
{
    const std::string sineFile = folder + "/sine.raw";
    {
        std::vector<std::int16_t> sine(std::size_t(RATE) * 13);
        for (std::size_t i = 0; i < sine.size(); ++i)
            sine[i] = std::int16_t(8000 * std::sin(2 * M_PI * 440 * double(i) / RATE));
        std::ofstream(sineFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(sine.data()), std::streamsize(sine.size() * 2));
    }
    WSinkRecording control(CONTROL_SINK);
    control.WaitFor(std::chrono::milliseconds(1));
    const pid_t pacat = fork();
    if (pacat == 0)
    {
        execlp("pacat", "pacat", "-d", CONTROL_SINK, "--latency-msec=20", "--raw", "--format=s16le",
               "--channels=1", "--rate=44100", sineFile.c_str(), nullptr);
        _exit(127);
    }
    wxMilliSleep(500);

    PlayTuningNote(49);
    const Clock::time_point start = Clock::now();
    wxMilliSleep(10000);
    const Clock::time_point end = Clock::now();
    AllNotesOff();
    kill(pacat, SIGTERM);
    waitpid(pacat, nullptr, 0);

    // From 0.3 s on, past the note's attack and the stream's start. A recording that never got
    // to the end, or a control that never sounded, measured nothing.
    std::string failure;
    const auto count = [&](const WSinkRecording& r, const char* pszWhat)
    {
        if (!WaitUntil([&] { return r.Frames() > r.IndexAt(end); }, std::chrono::seconds(5)))
            failure += Format("; the %s's recording stopped", pszWhat);
        const std::vector<std::int16_t> samples = r.Samples();
        const std::size_t iFrom = r.IndexAt(start + std::chrono::milliseconds(300));
        if (!Sounds(samples, iFrom, r.IndexAt(end)))
            failure += Format("; the %s was never heard", pszWhat);
        return CountGaps(samples, iFrom, r.IndexAt(end));
    };
    const int nControlGaps = count(control, "pacat sine");
    const int nGaps = count(recording, "note");
    AddRow("gaps >= 1 ms in a 10 s held note at the sink",
           Format("<= the pacat sine's (%d)", nControlGaps),
           Format("%d", nGaps) + failure + Verdict(failure.empty() && nGaps <= nControlGaps));
}

// Notes 1.5 s apart, as a user presses them; with bLoad under one busy process per core. The
// lateness must not build up from the first ten notes to the last ten.
void MeasureLatencyActive(const WSinkRecording& recording, int nTrials, bool bLoad)
{
    std::optional<WCpuLoad> load;
    if (bLoad)
        load.emplace();
    PlayNote(40, false); // wakes the output
    std::vector<double> latencies;
    for (int i = 0; i < nTrials; ++i)
    {
        // The previous note and its reverb have died away; the output stays awake.
        wxMilliSleep(700);
        latencies.push_back(PlayAndTime(recording, 40));
    }
    load.reset();
    int nMissed = 0;
    std::string measured = Heard(latencies, nMissed);
    const std::size_t nTen = std::min<std::size_t>(10, latencies.size());
    const double dMedian = MedianHeard(latencies.begin(), latencies.end());
    const double dFirst = MedianHeard(latencies.begin(), latencies.begin() + std::ptrdiff_t(nTen));
    const double dLast = MedianHeard(latencies.end() - std::ptrdiff_t(nTen), latencies.end());
    const double dGoal = bLoad ? 60 : 30;
    bool bMet = nMissed == 0 && dMedian >= 0 && dMedian <= dGoal;
    if (bLoad)
    {
        measured += Format("; first ten %.1f ms, last ten %.1f", dFirst, dLast);
        bMet = bMet && dLast - dFirst <= 20;
    }
    AddRow(Format("press to first audible sample, %d notes 1.5 s apart, %s", nTrials,
                  bLoad ? "under one busy process per core" : "on a quiet machine"),
           bLoad ? "median <= 60 ms; last ten's median <= first ten's + 20 ms" : "median <= 30 ms",
           measured + Verdict(bMet));
}

void MeasureLatencyAfterRest(const WSinkRecording& recording, int nTrials)
{
    std::vector<double> latencies;
    for (int i = 0; i < nTrials; ++i)
    {
        if (!WaitForRest())
            return AddRow("press to first audible sample, first note after rest", "<= 150 ms",
                          "the output never rested **goal missed**");
        wxMilliSleep(500);
        latencies.push_back(PlayAndTime(recording, 40));
    }
    int nMissed = 0;
    const std::string measured = Heard(latencies, nMissed);
    const bool bMet = nMissed == 0 && *std::max_element(latencies.begin(), latencies.end()) <= 150;
    AddRow("press to first audible sample, first note after rest", "<= 150 ms",
           measured + Verdict(bMet));
}

// From rest, as a user starts a phrase after reading the screen.
void MeasureSpacing(const WSinkRecording& recording, int nNotes)
{
    WaitForRest();
    std::vector<Clock::time_point> calls;
    for (int i = 0; i < nNotes; ++i)
    {
        calls.push_back(Clock::now());
        PlayNote(std::int8_t(40 + i % 12), false);
    }
    WaitUntil([&] { return recording.Frames() > recording.IndexAt(Clock::now()); },
              std::chrono::seconds(5));
    const std::vector<std::int16_t> samples = recording.Samples();
    std::vector<std::size_t> onsets;
    for (const Clock::time_point call : calls)
    {
        const std::size_t iCall = recording.IndexAt(call);
        // The previous note was let go 100 ms before the call.
        const std::size_t iFrom = iCall > RATE * 3 / 100 ? iCall - RATE * 3 / 100 : 0;
        onsets.push_back(Onset(samples, iFrom, RATE / 2));
    }
    double dWorst = 0, dFirst = 0;
    const int nHeard = int(
        std::count_if(onsets.begin(), onsets.end(), [](std::size_t iOnset) { return iOnset > 0; }));
    for (std::size_t i = 1; i < onsets.size(); ++i)
    {
        if (!onsets[i] || !onsets[i - 1])
            continue;
        const double dDeviation = 1000.0 * double(onsets[i] - onsets[i - 1]) / RATE - 800;
        if (i == 1)
            dFirst = dDeviation;
        if (std::fabs(dDeviation) > std::fabs(dWorst))
            dWorst = dDeviation;
    }
    AddRow(Format("onset spacing of a %d-note sequence at the sink, from rest", nNotes),
           "every gap within 10 ms of 800 ms",
           Format("%d of %d heard, worst %+.1f ms (first gap %+.1f ms)", nHeard, nNotes, dWorst,
                  dFirst) +
               Verdict(nHeard == nNotes && std::fabs(dWorst) <= 10));
}

// The note onsets in [iFrom, iTo): a rise above what sounded in the 20 ms before, at least 50 ms
// after the one before.
int CountOnsets(const std::vector<std::int16_t>& s, std::size_t iFrom, std::size_t iTo)
{
    int nOnsets = 0;
    iTo = std::min(iTo, s.size());
    for (std::size_t i = iFrom; i < iTo;)
    {
        const std::size_t iOnset = Onset(s, i, iTo - i);
        if (!iOnset)
            break;
        ++nOnsets;
        i = iOnset + RATE / 20;
    }
    return nOnsets;
}

// A phrase as the playing dialog plays it, from a worker of its own while the server stalls:
// the lateness of each note pressed a second or more after the stall.
void MeasureShortStall(const WSinkRecording& recording, const WPulseServer& server)
{
    constexpr auto STALL = std::chrono::milliseconds(300);
    const Clock::time_point stallAt = Clock::now() + std::chrono::milliseconds(2900);
    std::vector<Clock::time_point> presses;
    {
        const WAside stopper = StallServer(server, stallAt, STALL);
        for (int i = 0; i < 12; ++i)
        {
            presses.push_back(Clock::now());
            PlayNote(std::int8_t(40 + i % 12), false);
        }
    }
    const std::vector<std::int16_t> samples = SamplesPast(recording, presses.back());
    std::vector<double> latencies;
    for (const Clock::time_point press : presses)
        if (press >= stallAt + STALL + std::chrono::seconds(1))
            latencies.push_back(Lateness(recording, samples, press));
    int nMissed = 0;
    const std::string measured = Heard(latencies, nMissed);
    AddRow("a 300 ms stall of the server in mid-phrase: the notes pressed 1 s or more after it",
           "each heard within 60 ms of its press",
           measured + Verdict(!latencies.empty() && nMissed == 0 &&
                              *std::max_element(latencies.begin(), latencies.end()) <= 60));
}

// The server stops for 5 s in mid-phrase; once it goes on, the phrase is stopped, all notes
// are let go, and half a second later a new note is pressed. Nothing played before the stall's
// end may be heard after all notes off.
void MeasureLongStall(const WSinkRecording& recording, const WPulseServer& server)
{
    constexpr auto STALL = std::chrono::seconds(5);
    const Clock::time_point stallAt = Clock::now() + std::chrono::milliseconds(1200);
    {
        const WAside stopper = StallServer(server, stallAt, STALL);
        for (int i = 0; Clock::now() < stallAt + STALL; ++i)
            PlayNote(std::int8_t(40 + i % 12), false);
    }
    const Clock::time_point allOff = Clock::now();
    AllNotesOff();
    wxMilliSleep(500);
    const Clock::time_point press = Clock::now();
    PlayNote(45, false);
    const std::vector<std::int16_t> samples = SamplesPast(recording, press);
    const double dMs = Lateness(recording, samples, press);
    // Up to the new note's onset, or as long as it could be.
    const std::size_t iEnd =
        recording.IndexAt(press + std::chrono::milliseconds(dMs >= 0 ? int(dMs) - 1 : 150));
    const int nStale = CountOnsets(samples, recording.IndexAt(allOff), iEnd);
    AddRow("a 5 s stall of the server in mid-phrase, then all notes off and a new note 0.5 s "
           "later",
           "no note heard between them; the new note within 150 ms",
           Format("%d notes heard between them; the new note %s", nStale,
                  dMs < 0 ? "not heard" : Format("heard %.1f ms after its press", dMs).c_str()) +
               Verdict(nStale == 0 && dMs >= 0 && dMs <= 150));
}

// The tuning note held while the server is killed and started again: it must come back by
// itself.
void MeasureHeldNoteRestart(WPulseServer& server)
{
    PlayTuningNote(49);
    wxMilliSleep(500);
    server.Kill();
    wxMilliSleep(1000);
    if (!server.Start())
        return AddRow("a held tuning note across a restart of the sound server",
                      "sounds again within 2 s of the server being back",
                      "the server did not start again **goal missed**");
    const Clock::time_point back = Clock::now();
    WSinkRecording recording(SINK);
    const bool bHeard = recording.Hears(double(AUDIBLE) / 32768, std::chrono::seconds(5));
    const double dMs = Ms(Clock::now() - back);
    AllNotesOff();
    AddRow("a held tuning note across a restart of the sound server",
           "sounds again within 2 s of the server being back",
           (bHeard ? Format("heard %.0f ms after the server was back", dMs)
                   : std::string("not heard in 5 s")) +
               Verdict(bHeard && dMs <= 2000));
}

// Notes while the server is away are dropped at once; the first after it is back sounds.
void MeasureRestart(WPulseServer& server)
{
    server.Kill();
    const Clock::time_point dropped = Clock::now();
    PlayNote(40, false);
    const double dDroppedMs = Ms(Clock::now() - dropped);
    if (!server.Start())
        return AddRow("first note after a restart of the sound server", "<= 2 s after it is back",
                      "the server did not start again" + Verdict(false));
    // Back: it accepts clients and its sink plays.
    const Clock::time_point back = Clock::now();
    WSinkRecording recording(SINK);
    recording.WaitFor(std::chrono::milliseconds(1));
    const double dPressMs = Ms(Clock::now() - back);
    const double dMs = PlayAndTime(recording, 40);
    AddRow("first note after a restart of the sound server", "<= 2 s after it is back",
           dMs < 0 ? std::string("0 of 1 heard **goal missed**")
                   : Format("heard %.0f ms after the server was back (pressed at %.0f ms); a "
                            "note while it was away returned %.0f ms after its 800, silent",
                            dPressMs + dMs, dPressMs, dDroppedMs - 800) +
                         Verdict(dPressMs + dMs <= 2000));
}

// The CPU time of a process in clock ticks, from /proc.
long CpuTicks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    std::size_t i = text.rfind(')');
    long nUser = 0, nSystem = 0;
    if (i != std::string::npos &&
        std::sscanf(text.c_str() + i + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld",
                    &nUser, &nSystem) == 2)
        return nUser + nSystem;
    return -1;
}

double PercentOfACore(long nTicks, double dSeconds)
{
    return 100.0 * double(nTicks) / double(sysconf(_SC_CLK_TCK)) / dSeconds;
}

// The program with its window open, 15 s after its start, at a server of its own with nobody
// else there.
void MeasureCpuAtRest(const std::string& program, const std::string& home)
{
    const char* pszFigure = "CPU of program + sound server, window open, 15 s at rest, over 10 s";
    const char* pszGoal = "<= 1% of one core together";
    WPulseServer server({.sinks = {SINK}, .bListen = false});
    if (!server.IsUp())
        return AddRow(pszFigure, pszGoal,
                      "not measured: pulseaudio could not be started" + Verdict(false));
    constexpr double SECONDS = 10;
    const long nServerBefore = CpuTicks(server.Pid());
    wxMilliSleep(unsigned(SECONDS * 1000));
    const double dServerAlone = PercentOfACore(CpuTicks(server.Pid()) - nServerBefore, SECONDS);

    const pid_t pid = fork();
    if (pid == 0)
    {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        execl(program.c_str(), program.c_str(), nullptr);
        _exit(127);
    }
    wxMilliSleep(5000);
    const long nProgram = CpuTicks(pid), nServer = CpuTicks(server.Pid());
    wxMilliSleep(unsigned(SECONDS * 1000));
    const long nProgramAfter = CpuTicks(pid), nServerAfter = CpuTicks(server.Pid());
    const double dProgram = PercentOfACore(nProgramAfter - nProgram, SECONDS);
    const double dServer = PercentOfACore(nServerAfter - nServer, SECONDS);
    // Either gone before the end (a crash, a failed start) counts nothing: no measure.
    const bool bRunning = waitpid(pid, nullptr, WNOHANG) == 0 && nProgram >= 0 &&
                          nProgramAfter >= 0 && nServer >= 0 && nServerAfter >= 0;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    AddRow(pszFigure, pszGoal,
           bRunning ? Format("%.1f%% (program %.1f%%, server %.1f%%; the server alone before: "
                             "%.1f%%)",
                             dProgram + dServer, dProgram, dServer, dServerAlone) +
                          Verdict(dProgram + dServer <= 1)
                    : "the program or the server did not run" + Verdict(false));
}

// The graph's cycles PipeWire runs in the next seconds, and the quantum (in microseconds) of
// most of them, from its profiler.
std::pair<int, long> GraphCycles(const WPipeWireServer& server, int nSeconds)
{
    std::vector<long> cycles = server.CycleLengths(std::chrono::seconds(nSeconds));
    const int nCycles = int(cycles.size());
    std::erase(cycles, 0);
    std::sort(cycles.begin(), cycles.end());
    return {nCycles, cycles.empty() ? 0 : cycles[cycles.size() / 2]};
}

// The same output at a PipeWire of the bench's own (with its session manager and its
// PulseAudio interface, on a D-Bus session of its own): at rest the graph must stop, not run
// at the small quantum the stream asks for while it sounds.
void MeasurePipeWire()
{
    const char* pszFigure = "PipeWire 0.3: the graph, 2 s after the output rested, over 5 s";
    const WPipeWireServer server(SINK);
    if (!server.IsUp())
        return AddRow(pszFigure, "stopped", "PipeWire did not start" + Verdict(false));
    if (!OpenMidi())
        return AddRow(pszFigure, "stopped", "not measured: OpenMidi failed" + Verdict(false));
    PlayTuningNote(49);
    wxMilliSleep(500);
    const auto [nSounding, nQuantum] = GraphCycles(server, 3);
    AllNotesOff();
    const bool bRested = WaitForRest();
    wxMilliSleep(2000);
    const int nAtRest = GraphCycles(server, 5).first;
    CloseMidi();
    // No cycle while a note sounded: the profiler saw nothing, and no cycle at rest tells
    // nothing either.
    AddRow(pszFigure, "stopped",
           Format("%d cycles (while a note sounded: %d cycles of %ld us in 3 s)", nAtRest,
                  nSounding, nQuantum) +
               (bRested ? "" : "; the output never rested") +
               Verdict(nSounding > 0 && bRested && nAtRest == 0));
}

// The held tuning note at a PipeWire whose graph runs at a large quantum, as a desktop may force
// it to save power: every request of the server is 8192 frames (at 44.1 kHz 65,536 bytes, more
// than libpulse hands out at once). The note must sound throughout, from one stream.
void MeasurePipeWireQuantum(int nRate)
{
    constexpr int QUANTUM = 8192;
    constexpr int SECONDS = 30;
    const std::string figure =
        Format("PipeWire 0.3, graph forced to quantum %d at %g kHz: a tuning note held %d s at "
               "the sink",
               QUANTUM, nRate / 1000.0, SECONDS);
    const char* pszGoal = "no gap >= 1 ms, one stream throughout";
    WPipeWireServer server(SINK);
    if (!server.IsUp())
        return AddRow(figure, pszGoal, "PipeWire did not start" + Verdict(false));
    if (!server.ForceClock(nRate, QUANTUM))
        return AddRow(figure, pszGoal,
                      "not measured: the graph did not take the clock" + Verdict(false));
    WSinkRecording recording(SINK);
    recording.WaitFor(std::chrono::milliseconds(1));
    if (!OpenMidi())
        return AddRow(figure, pszGoal, "not measured: OpenMidi failed" + Verdict(false));
    const Clock::time_point call = Clock::now();
    PlayTuningNote(49);
    // The program's stream every second: another index is another stream.
    std::set<std::uint32_t> indexes;
    int nAbsent = 0;
    for (int i = 1; i <= SECONDS; ++i)
    {
        std::this_thread::sleep_until(call + std::chrono::seconds(i));
        bool bThere = false;
        for (const WPulseServer::Stream& stream : WPulseServer::Streams())
        {
            if (stream.applicationName != "Phrasello")
                continue;
            indexes.insert(stream.index);
            bThere = true;
        }
        nAbsent += !bThere;
    }
    const Clock::time_point end = Clock::now();
    AllNotesOff();
    const bool bRecorded = WaitUntil([&] { return recording.Frames() > recording.IndexAt(end); },
                                     std::chrono::seconds(5));
    CloseMidi();
    // From 1 s on, past the note's attack and the stream's first requests, a few quanta long.
    std::size_t nLongest = 0;
    const int nGaps =
        CountGaps(recording.Samples(), recording.IndexAt(call + std::chrono::seconds(1)),
                  recording.IndexAt(end), &nLongest);
    std::string seen;
    for (const std::uint32_t nIndex : indexes)
        seen += Format("%s#%u", seen.empty() ? "" : ", ", nIndex);
    AddRow(figure, pszGoal,
           Format("%d gap%s (longest %.0f ms); stream%s seen: %s, none in %d of %d looks", nGaps,
                  nGaps == 1 ? "" : "s", 1000.0 * double(nLongest) / RATE,
                  indexes.size() == 1 ? "" : "s", seen.empty() ? "none" : seen.c_str(), nAbsent,
                  SECONDS) +
               (bRecorded ? "" : "; the recording stopped") +
               Verdict(bRecorded && nGaps == 0 && indexes.size() == 1 && nAbsent == 0));
}

// The FIFO device takes no data from construction until End, or for at most length, whatever
// the program does meanwhile: a thread of its own ends the stall.
class WDeviceStall
{
public:
    WDeviceStall(WFifoSink& fifo, std::chrono::milliseconds length)
        : m_fifo(fifo), m_end(Clock::now() + length)
    {
        fifo.Pause();
        m_thread = std::thread(
            [this]
            {
                std::unique_lock lock(m_mutex);
                m_ended.wait_until(lock, m_end, [this] { return m_bEnd; });
                m_fifo.Resume();
            });
    }
    ~WDeviceStall()
    {
        End();
        m_thread.join();
    }
    WDeviceStall(const WDeviceStall&) = delete;
    WDeviceStall& operator=(const WDeviceStall&) = delete;

    Clock::time_point EndsBy() const { return m_end; }
    void End()
    {
        {
            std::lock_guard lock(m_mutex);
            m_bEnd = true;
        }
        m_ended.notify_one();
    }

private:
    WFifoSink& m_fifo;
    const Clock::time_point m_end;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_bEnd = false;
};

// Waits until nothing louder than dLevel has been read for half a second; false when the FIFO
// is not quiet after 5 s.
bool WaitForQuiet(WFifoSink& fifo, double dLevel)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    do
    {
        fifo.Mark();
        if (!fifo.Hears(dLevel, std::chrono::milliseconds(500)))
            return true;
    } while (Clock::now() < deadline);
    return false;
}

// The synthesiser on an ALSA device that stops taking data for 10 s, as a sound card that hangs
// or a sound server stopped behind ALSA's pulse plugin does: the notes pressed meanwhile must
// not hold up the caller past their 800 ms, a note after it must sound, and closing must not
// wait for the device.
void MeasureStalledAlsa()
{
    constexpr auto STALL = std::chrono::seconds(10);
    constexpr auto NOTE = std::chrono::milliseconds(800); // PlayNote's own length
    // -40 dBFS: far above a note's tail a second later, far below its attack.
    constexpr double HEARD = 0.01;
    const std::string holdUp = "ALSA device taking no data for 10 s, notes pressed through it: "
                               "the longest time a note press holds up the caller";
    const char* pszHoldUpGoal = "<= 150 ms";
    const std::string after = "ALSA device taking data again after that: a new note heard at "
                              "the device";
    const char* pszAfterGoal = "within 1 s of its press";
    const std::string closing = "the time the device takes to close (CloseMidi) while the ALSA "
                                "device takes no data";
    const char* pszClosingGoal = "<= 1 s";
    const auto notMeasured = [&](const std::string& why)
    {
        for (const auto& [figure, pszGoal] :
             {std::pair(holdUp, pszHoldUpGoal), std::pair(after, pszAfterGoal),
              std::pair(closing, pszClosingGoal)})
            AddRow(figure, pszGoal, "not measured: " + why + Verdict(false));
    };

    WFifoSink fifo;
    if (!fifo.IsOpen())
        return notMeasured("the FIFO could not be made");
    const WMidiDeviceOpener previous = SetMidiDeviceOpener(
        [device = fifo.DeviceName()]
        {
            return WFluidSynthDevice::Open(
                {.outputs = {WFluidSynthDevice::Output::Alsa}, .alsaDevice = device});
        });
    if (!OpenMidi())
    {
        SetMidiDeviceOpener(previous);
        return notMeasured("OpenMidi failed");
    }
    PlayNote(40, false); // also wakes the output
    if (!fifo.Hears(HEARD, std::chrono::seconds(2)))
    {
        CloseMidi();
        SetMidiDeviceOpener(previous);
        return notMeasured("no note heard at the device before the stall");
    }

    double dHoldUp = 0;
    int nPresses = 0;
    {
        const WDeviceStall stall(fifo, STALL);
        for (int i = 0; Clock::now() + NOTE < stall.EndsBy(); ++i, ++nPresses)
        {
            const Clock::time_point press = Clock::now();
            PlayNote(std::int8_t(40 + i % 12), false);
            dHoldUp = std::max(dHoldUp, Ms(Clock::now() - press - NOTE));
        }
    }
    AddRow(
        holdUp, pszHoldUpGoal,
        Format("%d notes pressed; the longest returned %.0f ms after its 800", nPresses, dHoldUp) +
            Verdict(dHoldUp <= 150));

    // What was pressed during the stall has sounded, or been dropped, first.
    const bool bQuiet = WaitForQuiet(fifo, HEARD);
    fifo.Mark();
    const Clock::time_point press = Clock::now();
    bool bHeard = false;
    double dMs = 0;
    {
        const WAside player([] { PlayNote(45, false); });
        bHeard = bQuiet && fifo.Hears(HEARD, std::chrono::seconds(5));
        dMs = Ms(Clock::now() - press);
    }
    AddRow(after, pszAfterGoal,
           (!bQuiet  ? std::string("not measured: the device did not fall quiet")
            : bHeard ? Format("heard %.0f ms after its press", dMs)
                     : std::string("not heard in 5 s")) +
               Verdict(bHeard && dMs <= 1000));

    PlayNote(40, false); // the output awake and writing
    double dCloseMs = 0;
    {
        WDeviceStall stall(fifo, STALL);
        // Until the writer has filled what the device and the pipe hold, and waits.
        wxMilliSleep(200);
        const Clock::time_point closeCall = Clock::now();
        CloseMidi();
        dCloseMs = Ms(Clock::now() - closeCall);
        // The program's writer, if it is still there, can leave.
        stall.End();
    }
    SetMidiDeviceOpener(previous);
    AddRow(closing, pszClosingGoal, Format("%.0f ms", dCloseMs) + Verdict(dCloseMs <= 1000));
}

// Everything but the CPU time, at a server with the program's sink and the control's.
void MeasureAtPulseAudio(const std::string& folder, int nTrials, const std::string& dump)
{
    WPulseServer server({.sinks = {SINK, CONTROL_SINK}});
    if (!server.IsUp())
        return AddRow("the rows at PulseAudio", "measured",
                      "not measured: pulseaudio could not be started" + Verdict(false));
    MeasureOpen();
    WSinkRecording recording(SINK);
    recording.WaitFor(std::chrono::milliseconds(1));
    if (!OpenMidi())
        return AddRow("the rows at PulseAudio", "measured",
                      "not measured: OpenMidi failed" + Verdict(false));
    MeasureGaps(recording, folder);
    MeasureLatencyActive(recording, nTrials, false);
    MeasureLatencyActive(recording, nTrials, true);
    MeasureLatencyAfterRest(recording, 5);
    MeasureSpacing(recording, 20);
    MeasureShortStall(recording, server);
    MeasureLongStall(recording, server);
    if (!dump.empty())
    {
        // For listening: raw s16le, mono, 44100 Hz.
        const std::vector<std::int16_t> samples = recording.Samples();
        std::ofstream(dump, std::ios::binary)
            .write(reinterpret_cast<const char*>(samples.data()),
                   std::streamsize(samples.size() * 2));
    }
    MeasureRestart(server);
    MeasureHeldNoteRestart(server);
    CloseMidi();
}

// The oboe's note as a plain synthesiser plays it, offline: the pitch of its samples, with no
// correction of ours.
double PlainOboePitch(const std::string& soundFont, int nNote, double dNearHz)
{
    fluid_settings_t* pSettings = new_fluid_settings();
    fluid_settings_setnum(pSettings, "synth.sample-rate", RATE);
    fluid_synth_t* pSynth = new_fluid_synth(pSettings);
    double dHz = 0;
    if (fluid_synth_sfload(pSynth, soundFont.c_str(), 1) != FLUID_FAILED)
    {
        fluid_synth_program_change(pSynth, 0, PROGRAM_OBOE);
        fluid_synth_noteon(pSynth, 0, nNote, 64);
        std::vector<float> left(std::size_t(RATE) * 7 / 2), right(left.size());
        fluid_synth_write_float(pSynth, int(left.size()), left.data(), 0, 1, right.data(), 0, 1);
        for (std::size_t i = 0; i < left.size(); ++i)
            left[i] += right[i];
        dHz = MeanPitch(left.data() + RATE, left.size() - RATE, RATE, dNearHz);
    }
    delete_fluid_synth(pSynth);
    delete_fluid_settings(pSettings);
    return dHz;
}

// The held tuning note as a user hears it, with the smallest and the largest GM SoundFont
// Debian has: its mean pitch at the sink of a server of its own from 1 s to 3.5 s after
// PlayTuningNote (past the oboe's attack), beside the pitch of the oboe's samples.
void MeasureTuningNotePitch()
{
    WPulseServer server({.sinks = {SINK}});
    if (!server.IsUp())
        return AddRow("tuning note at the sink", "within 1 cent, no gap",
                      "not measured: pulseaudio could not be started" + Verdict(false));
    struct Note
    {
        std::int8_t nKey;
        int nNote; // its MIDI note
        const char* pszName;
        double dHz;
    };
    const Note notes[] = {{49, 69, "A4", 440.0}, {50, 70, "B flat 4", 466.1638}};
    for (const std::string soundFont :
         {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2"})
    {
        const std::string name = std::filesystem::path(soundFont).filename();
        const WMidiDeviceOpener previous = SetMidiDeviceOpener(
            [soundFont] { return WFluidSynthDevice::Open({.soundFonts = {soundFont}}); });
        WSinkRecording recording(SINK);
        recording.WaitFor(std::chrono::milliseconds(1));
        const bool bOpen = OpenMidi();
        for (const Note& note : notes)
        {
            const std::string figure = Format("tuning note %s with %s at the sink, 1-3.5 s into it",
                                              note.pszName, name.c_str());
            const std::string goal = Format("%.2f Hz, within 1 cent, no gap", note.dHz);
            if (!bOpen)
            {
                AddRow(figure, goal, "not measured: OpenMidi failed" + Verdict(false));
                continue;
            }
            // As the Tuning dialog plays them: A4 first, then B flat 4 as the user picks it.
            const Clock::time_point call = Clock::now();
            PlayTuningNote(note.nKey);
            wxMilliSleep(3600);
            const Clock::time_point end = call + std::chrono::milliseconds(3500);
            WaitUntil([&] { return recording.Frames() > recording.IndexAt(end); },
                      std::chrono::seconds(5));
            const std::vector<std::int16_t> samples = recording.Samples();
            const std::size_t iFrom = recording.IndexAt(call + std::chrono::seconds(1));
            const std::size_t iTo = std::min(samples.size(), recording.IndexAt(end));
            std::vector<float> held;
            for (std::size_t i = iFrom; i < iTo; ++i)
                held.push_back(float(samples[i]) / 32768);
            const double dHz = MeanPitch(held.data(), held.size(), RATE, note.dHz);
            // A gap the sink filled with silence would hold the note's phase back.
            const int nGaps = CountGaps(samples, iFrom, iTo);
            const double dPlain = PlainOboePitch(soundFont, note.nNote, note.dHz);
            const auto cents = [&](double dPitch) { return 1200 * std::log2(dPitch / note.dHz); };
            AddRow(figure, goal,
                   dHz > 0 ? Format("%.3f Hz (%+.2f cents, %d gap%s); the oboe's samples: %.3f "
                                    "Hz (%+.2f cents)",
                                    dHz, cents(dHz), nGaps, nGaps == 1 ? "" : "s", dPlain,
                                    cents(dPlain)) +
                                 Verdict(std::fabs(cents(dHz)) <= 1 && nGaps == 0)
                           : std::string("no tone heard **goal missed**"));
        }
        if (bOpen)
        {
            AllNotesOff();
            CloseMidi();
        }
        SetMidiDeviceOpener(previous);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string program, dump;
    int nTrials = 40;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp(argv[i], "--program") == 0)
            program = argv[i + 1];
        else if (std::strcmp(argv[i], "--dump") == 0)
            dump = argv[i + 1];
        else if (std::strcmp(argv[i], "--notes") == 0)
            nTrials = std::atoi(argv[i + 1]);
    }
    std::printf("Load average at the start: %.1f on %u cores\n", Load(),
                std::thread::hardware_concurrency());

    char szFolder[] = "/tmp/phrasello-bench-XXXXXX";
    if (!mkdtemp(szFolder))
        return 1;
    const std::string folder = szFolder;
    MeasureAtPulseAudio(folder, nTrials, dump);
    if (!program.empty())
        MeasureCpuAtRest(program, folder);
    MeasurePipeWire();
    MeasurePipeWireQuantum(44100);
    MeasurePipeWireQuantum(48000);
    MeasureStalledAlsa();
    MeasureTuningNotePitch();
    std::filesystem::remove_all(folder);

    std::printf("\n| figure | goal | measured | load |\n|---|---|---|---|\n");
    for (const Row& row : g_rows)
        std::printf("| %s | %s | %s | %.1f |\n", row.figure.c_str(), row.goal.c_str(),
                    row.measured.c_str(), row.dLoad);
    return 0;
}
