#include "support/pipewire_server.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

// PipeWire first; its clients once its socket is there.
constexpr const char* SESSION_SCRIPT =
    "pipewire & i=0; while [ ! -S \"$XDG_RUNTIME_DIR/pipewire-0\" ] && [ $i -lt 200 ]; do "
    "sleep 0.05; i=$((i + 1)); done; wireplumber & pipewire-pulse & wait";

// How long the session's processes may take to end on SIGTERM before they are killed.
constexpr int END_SECONDS = 5;

// What the session inherits of ours: not our D-Bus, display, sound server or PipeWire, nor a
// configuration folder that would bring the user's settings.
std::vector<std::string> SessionEnvironment(const std::string& folder)
{
    const auto inherited = [](const std::string& entry)
    {
        for (const char* pszPrefix :
             {"DBUS_SESSION_BUS_ADDRESS=", "DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=",
              "XDG_CONFIG_HOME=", "XDG_STATE_HOME=", "XDG_DATA_HOME=", "HOME=", "PIPEWIRE_",
              "WIREPLUMBER_", "PULSE_"})
            if (entry.rfind(pszPrefix, 0) == 0)
                return false;
        return true;
    };
    std::vector<std::string> environment;
    for (char** ppEntry = environ; *ppEntry; ++ppEntry)
        if (inherited(*ppEntry))
            environment.push_back(*ppEntry);
    // Its state files go into the folder, not into the user's home.
    environment.push_back("XDG_RUNTIME_DIR=" + folder);
    environment.push_back("HOME=" + folder);
    return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

long SecondsNow()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return long(now.tv_sec);
}

// The child that starts the session in a process group of its own and reaps every process of
// it, also those whose parents have died (the D-Bus daemon's, the script's): it ends once none
// is left. On SIGTERM (or SIGINT, SIGHUP: the caller's terminal), or when the process that
// started it is gone, it ends the session. Forked from a process that may have threads: nothing
// here allocates.
[[noreturn]] void RunReaper(pid_t parent, char* const* argv, char* const* envp)
{
    sigset_t signals, old;
    sigemptyset(&signals);
    for (const int nSignal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD})
        sigaddset(&signals, nSignal);
    sigprocmask(SIG_BLOCK, &signals, &old);
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &action, nullptr);
    sigaction(SIGPIPE, &action, nullptr);
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        _exit(1);

    const pid_t session = fork();
    if (session == 0)
    {
        setpgid(0, 0);
        sigprocmask(SIG_SETMASK, &old, nullptr);
        const int nNull = open("/dev/null", O_RDWR);
        dup2(nNull, STDIN_FILENO);
        dup2(nNull, STDOUT_FILENO);
        dup2(nNull, STDERR_FILENO);
        execvpe(argv[0], argv, envp);
        _exit(127);
    }
    if (session < 0)
        _exit(1);
    setpgid(session, session); // also here, so that a signal to the group never misses it

    long nKillAt = 0; // when ending: the time to stop waiting for SIGTERM to work
    for (;;)
    {
        pid_t pid;
        while ((pid = waitpid(-1, nullptr, WNOHANG)) > 0)
        {
        }
        if (pid < 0 && errno == ECHILD)
            _exit(0);
        const timespec tick = {0, 100'000'000};
        const int nSignal = sigtimedwait(&signals, nullptr, &tick);
        if (!nKillAt && ((nSignal > 0 && nSignal != SIGCHLD) || getppid() != parent))
        {
            kill(-session, SIGTERM);
            nKillAt = SecondsNow() + END_SECONDS;
        }
        else if (nKillAt && SecondsNow() >= nKillAt)
        {
            kill(-session, SIGKILL);
        }
    }
}

} // namespace

WPipeWireServer::WPipeWireServer(const std::string& sink) : m_sink(sink)
{
    char szFolder[] = "/tmp/phrasello-pipewire-XXXXXX";
    if (!mkdtemp(szFolder))
        return;
    m_folder = szFolder;
    std::vector<std::string> arguments = {"dbus-run-session", "--", "sh", "-c", SESSION_SCRIPT};
    std::vector<std::string> environment = SessionEnvironment(m_folder);
    const std::vector<char*> argv = Pointers(arguments), envp = Pointers(environment);
    const pid_t parent = getpid();
    m_reaper = fork();
    if (m_reaper == 0)
        RunReaper(parent, argv.data(), envp.data());
    if (m_reaper < 0)
        return;

    m_serverEnv.emplace("PULSE_SERVER", "unix:" + m_folder + "/pulse/native");
    m_runtimeEnv.emplace("PIPEWIRE_RUNTIME_DIR", m_folder);
    const auto ended = [this] { return waitpid(m_reaper, nullptr, WNOHANG) == m_reaper; };
    bool bEnded = false;
    const bool bAnswers = WaitUntil([&] { return (bEnded = ended()) || RunCommand("pactl info"); },
                                    std::chrono::seconds(10));
    if (bEnded)
        m_reaper = -1;
    if (!bAnswers || bEnded ||
        !RunCommand("pactl load-module module-null-sink sink_name=" + m_sink))
    {
        End();
        return;
    }
    // The sink can be chosen a moment after its module has loaded, and the session manager makes
    // it the default a moment after it is chosen.
    m_bUp = WaitUntil(
        [&]
        {
            std::string defaultSink;
            return RunCommand("pactl set-default-sink " + m_sink) &&
                   RunCommand("pactl get-default-sink", &defaultSink) &&
                   defaultSink == m_sink + "\n";
        },
        std::chrono::seconds(10));
    if (!m_bUp)
        End();
}

WPipeWireServer::~WPipeWireServer()
{
    End();
    m_runtimeEnv.reset();
    m_serverEnv.reset();
    std::error_code error;
    if (!m_folder.empty())
        std::filesystem::remove_all(m_folder, error);
}

void WPipeWireServer::End()
{
    m_bUp = false;
    if (m_reaper <= 0)
        return;
    kill(m_reaper, SIGTERM);
    // It gives the session END_SECONDS, then kills it.
    if (!WaitUntil([this] { return waitpid(m_reaper, nullptr, WNOHANG) == m_reaper; },
                   std::chrono::seconds(3 * END_SECONDS)))
    {
        kill(m_reaper, SIGKILL);
        waitpid(m_reaper, nullptr, 0);
    }
    m_reaper = -1;
}

bool WPipeWireServer::ForceClock(int nRate, int nQuantum)
{
    if (!m_bUp || nRate <= 0 || nQuantum <= 0 ||
        !RunCommand("pw-metadata -n settings 0 clock.force-rate " + std::to_string(nRate)) ||
        !RunCommand("pw-metadata -n settings 0 clock.force-quantum " + std::to_string(nQuantum)))
        return false;
    // The profiler gives each cycle's length in microseconds, as the quantum over the rate.
    const long nCycle = long(nQuantum) * 1'000'000 / nRate;
    const std::string silence =
        "timeout 2 pacat --raw --format=float32le --channels=2 --rate=" + std::to_string(nRate) +
        " /dev/zero";
    return WaitUntil(
        [&]
        {
            // The graph runs only while something plays.
            std::thread player([&] { RunCommand(silence); });
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const std::vector<long> cycles = CycleLengths(std::chrono::milliseconds(1500));
            player.join();
            return !cycles.empty() && std::labs(cycles.back() - nCycle) <= 2;
        },
        std::chrono::seconds(8));
}

std::vector<long> WPipeWireServer::CycleLengths(std::chrono::milliseconds duration) const
{
    // In a folder of its own: the profiler also writes plots and a page into the working folder.
    const std::string folder = m_folder + "/profiler";
    std::filesystem::create_directories(folder);
    std::filesystem::remove(folder + "/profiler.log");
    RunCommand("cd " + folder + " && timeout " +
               std::to_string(std::chrono::duration<double>(duration).count()) +
               " pw-profiler -o profiler.log");
    std::ifstream log(folder + "/profiler.log");
    std::vector<long> cycles;
    for (std::string line; std::getline(log, line);)
    {
        long nLength = 0;
        std::sscanf(line.c_str(), "%*d %*d %*d %ld", &nLength);
        cycles.push_back(nLength);
    }
    return cycles;
}
