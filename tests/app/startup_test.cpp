// Start-up and shut-down of the program, each run in a process of its own (the probe: the real
// entry, the recording MIDI device, a settings folder of the test's own).
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{

namespace fs = std::filesystem;

struct ProbeRun
{
    std::vector<std::string> report; // the probe's lines
    std::string settingsText;        // the settings file afterwards; empty when none
    bool bExited = false;            // within the deadline, by itself
    int nExitCode = -1;
    int nSignal = 0; // that ended it, within the deadline
};

std::vector<std::string> ReadLines(const fs::path& path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class StartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string strTemplate = (fs::temp_directory_path() / "phrasello-startup-XXXXXX");
        ASSERT_NE(mkdtemp(strTemplate.data()), nullptr);
        m_folder = strTemplate;
    }
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path SettingsFile() const { return m_folder / "config" / "Phrasello.conf"; }

    void StoreSettings(const std::string& strText)
    {
        fs::create_directories(SettingsFile().parent_path());
        std::ofstream(SettingsFile()) << strText;
    }

    ProbeRun RunProgram(const std::vector<std::string>& arguments, bool bNoSound = false,
                        int nSignal = 0)
    {
        const fs::path reportPath = m_folder / "report.txt";
        std::vector<std::string> environment;
        for (char** ppsz = environ; *ppsz; ++ppsz)
            environment.push_back(*ppsz);
        environment.push_back("XDG_CONFIG_HOME=" + (m_folder / "config").string());
        environment.push_back("PHRASELLO_PROBE_REPORT=" + reportPath.string());
        environment.push_back(std::string("PHRASELLO_PROBE_NO_SOUND=") + (bNoSound ? "1" : "0"));
        if (nSignal)
            environment.push_back("PHRASELLO_PROBE_SIGNAL=" + std::to_string(nSignal));
        std::vector<std::string> argv{PHRASELLO_STARTUP_PROBE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());

        auto pointers = [](std::vector<std::string>& strings)
        {
            std::vector<char*> result;
            for (std::string& s : strings)
                result.push_back(s.data());
            result.push_back(nullptr);
            return result;
        };
        std::vector<char*> argvPointers = pointers(argv);
        std::vector<char*> envPointers = pointers(environment);

        // The quit signals as a terminal gives them, even when the tests run as a background
        // job, which starts with SIGINT ignored.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t quitSignals;
        sigemptyset(&quitSignals);
        for (const int nQuitSignal : {SIGTERM, SIGINT, SIGHUP})
            sigaddset(&quitSignals, nQuitSignal);
        posix_spawnattr_setsigdefault(&attributes, &quitSignals);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

        ProbeRun run;
        pid_t pid = 0;
        const int nSpawnError = posix_spawn(&pid, argv[0].c_str(), nullptr, &attributes,
                                            argvPointers.data(), envPointers.data());
        posix_spawnattr_destroy(&attributes);
        if (nSpawnError != 0)
            return run;
        // A hang (a message box nobody answers, say) ends at the deadline.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int nStatus = 0;
        while (waitpid(pid, &nStatus, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                kill(pid, SIGKILL);
                waitpid(pid, &nStatus, 0);
                run.report = ReadLines(reportPath);
                return run;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        run.bExited = WIFEXITED(nStatus);
        run.nExitCode = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
        run.nSignal = WIFSIGNALED(nStatus) ? WTERMSIG(nStatus) : 0;
        run.report = ReadLines(reportPath);
        run.settingsText = ReadText(SettingsFile());
        return run;
    }

    fs::path m_folder;
};

// The lines of the settings file that hold a value, in the file's order.
std::vector<std::string> SettingLines(const std::string& strText)
{
    std::vector<std::string> lines;
    std::istringstream text(strText);
    for (std::string line; std::getline(text, line);)
        if (line.find('=') != std::string::npos)
            lines.push_back(line);
    return lines;
}

// A first run that nothing changes writes these, in this order; no window position has been
// recorded.
const std::vector<std::string> s_firstRunSettings = {
    "SequenceCount=5",
    "RandomIntervalSize=12",
    "PianoKeyLow=16",
    "PianoKeyHigh=64",
    "TuningNoteIsA=1",
    "ScaleMode=0",
    "KeySignature=0",
    "ScaleOctaves=1",
    "ScaleDirection=0",
    "ScaleChoiceMask=32767",
    "AutoRepeat=1",
    "AutoRepeatDelay=4",
    "RaveroMode=3",
    "PlayIntervalSimultaneously=0",
    "TopFramePosX=2147483647",
    "TopFramePosY=2147483647",
};

// Arguments of every kind, none of which may change anything: the program reads no command
// line.
const std::vector<std::string> s_aArgumentLists[] = {
    {},
    {"--help"},
    {"--version", "-v", "--bogus=1", "-x", "/no/such/file.txt", "--", "Note Recognition"},
};

class NormalRunTest : public StartupTest,
                      public ::testing::WithParamInterface<std::vector<std::string>>
{
};

// What a run reports that shows the window and then ends as File > Exit ends it.
const std::vector<std::string> s_normalRunReport = {
    "started yes",
    "GDK_GL unset",
    "window \"Phrasello\" shown",
    "app destroyed",
    // Opened: bank select, program 0. Exit: two resets, then close.
    "midi open",
    "midi msg b0 00 00",
    "midi msg c0 00 00",
    "midi reset",
    "midi reset",
    "midi close",
    // The output is closed, the settings are not saved yet...
    "settings file absent",
    "after exit",
    // ... and are once the application object is gone.
    "settings file present",
    "result 0",
};

TEST_P(NormalRunTest, ShowsTheWindowThenClosesTheOutputBeforeSavingTheSettings)
{
    const ProbeRun run = RunProgram(GetParam());

    ASSERT_TRUE(run.bExited);
    EXPECT_EQ(run.nExitCode, 0);
    EXPECT_EQ(run.report, s_normalRunReport);
    EXPECT_EQ(SettingLines(run.settingsText), s_firstRunSettings);
}

std::string ArgumentListName(const ::testing::TestParamInfo<std::vector<std::string>>& info)
{
    static const char* const s_apszNames[] = {"None", "Help", "Assorted"};
    return s_apszNames[info.index];
}

INSTANTIATE_TEST_SUITE_P(Arguments, NormalRunTest, ::testing::ValuesIn(s_aArgumentLists),
                         ArgumentListName);

class QuitSignalTest : public StartupTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(QuitSignalTest, EndsAsFileExitDoesThenByTheSignal)
{
    const ProbeRun run = RunProgram({}, false, GetParam());

    EXPECT_EQ(run.nSignal, GetParam());
    EXPECT_EQ(run.report, s_normalRunReport);
    EXPECT_EQ(SettingLines(run.settingsText), s_firstRunSettings);
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST_F(StartupTest, NoSoundOutputSaysSoOpensNoWindowAndStillSavesTheSettings)
{
    const ProbeRun run = RunProgram({}, true);

    ASSERT_TRUE(run.bExited);
    EXPECT_NE(run.nExitCode, 0);
    const std::vector<std::string> expected = {
        "log Could not initialize sound system.",
        "started no",
        "GDK_GL unset",
        "app destroyed",
        "settings file absent",
        "after exit",
        "settings file present",
        "result -1",
    };
    EXPECT_EQ(run.report, expected);
    EXPECT_EQ(SettingLines(run.settingsText), s_firstRunSettings);
}

TEST_F(StartupTest, EmptyPoolEndsQuietlyWithoutOpeningTheOutput)
{
    // C major over C#4 alone: no C in the range, so no pool.
    StoreSettings("PianoKeyLow=41\nPianoKeyHigh=41\nRaveroMode=0\n");

    const ProbeRun run = RunProgram({});

    ASSERT_TRUE(run.bExited);
    EXPECT_NE(run.nExitCode, 0);
    const std::vector<std::string> expected = {
        "started no", "GDK_GL unset",          "app destroyed", "settings file present",
        "after exit", "settings file present", "result -1",
    };
    EXPECT_EQ(run.report, expected); // no message, no midi line at all
    // Saved unchanged.
    const std::vector<std::string> settings = SettingLines(run.settingsText);
    ASSERT_EQ(settings.size(), 16u) << run.settingsText;
    EXPECT_EQ(settings[2], "PianoKeyLow=41");
    EXPECT_EQ(settings[3], "PianoKeyHigh=41");
    EXPECT_EQ(settings[12], "RaveroMode=0");
}

} // namespace
