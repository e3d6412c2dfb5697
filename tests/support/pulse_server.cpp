/*
 * Runs a private pulseaudio process and records from it through child processes started with fork
 * and exec. WPulseServer writes a startup script into a fresh temporary folder, points
 * PULSE_SERVER at the folder's socket and starts the server, waiting until that socket accepts.
 * When bListen is set it then owns a WSinkRecording of the first sink. WSinkRecording runs parec
 * into a pipe, and a reader thread appends the samples and each piece's arrival time under one
 * mutex, which the waiting and lookup methods share. Streams and RunCommand go through pactl, so
 * they reach whichever server PULSE_SERVER names.
 */
#include "support/pulse_server.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace
{

// Runs argv with stdin from /dev/null, stdout to nOut (or /dev/null) and stderr to /dev/null.
pid_t Spawn(const std::vector<std::string>& arguments, int nOut = -1)
{
    // The parent gets the child's pid, or -1 when fork fails; only the child goes past this
    // return.
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // A test that aborts leaves no server behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int nNull = open("/dev/null", O_RDWR);
    dup2(nNull, STDIN_FILENO);
    dup2(nOut >= 0 ? nOut : nNull, STDOUT_FILENO);
    dup2(nNull, STDERR_FILENO);
    // execvp needs a null-terminated array of non-const pointers; the strings last long enough
    // because exec replaces the process or _exit follows.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when exec failed; 127 is the shell's status for a command that cannot be run,
    // and _exit skips the atexit handlers and stdio buffers copied from the parent.
    _exit(127);
}

bool Accepts(const std::string& socketPath)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The address is zeroed and at most size-1 bytes are copied, so the path stays
    // null-terminated, cut short when too long.
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool bAccepts = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bAccepts;
}

bool Exited(pid_t pid)
{
    // With WNOHANG, waitpid returns 0 while the child runs and its pid once it has ended, reaping
    // it.
    return waitpid(pid, nullptr, WNOHANG) == pid;
}

// The value of `key = "value"` on a line of pactl's listing, if the line holds key.
bool ReadProperty(const std::string& line, const std::string& key, std::string& value)
{
    const std::size_t iKey = line.find(key + " = \"");
    if (iKey == std::string::npos)
        return false;
    // 4 skips ` = "`: for `media.role = "music"` the value starts after the opening quote and ends
    // before the line's last quote.
    const std::size_t iValue = iKey + key.size() + 4;
    value = line.substr(iValue, line.rfind('"') - iValue);
    return true;
}

} // namespace

WPulseServer::WPulseServer(Options options) : m_options(std::move(options))
{
    char szFolder[] = "/tmp/phrasello-pulse-XXXXXX";
    // On failure m_folder stays empty, so Start returns false and IsUp stays false.
    if (!mkdtemp(szFolder))
        return;
    m_folder = szFolder;
    std::ofstream script(m_folder + "/server.pa");
    script << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << m_folder
           << "/native\n";
    for (const std::string& sink : m_options.sinks)
        script << "load-module module-null-sink sink_name=" << sink << "\n";
    // The first sink becomes the default, the same one Start records when bListen is set.
    script << "set-default-sink " << m_options.sinks.front() << "\n";
    script.close();

    // Set before the start, so pactl, parec and the process under test all reach this server.
    m_serverEnv.emplace("PULSE_SERVER", "unix:" + m_folder + "/native");
    Start();
}

WPulseServer::~WPulseServer()
{
    Kill();
    // PULSE_SERVER is put back before the folder holding its socket is removed.
    m_serverEnv.reset();
    std::error_code error;
    if (!m_folder.empty())
        std::filesystem::remove_all(m_folder, error);
}

bool WPulseServer::Start()
{
    if (m_folder.empty())
        return false;
    const std::string socketPath = m_folder + "/native";
    // Its state files go into the folder, not into the user's home.
    m_pid =
        Spawn({"env", "HOME=" + m_folder, "XDG_RUNTIME_DIR=" + m_folder, "pulseaudio", "-n",
               "--file=" + m_folder + "/server.pa", "--daemonize=no", "--use-pid-file=no",
               "--exit-idle-time=-1", "--realtime=no", "--high-priority=no", "--log-level=error"});
    // The wait ends when the socket accepts or the child has exited; the final Accepts tells the
    // two apart, and m_pid > 0 skips both when fork failed.
    const bool bUp =
        m_pid > 0 &&
        WaitUntil([&] { return Accepts(socketPath) || Exited(m_pid); }, std::chrono::seconds(10)) &&
        Accepts(socketPath);
    if (!bUp)
    {
        Kill();
        return false;
    }
    if (!m_options.bListen)
        return true;
    m_pListener = std::make_unique<WSinkRecording>(m_options.sinks.front());
    // Waiting for 1 ms of audio means 44 frames (1 * 44100 / 1000), so this is true only once
    // samples actually flow.
    return m_pListener->WaitFor(std::chrono::milliseconds(1));
}

void WPulseServer::Kill()
{
    // The recording goes first, its parec stopped and reader joined, before the server it reads
    // from is killed.
    m_pListener.reset();
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGKILL);
    // Reaping leaves no zombie; m_pid = -1 makes IsUp false and a second Kill do nothing.
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

std::vector<WPulseServer::Stream> WPulseServer::Streams()
{
    std::vector<Stream> streams;
    std::string listing;
    RunCommand("pactl list sink-inputs", &listing);
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);)
    {
        // Property lines belong to the last header seen; those before the first header are
        // dropped.
        std::string value;
        if (line.rfind("Sink Input #", 0) == 0)
        {
            streams.emplace_back();
            // `Sink Input #42` gives 42, parsed after the 12 characters of the prefix.
            streams.back().index = std::uint32_t(std::strtoul(line.c_str() + 12, nullptr, 10));
        }
        else if (!streams.empty() && ReadProperty(line, "application.name", value))
            streams.back().applicationName = value;
        else if (!streams.empty() && ReadProperty(line, "media.role", value))
            streams.back().mediaRole = value;
    }
    return streams;
}

bool RunCommand(const std::string& command, std::string* pOutput)
{
    FILE* pPipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pPipe)
        return false;
    char szBuffer[4096];
    std::size_t n;
    // Reads to end of file before pclose; output is appended to whatever pOutput already holds.
    while ((n = std::fread(szBuffer, 1, sizeof szBuffer, pPipe)) > 0)
        if (pOutput)
            pOutput->append(szBuffer, n);
    const int nStatus = pclose(pPipe);
    // True only for a normal exit with status 0; a signal or a non-zero status gives false.
    return WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
}

WSinkRecording::WSinkRecording(const std::string& sink)
{
    int fds[2];
    // On failure nothing starts: Started stays false and no thread runs.
    if (pipe(fds) != 0)
        return;
    m_pid = Spawn({"parec", "-d", sink + ".monitor", "--raw", "--format=s16le", "--channels=1",
                   "--rate=" + std::to_string(RATE), "--latency-msec=1"},
                  fds[1]);
    // The parent keeps only the read end, so read sees end of file once parec exits.
    close(fds[1]);
    m_fd = fds[0];
    // Started last, once m_fd is set, since Read uses it at once.
    m_reader = std::thread([this] { Read(); });
}

WSinkRecording::~WSinkRecording()
{
    if (m_pid > 0)
    {
        // Ending parec closes the pipe's write end, so Read returns and the join can finish; the
        // fd is closed only after the thread stops reading it.
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_reader.joinable())
        m_reader.join();
    if (m_fd >= 0)
        close(m_fd);
}

void WSinkRecording::Read()
{
    std::int16_t buffer[256];
    std::size_t nHave = 0; // bytes in buffer; an odd one waits for its partner
    for (;;)
    {
        const ssize_t nRead =
            read(m_fd, reinterpret_cast<char*>(buffer) + nHave, sizeof buffer - nHave);
        // Taken right after read returns and before waiting for the lock, so it is as close to the
        // arrival as this thread can get.
        const Clock::time_point now = Clock::now();
        if (nRead < 0 && errno == EINTR)
            continue;
        if (nRead <= 0)
            return;
        nHave += std::size_t(nRead);
        {
            std::lock_guard lock(m_mutex);
            // Only whole samples are kept: a carried byte plus 5 read gives nHave 6 and three
            // samples, while 5 alone gives two samples and one byte over.
            m_samples.insert(m_samples.end(), buffer, buffer + nHave / 2);
            // nEnd is the running total, so arrivals stay sorted by nEnd and by time, which TimeOf
            // and IndexAt rely on.
            m_arrivals.push_back({m_samples.size(), now});
        }
        if (nHave % 2)
            reinterpret_cast<char*>(buffer)[0] = reinterpret_cast<char*>(buffer)[nHave - 1];
        nHave %= 2;
    }
}

bool WSinkRecording::WaitFor(std::chrono::milliseconds duration) const
{
    // 2000 ms gives 2000 * 44100 / 1000 = 88200 frames.
    const std::size_t nWanted = std::size_t(duration.count()) * RATE / 1000;
    return WaitUntil([&] { return Frames() >= nWanted; }, duration + std::chrono::seconds(5));
}

bool WSinkRecording::Hears(double dLevel, std::chrono::milliseconds timeout) const
{
    // 0.01 gives a threshold of 327.
    const int nLevel = int(dLevel * 32768);
    std::size_t nChecked = 0;
    return WaitUntil(
        [&]
        {
            std::lock_guard lock(m_mutex);
            // nChecked keeps how far earlier polls looked, so each poll scans only the new
            // samples.
            const auto begin = m_samples.begin() + std::ptrdiff_t(nChecked);
            nChecked = m_samples.size();
            return std::any_of(begin, m_samples.end(),
                               [nLevel](std::int16_t nSample)
                               { return std::abs(nSample) > nLevel; });
        },
        timeout);
}

std::size_t WSinkRecording::Frames() const
{
    std::lock_guard lock(m_mutex);
    return m_samples.size();
}

std::vector<std::int16_t> WSinkRecording::Samples() const
{
    std::lock_guard lock(m_mutex);
    return m_samples;
}

WSinkRecording::Clock::time_point WSinkRecording::TimeOf(std::size_t i) const
{
    std::lock_guard lock(m_mutex);
    // upper_bound finds the first piece whose nEnd exceeds i, the one holding sample i: with nEnd
    // 100 then 250, i = 99 gives the first piece, i = 100 the second, i = 250 time_point::max.
    const auto arrival =
        std::upper_bound(m_arrivals.begin(), m_arrivals.end(), i,
                         [](std::size_t n, const Arrival& a) { return n < a.nEnd; });
    return arrival == m_arrivals.end() ? Clock::time_point::max() : arrival->time;
}

std::size_t WSinkRecording::IndexAt(Clock::time_point t) const
{
    std::lock_guard lock(m_mutex);
    // lower_bound finds the first piece that arrived at t or later; with none, every sample
    // recorded so far is counted.
    const auto arrival =
        std::lower_bound(m_arrivals.begin(), m_arrivals.end(), t,
                         [](const Arrival& a, Clock::time_point t) { return a.time < t; });
    return arrival == m_arrivals.end() ? m_samples.size() : arrival->nEnd;
}
