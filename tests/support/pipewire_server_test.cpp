// The PipeWire of a test's own: what plays to the default sink reaches its recording, its streams
// are told apart, its graph takes the clock it is given, and it leaves no process behind.
#include "support/pipewire_server.h"
#include "support/pulse_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

using namespace std::chrono_literals;

// Noise at full scale to the default sink, from construction to destruction.
class WNoise
{
public:
    WNoise()
    {
        m_pid = fork();
        if (m_pid != 0)
            return;
        const int nNull = open("/dev/null", O_RDWR);
        dup2(nNull, STDOUT_FILENO);
        dup2(nNull, STDERR_FILENO);
        execlp("pacat", "pacat", "--raw", "--format=s16le", "--channels=1", "--rate=44100",
               "/dev/urandom", nullptr);
        _exit(127);
    }
    ~WNoise()
    {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    WNoise(const WNoise&) = delete;
    WNoise& operator=(const WNoise&) = delete;

private:
    pid_t m_pid;
};

class PipeWireServer : public testing::Test
{
protected:
    void SetUp() override
    {
        if (std::system("command -v pipewire pipewire-pulse wireplumber dbus-run-session "
                        ">/dev/null") != 0)
            GTEST_SKIP() << "PipeWire is not installed";
    }
};

// The index of the one stream playing, once there is one.
std::optional<std::uint32_t> StreamIndex()
{
    std::vector<WPulseServer::Stream> streams;
    if (!WaitUntil([&] { return (streams = WPulseServer::Streams()).size() == 1; }, 5s))
        return std::nullopt;
    return streams.front().index;
}

TEST_F(PipeWireServer, ItsDefaultSinkIsRecordedAndItsStreamsAreToldApart)
{
    WPipeWireServer server;
    ASSERT_TRUE(server.IsUp());
    WSinkRecording recording;
    std::optional<std::uint32_t> first, second;
    {
        WNoise noise;
        EXPECT_TRUE(recording.Hears(0.1, 5s)) << "the default sink's monitor heard nothing";
        first = StreamIndex();
    }
    ASSERT_TRUE(WaitUntil([] { return WPulseServer::Streams().empty(); }, 5s));
    {
        WNoise noise;
        second = StreamIndex();
    }
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
}

TEST_F(PipeWireServer, RunsTheGraphAtTheClockItIsGiven)
{
    WPipeWireServer server;
    ASSERT_TRUE(server.IsUp());
    EXPECT_TRUE(server.ForceClock(44100, 8192));
    EXPECT_TRUE(server.ForceClock(48000, 1024));
}

// Processes whose environment names the folder as their runtime folder.
std::vector<pid_t> ProcessesOf(const std::string& folder)
{
    const std::string entry = "XDG_RUNTIME_DIR=" + folder + '\0';
    std::vector<pid_t> pids;
    for (const auto& process : std::filesystem::directory_iterator("/proc"))
    {
        std::ifstream file(process.path() / "environ", std::ios::binary);
        const std::string environment((std::istreambuf_iterator<char>(file)),
                                      std::istreambuf_iterator<char>());
        if (environment.find(entry) != std::string::npos)
            pids.push_back(std::atoi(process.path().filename().c_str()));
    }
    return pids;
}

TEST_F(PipeWireServer, EndsEveryProcessOfItsSessionAndRestoresTheEnvironment)
{
    const ScopedEnv pulseServer("PULSE_SERVER", "unix:/nowhere");
    const ScopedEnv runtime("PIPEWIRE_RUNTIME_DIR", std::nullopt);
    std::optional<WPipeWireServer> server(std::in_place);
    ASSERT_TRUE(server->IsUp());
    const std::string folder = server->RuntimeFolder();
    const std::vector<pid_t> pids = ProcessesOf(folder);
    // pipewire, wireplumber, pipewire-pulse, the D-Bus daemon, and what started them.
    EXPECT_GE(pids.size(), 4u);

    server.reset();
    for (const pid_t pid : pids)
        EXPECT_NE(kill(pid, 0), 0) << "process " << pid << " is left (or not reaped)";
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_STREQ(std::getenv("PULSE_SERVER"), "unix:/nowhere");
    EXPECT_EQ(std::getenv("PIPEWIRE_RUNTIME_DIR"), nullptr);
}

} // namespace
