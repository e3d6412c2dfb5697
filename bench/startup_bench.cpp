// Start-up cost of the program: the time from the process's start to the main window's first
// paint with its panel, and the memory it holds then. bench/run-startup runs it on a display
// of its own with a sound server of its own.
//
//     startup_bench [--runs N] SOUNDFONT...
//
// For each SoundFont it starts itself N times as the program (the real start-up, with the
// built-in synthesiser on that SoundFont) and prints the time to the first paint (median,
// fastest, slowest, and the CPU time it took), where the time goes, and the peak resident and
// the private memory at the first paint.
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/log.h>

#include "app/app.h"
#include "app/frame.h"
#include "exercises/ravero_panel.h"
#include "midi/fluid_synth_device.h"

extern char** environ;

namespace
{

long long NowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Kilobytes of a "Name:   123 kB" line of a /proc file; the sum of all lines of that name.
long ProcKb(const char* pszFile, const std::string& strName)
{
    std::ifstream file(pszFile);
    long nTotal = 0;
    for (std::string line; std::getline(file, line);)
        if (line.rfind(strName + ":", 0) == 0)
            nTotal += std::stol(line.substr(strName.size() + 1));
    return nTotal;
}

// ---- The program, as the child ----

// Moments of one start, in ms since the process was created.
enum Moment
{
    MAIN,        // main() entered: the program and its libraries are loaded
    ON_INIT,     // the toolkit is up, OnInit begins
    SYNTH_START, // the synthesiser starts opening
    SYNTH_END,   // ... and is open
    WINDOW,      // OnInit is done: the main window is built and shown
    PAINT,       // the panel's first paint
    MOMENTS
};

std::string g_strSoundFont;
long long g_nStartNs = 0;
double g_adMoments[MOMENTS];
FILE* g_pResult = nullptr;

void Mark(Moment moment)
{
    g_adMoments[moment] = (NowNs() - g_nStartNs) / 1e6;
}

class BenchApp : public WApp
{
public:
    bool OnInit() override
    {
        Mark(ON_INIT);
        // A failure is told on the console; no message box waits for a user.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        SetMidiDeviceOpener(
            []() -> std::unique_ptr<WMidiDevice>
            {
                Mark(SYNTH_START);
                auto pDevice = WFluidSynthDevice::Open({.soundFonts = {g_strSoundFont}});
                Mark(SYNTH_END);
                return pDevice;
            });
        if (!WApp::OnInit())
            return false;
        Mark(WINDOW);
        auto* pFrame = dynamic_cast<WFrame*>(wxTopLevelWindows.GetFirst()->GetData());
        pFrame->GetPanel()->Bind(wxEVT_PAINT,
                                 [pFrame](wxPaintEvent& event) { OnFirstPaint(pFrame, event); });
        return true;
    }

private:
    static void OnFirstPaint(WFrame* pFrame, wxPaintEvent& event)
    {
        event.Skip(); // the panel paints as always
        static bool s_bDone = false;
        if (s_bDone)
            return;
        s_bDone = true;
        Mark(PAINT);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const double dCpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                              (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        const long nPeakKb = ProcKb("/proc/self/status", "VmHWM");
        const long nPrivateKb = ProcKb("/proc/self/smaps_rollup", "Private_Clean") +
                                ProcKb("/proc/self/smaps_rollup", "Private_Dirty");
        if (g_pResult)
        {
            fprintf(g_pResult, "%ld %ld %.1f", nPeakKb, nPrivateKb, dCpuMs);
            for (double dMs : g_adMoments)
                fprintf(g_pResult, " %.1f", dMs);
            fprintf(g_pResult, "\n");
            fclose(g_pResult);
        }
        // Then out the way a user leaves.
        pFrame->CallAfter(
            [pFrame]
            {
                wxCommandEvent exitEvent(wxEVT_MENU, wxID_EXIT);
                pFrame->HandleWindowEvent(exitEvent);
            });
    }
};

wxAppConsole* CreateBenchApp()
{
    wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "startup bench");
    return new BenchApp;
}

int RunChild(int argc, char** argv)
{
    g_nStartNs = std::stoll(getenv("PHRASELLO_BENCH_START_NS"));
    Mark(MAIN);
    g_strSoundFont = getenv("PHRASELLO_BENCH_SOUNDFONT");
    g_pResult = fdopen(3, "w");
    wxApp::SetInitializerFunction(CreateBenchApp);
    return wxEntry(argc, argv);
}

// ---- The driver ----

struct Run
{
    long nPeakKb;
    long nPrivateKb;
    double dCpuMs;
    double adMoments[MOMENTS];
};

bool RunOnce(const char* pszSelf, const std::string& strSoundFont, const std::string& strHome,
             Run& run)
{
    int aPipe[2];
    if (pipe(aPipe) != 0)
        return false;
    std::vector<std::string> environment;
    for (char** ppsz = environ; *ppsz; ++ppsz)
        environment.push_back(*ppsz);
    environment.push_back("PHRASELLO_BENCH_SOUNDFONT=" + strSoundFont);
    // Every run a first start: no stored settings.
    environment.push_back("XDG_CONFIG_HOME=" + strHome);
    std::vector<char*> envPointers;
    for (std::string& s : environment)
        envPointers.push_back(s.data());

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reports on its descriptor 3; the read end may be number 3 here.
    posix_spawn_file_actions_addclose(&actions, aPipe[0]);
    posix_spawn_file_actions_adddup2(&actions, aPipe[1], 3);
    std::string strChild = "--child";
    char* apszArgv[] = {const_cast<char*>(pszSelf), strChild.data(), nullptr};

    // Taken last, right before the process is created.
    std::string strStart = "PHRASELLO_BENCH_START_NS=" + std::to_string(NowNs());
    envPointers.push_back(strStart.data());
    envPointers.push_back(nullptr);
    pid_t pid = 0;
    const int nSpawn = posix_spawn(&pid, pszSelf, &actions, nullptr, apszArgv, envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    close(aPipe[1]);
    if (nSpawn != 0)
    {
        close(aPipe[0]);
        return false;
    }
    FILE* pResult = fdopen(aPipe[0], "r");
    bool bRead = fscanf(pResult, "%ld %ld %lf", &run.nPeakKb, &run.nPrivateKb, &run.dCpuMs) == 3;
    for (double& dMs : run.adMoments)
        bRead = bRead && fscanf(pResult, "%lf", &dMs) == 1;
    fclose(pResult);
    int nStatus = 0;
    waitpid(pid, &nStatus, 0);
    return bRead && WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
}

template <class F> double Median(std::vector<Run> runs, F value)
{
    std::sort(runs.begin(), runs.end(),
              [&](const Run& a, const Run& b) { return value(a) < value(b); });
    return value(runs[runs.size() / 2]);
}

int RunDriver(int argc, char** argv)
{
    int nRuns = 10;
    std::vector<std::string> soundFonts;
    for (int i = 1; i < argc; ++i)
    {
        const std::string strArg = argv[i];
        if (strArg == "--runs" && i + 1 < argc)
            nRuns = std::max(1, atoi(argv[++i]));
        else
            soundFonts.push_back(strArg);
    }
    if (soundFonts.empty())
    {
        fprintf(stderr, "usage: startup_bench [--runs N] SOUNDFONT...\n");
        return 2;
    }
    char szHome[] = "/tmp/phrasello-startup-bench-XXXXXX";
    if (!mkdtemp(szHome))
        return 1;

    int nResult = 0;
    for (const std::string& strSoundFont : soundFonts)
    {
        std::vector<Run> runs;
        for (int i = 0; i < nRuns; ++i)
        {
            const std::string strConfig = std::string(szHome) + "/run-" + std::to_string(i);
            Run run{};
            if (!RunOnce(argv[0], strSoundFont, strConfig, run))
            {
                fprintf(stderr, "%s: a run failed\n", strSoundFont.c_str());
                nResult = 1;
                break;
            }
            runs.push_back(run);
        }
        if (runs.empty())
            continue;
        auto moment = [](Moment m) { return [m](const Run& run) { return run.adMoments[m]; }; };
        auto span = [](Moment from, Moment to)
        { return [from, to](const Run& run) { return run.adMoments[to] - run.adMoments[from]; }; };
        const auto paint = moment(PAINT);
        const auto peak = [](const Run& run) { return run.nPeakKb / 1024.0; };
        const auto priv = [](const Run& run) { return run.nPrivateKb / 1024.0; };
        double dFastest = paint(runs.front()), dSlowest = dFastest, dPeakMax = 0, dPrivateMax = 0;
        for (const Run& run : runs)
        {
            dFastest = std::min(dFastest, paint(run));
            dSlowest = std::max(dSlowest, paint(run));
            dPeakMax = std::max(dPeakMax, peak(run));
            dPrivateMax = std::max(dPrivateMax, priv(run));
        }
        printf("%s, %zu runs\n", strSoundFont.substr(strSoundFont.rfind('/') + 1).c_str(),
               runs.size());
        printf("  start to first paint: median %.0f ms (fastest %.0f, slowest %.0f); CPU time "
               "%.0f ms\n",
               Median(runs, paint), dFastest, dSlowest,
               Median(runs, [](const Run& run) { return run.dCpuMs; }));
        printf("  medians: loading %.0f ms, toolkit %.0f ms, synthesiser %.0f ms, window %.0f ms, "
               "paint %.0f ms\n",
               Median(runs, moment(MAIN)), Median(runs, span(MAIN, ON_INIT)),
               Median(runs, span(SYNTH_START, SYNTH_END)),
               Median(runs, span(ON_INIT, WINDOW)) - Median(runs, span(SYNTH_START, SYNTH_END)),
               Median(runs, span(WINDOW, PAINT)));
        printf("  memory at first paint: peak resident %.1f MB (largest %.1f), private %.1f MB "
               "(largest %.1f)\n",
               Median(runs, peak), dPeakMax, Median(runs, priv), dPrivateMax);
    }
    std::filesystem::remove_all(szHome);
    return nResult;
}

} // namespace

WApp& wxGetApp()
{
    return *static_cast<WApp*>(wxApp::GetInstance());
}

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--child")
        return RunChild(argc, argv);
    return RunDriver(argc, argv);
}
