/*
 * Exercises the settings store on real files in a fresh temporary folder. It covers loading the
 * sixteen values with their parse and range rules, filling gaps from a machine-wide file, and
 * saving exactly those sixteen values in a fixed order. DataStoreTest makes and later removes the
 * folder, reopening any folder a test closed, and fails a test if the store raised an assertion.
 * Table-driven suites cover load cases, failing saves, unreadable files and symbolic links.
 * AsUnprivileged drops root where permissions must count, and results are checked byte for byte,
 * by folder snapshots and by lines on stderr.
 */
#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "store_access.h"
#include "support/assert_catcher.h"
#include "support/scoped_env.h"
#include "support/stderr_capture.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace
{

// The values of a store when nothing is loaded; expectations are built by overriding entries of
// this map.
const SettingValues DEFAULTS = {{"SequenceCount", 5},
                                {"RandomIntervalSize", 12},
                                {"PianoKeyLow", 16},
                                {"PianoKeyHigh", 64},
                                {"TuningNoteIsA", 1},
                                {"ScaleMode", 0},
                                {"KeySignature", 0},
                                {"ScaleOctaves", 1},
                                {"ScaleDirection", 0},
                                {"ScaleChoiceMask", 0x7FFF},
                                {"AutoRepeat", 1},
                                {"AutoRepeatDelay", 4},
                                {"RaveroMode", 3},
                                {"PlayIntervalSimultaneously", 0},
                                {"TopFramePosX", 2147483647},
                                {"TopFramePosY", 2147483647}};

// The file a save must write: the sixteen values in order, nothing else.
std::string FileText(const SettingValues& values)
{
    std::string text;
    // SETTING_NAMES fixes the order: one name=value line per setting, each ending in a newline.
    for (const char* name : SETTING_NAMES)
        text += name + "="s + std::to_string(values.at(name)) + "\n";
    return text;
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    // The stream is a temporary, so the file is written and closed by the end of the statement; an
    // existing file is truncated.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::optional<std::string> ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing path and a folder both give nullopt, so an absent file never compares equal to any
    // text, the empty one included.
    if (!in || fs::is_directory(path))
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Follows each ASCII byte with a zero after the FF FE mark, so "A" becomes the bytes FF FE 41 00.
std::string Utf16LeWithBom(const std::string& ascii)
{
    std::string bytes = "\xFF\xFE";
    for (char c : ascii)
        bytes += {c, '\0'};
    return bytes;
}

class DataStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the X's in place, so the pattern must be a mutable string; each test
        // gets a folder of its own.
        std::string pattern = (fs::temp_directory_path() / "settings-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_user = m_dir / "Phrasello.conf";
        // The machine-wide file sits in the same folder, so cleanup removes it too.
        m_global = m_dir / "global.conf";
    }
    void TearDown() override
    {
        // Any assertion the store raised fails the test, and each is listed with its file,
        // function, condition and message.
        EXPECT_EQ(m_asserts.Count(), 0u);
        for (const auto& c : m_asserts.All())
            ADD_FAILURE() << c.file << " " << c.function << " " << c.condition << " " << c.message;
        // A test may have closed the folder or a subfolder, and remove_all could then fail.
        OpenUp(m_dir);
        fs::remove_all(m_dir);
    }
    // Tests close folders; without root, removing them needs them open again.
    static void OpenUp(const fs::path& dir)
    {
        // Owner rights are restored before the folder is listed. symlink_status keeps links from
        // being followed, so folders outside the test folder are never touched.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        for (const auto& entry : fs::directory_iterator(dir))
            if (fs::is_directory(entry.symlink_status()))
                OpenUp(entry.path());
    }
    // Sorted, so comparisons do not depend on the order the directory is read in.
    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    AssertCatcher m_asserts;
    fs::path m_dir, m_user, m_global;
};

// Root passes every permission check, so where permissions matter the test runs as nobody,
// who is given those of the paths named that exist. Without root the test's own user serves
// as it is.
class AsUnprivileged
{
public:
    static constexpr uid_t NOBODY = 65534;

    // Without root, nothing changes and Ok stays true. With root, each named path that exists is
    // handed to NOBODY by lchown, so a link itself changes owner and not its target. Only the
    // effective id is then dropped, so root can be taken back.
    explicit AsUnprivileged(std::initializer_list<fs::path> owned = {})
    {
        if (geteuid() != 0)
            return;
        for (const fs::path& path : owned)
        {
            if (fs::exists(fs::symlink_status(path)))
            {
                EXPECT_EQ(lchown(path.c_str(), NOBODY, NOBODY), 0) << path;
            }
        }
        // If the drop fails, Ok is false and callers skip the test instead of running it as root.
        m_bDropped = seteuid(NOBODY) == 0;
        m_bOk = m_bDropped;
    }
    ~AsUnprivileged()
    {
        if (m_bDropped)
        {
            // Restores root before the fixture's cleanup, which may need it.
            EXPECT_EQ(seteuid(0), 0);
        }
    }
    // Not copyable, so root is taken back exactly once.
    AsUnprivileged(const AsUnprivileged&) = delete;
    AsUnprivileged& operator=(const AsUnprivileged&) = delete;
    bool Ok() const { return m_bOk; }

private:
    bool m_bDropped = false;
    bool m_bOk = true;
};

// What is at the path, told apart well enough to see whether anything changed it: a link's
// target, a folder's entries with their contents, a file's bytes.
std::string Snapshot(const fs::path& path)
{
    // symlink_status describes a link by its target text instead of following it. Folders recurse
    // into their entries, and a file shows its permission bits and contents, with ? when it cannot
    // be read.
    const auto status = fs::symlink_status(path);
    if (fs::is_symlink(status))
        return "link to " + fs::read_symlink(path).string();
    if (fs::is_directory(status))
    {
        std::string text = "folder:";
        for (const auto& entry : fs::directory_iterator(path))
            text += " " + entry.path().filename().string() + "=" + Snapshot(entry.path());
        return text;
    }
    if (!fs::is_regular_file(status))
        return "special file";
    struct stat st;
    stat(path.c_str(), &st);
    // Masking with 07777 drops the file type. to_string writes decimal, so mode 0644 prints as
    // 420.
    return "mode " + std::to_string(st.st_mode & 07777) + ": " + ReadFile(path).value_or("?");
}

// user and global are the exact bytes written before the store is built.
struct LoadCase
{
    const char* what;
    std::optional<std::string> user; // nullopt: no file
    std::optional<std::string> global;
    SettingValues loaded; // the values that differ from the defaults
};

// A value that does not parse or is out of range leaves its default, so an empty loaded map means
// defaults even when the file named a setting: count 21 stays 5, while count 20 loads. The keys
// stay ordered: a lone low of 70 raises the default high of 64 to 70, and a lone high of 10 rises
// to the default low of 16. A position loads only as a complete pair. For the unsigned wrap, 2^32
// minus 4294967295 gives 1.
const LoadCase LOAD_CASES[] = {
    {"first run", std::nullopt, std::nullopt, {}},
    {"empty file", "", std::nullopt, {}},
    {"count 0", "SequenceCount=0\n", std::nullopt, {}},
    {"count 21", "SequenceCount=21\n", std::nullopt, {}},
    {"count 20", "SequenceCount=20\n", std::nullopt, {{"SequenceCount", 20}}},
    {"count 1", "SequenceCount=1\n", std::nullopt, {{"SequenceCount", 1}}},
    {"trailing letter", "SequenceCount=7x\n", std::nullopt, {}},
    {"trailing space", "SequenceCount=\"7 \"\n", std::nullopt, {}},
    {"empty text", "SequenceCount=\n", std::nullopt, {}},
    {"leading space", "SequenceCount=\" 7\"\n", std::nullopt, {{"SequenceCount", 7}}},
    {"leading tab and plus", "SequenceCount=\"\\t+7\"\n", std::nullopt, {{"SequenceCount", 7}}},
    {"leading zeros", "SequenceCount=007\n", std::nullopt, {{"SequenceCount", 7}}},
    {"space after sign", "SequenceCount=\"- 7\"\n", std::nullopt, {}},
    {"hexadecimal", "SequenceCount=0x7\n", std::nullopt, {}},
    {"huge number", "SequenceCount=99999999999999999999999999\n", std::nullopt, {}},
    {"interval 1", "RandomIntervalSize=1\n", std::nullopt, {}},
    {"interval 25", "RandomIntervalSize=25\n", std::nullopt, {}},
    {"interval 24", "RandomIntervalSize=24\n", std::nullopt, {{"RandomIntervalSize", 24}}},
    {"unsigned -1", "ScaleMode=-1\n", std::nullopt, {}},
    // strtoul on a 32-bit long: the minus sign wraps the magnitude round 2^32.
    {"unsigned wraps at 32 bits", "ScaleMode=-4294967295\n", std::nullopt, {{"ScaleMode", 1}}},
    {"scale mode 14",
     "ScaleMode=14\nKeySignature=11\n",
     std::nullopt,
     {{"ScaleMode", 14}, {"KeySignature", 11}}},
    {"scale mode 15, key 12", "ScaleMode=15\nKeySignature=12\n", std::nullopt, {}},
    {"flag -1",
     "PlayIntervalSimultaneously=-1\n",
     std::nullopt,
     {{"PlayIntervalSimultaneously", 1}}},
    {"flag 0",
     "TuningNoteIsA=0\nAutoRepeat=0\n",
     std::nullopt,
     {{"TuningNoteIsA", 0}, {"AutoRepeat", 0}}},
    {"flag empty", "TuningNoteIsA=\n", std::nullopt, {}},
    {"flag 2^32-1",
     "PlayIntervalSimultaneously=4294967295\n",
     std::nullopt,
     {{"PlayIntervalSimultaneously", 1}}},
    {"flag 2^32 overflows", "PlayIntervalSimultaneously=4294967296\n", std::nullopt, {}},
    {"flag -2^32 overflows", "PlayIntervalSimultaneously=-4294967296\n", std::nullopt, {}},
    {"mask 32768", "ScaleChoiceMask=32768\n", std::nullopt, {}},
    {"mask 0", "ScaleChoiceMask=0\n", std::nullopt, {{"ScaleChoiceMask", 0}}},
    {"low key 0", "PianoKeyLow=0\n", std::nullopt, {}},
    {"low key 89", "PianoKeyLow=89\n", std::nullopt, {}},
    // A signed parse does not wrap: this is out of the 32-bit range, not key 1.
    {"signed does not wrap", "PianoKeyLow=-4294967295\n", std::nullopt, {}},
    {"keys 1 and 88",
     "PianoKeyLow=1\nPianoKeyHigh=88\n",
     std::nullopt,
     {{"PianoKeyLow", 1}, {"PianoKeyHigh", 88}}},
    {"low 70, high missing",
     "PianoKeyLow=70\n",
     std::nullopt,
     {{"PianoKeyLow", 70}, {"PianoKeyHigh", 70}}},
    {"high 10, low missing", "PianoKeyHigh=10\n", std::nullopt, {{"PianoKeyHigh", 16}}},
    {"octaves, direction",
     "ScaleOctaves=7\nScaleDirection=2\n",
     std::nullopt,
     {{"ScaleOctaves", 7}, {"ScaleDirection", 2}}},
    {"octaves 0, direction 3", "ScaleOctaves=0\nScaleDirection=3\n", std::nullopt, {}},
    {"octaves 8", "ScaleOctaves=8\n", std::nullopt, {}},
    {"delay 0", "AutoRepeatDelay=0\n", std::nullopt, {{"AutoRepeatDelay", 0}}},
    {"delay 30", "AutoRepeatDelay=30\n", std::nullopt, {{"AutoRepeatDelay", 30}}},
    {"delay 31", "AutoRepeatDelay=31\n", std::nullopt, {}},
    {"mode 5", "RaveroMode=5\n", std::nullopt, {{"RaveroMode", 5}}},
    {"mode 6", "RaveroMode=6\n", std::nullopt, {}},
    {"position",
     "TopFramePosX=-20\nTopFramePosY=30\n",
     std::nullopt,
     {{"TopFramePosX", -20}, {"TopFramePosY", 30}}},
    {"position extremes",
     "TopFramePosX=-2147483648\nTopFramePosY=2147483647\n",
     std::nullopt,
     {{"TopFramePosX", -2147483648LL}, {"TopFramePosY", 2147483647}}},
    {"position X only", "TopFramePosX=10\n", std::nullopt, {}},
    {"position Y only", "TopFramePosY=10\n", std::nullopt, {}},
    {"position X bad", "TopFramePosX=ten\nTopFramePosY=10\n", std::nullopt, {}},
    {"position Y bad", "TopFramePosX=10\nTopFramePosY=\n", std::nullopt, {}},
    // What older saves wrote for x = -8.
    {"position as unsigned", "TopFramePosX=4294967288\nTopFramePosY=0\n", std::nullopt, {}},
    {"position 2^31", "TopFramePosX=2147483648\nTopFramePosY=0\n", std::nullopt, {}},

    // Hand edits and other tools' files.
    {"comments and junk lines",
     "# mine\n; old\nnot a setting\n=5\nSequenceCount=9\n[broken\n",
     std::nullopt,
     {{"SequenceCount", 9}}},
    {"unknown keys and groups", "Volume=11\n[Other]\nSequenceCount=9\n", std::nullopt, {}},
    {"duplicate key, last wins",
     "SequenceCount=3\nSequenceCount=9\n",
     std::nullopt,
     {{"SequenceCount", 9}}},
    {"CRLF line ends",
     "SequenceCount=9\r\nScaleMode=3\r\n",
     std::nullopt,
     {{"SequenceCount", 9}, {"ScaleMode", 3}}},
    {"UTF-16 with BOM", Utf16LeWithBom("SequenceCount=9\n"), std::nullopt, {{"SequenceCount", 9}}},
    {"Latin-1 bytes", "Voix=\xE9t\xE9\nSequenceCount=9\n", std::nullopt, {{"SequenceCount", 9}}},
    {"binary junk", "\x01\x7F\x80\xC3(\0=\xFF\n\0\0[\x1B=\x9B\n"s, std::nullopt, {}},
    {"half-written file", "SequenceCount=9\nScaleMo", std::nullopt, {{"SequenceCount", 9}}},
    {"variables not expanded", "SequenceCount=$HOME\n", std::nullopt, {}},

    // The machine-wide file fills in what the user's lacks; the save copies it over.
    {"machine-wide only",
     std::nullopt,
     "ScaleMode=7\nTopFramePosX=1\nTopFramePosY=2\n",
     {{"ScaleMode", 7}, {"TopFramePosX", 1}, {"TopFramePosY", 2}}},
    {"machine-wide fills a gap",
     "SequenceCount=9\n",
     "ScaleMode=7\n",
     {{"SequenceCount", 9}, {"ScaleMode", 7}}},
    {"user's value wins", "ScaleMode=3\n", "ScaleMode=7\n", {{"ScaleMode", 3}}},
    {"user's bad value is not filled in", "ScaleMode=99\n", "ScaleMode=7\n", {}},
    {"position split over the files",
     "TopFramePosX=5\n",
     "TopFramePosY=6\n",
     {{"TopFramePosX", 5}, {"TopFramePosY", 6}}},
};

// Failure output names the case by its description.
void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.what;
}

class LoadTable : public DataStoreTest, public ::testing::WithParamInterface<LoadCase>
{
};

// Writes the case's files, builds a store, checks its values and lets the destructor save. The
// user file must then hold exactly the sixteen lines, so comments, unknown keys and groups are
// dropped, while the machine-wide file must be left as it was, or still be absent.
TEST_P(LoadTable, LoadsThenSavesOnlyTheSixteenValues)
{
    const LoadCase& c = GetParam();
    if (c.user)
        WriteFile(m_user, *c.user);
    if (c.global)
        WriteFile(m_global, *c.global);
    // Starts from the defaults and overrides only what the case says was loaded.
    SettingValues expected = DEFAULTS;
    for (const auto& [name, value] : c.loaded)
        expected.at(name) = value;

    {
        PathStore store(m_user, m_global);
        EXPECT_EQ(FieldsOf(store), expected);
    } // the destructor saves

    EXPECT_EQ(ReadFile(m_user), FileText(expected));
    EXPECT_EQ(ReadFile(m_global), c.global);
}

// Parameter names may hold only letters, digits and underscores, so every other character becomes
// an underscore; "count 0" becomes count_0.
INSTANTIATE_TEST_SUITE_P(Cases, LoadTable, ::testing::ValuesIn(LOAD_CASES),
                         [](const auto& info)
                         {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// The literal text of a first save; the mask is written in decimal, as 0x7FFF is 32767.
TEST_F(DataStoreTest, FirstRunWritesTheDefaultTexts)
{
    {
        PathStore store(m_user, m_global);
    }
    EXPECT_EQ(ReadFile(m_user), "SequenceCount=5\nRandomIntervalSize=12\nPianoKeyLow=16\n"
                                "PianoKeyHigh=64\nTuningNoteIsA=1\nScaleMode=0\nKeySignature=0\n"
                                "ScaleOctaves=1\nScaleDirection=0\nScaleChoiceMask=32767\n"
                                "AutoRepeat=1\nAutoRepeatDelay=4\nRaveroMode=3\n"
                                "PlayIntervalSimultaneously=0\nTopFramePosX=2147483647\n"
                                "TopFramePosY=2147483647\n");
}

// Sets every field to a value away from its default and saves. A second store then loads the same
// files while the first is alive, and the two must agree. The first store's destructor then saves
// again with the same text.
TEST_F(DataStoreTest, EveryValueSurvivesASaveAndAFreshLoad)
{
    SettingValues saved;
    {
        PathStore store(m_user, m_global);
        store.m_nSequenceCount = 20;
        store.m_nRandomIntervalSize = 2;
        store.m_nPianoKeyLow = 1;
        store.m_nPianoKeyHigh = 88;
        store.m_bTuningNoteIsA = false;
        store.m_nScaleMode = 14;
        store.m_nKeySignature = 11;
        store.m_nScaleOctaves = 7;
        store.m_nScaleDirection = DIR_UP_AND_DOWN;
        store.m_nScaleChoiceMask = 0x1234;
        store.m_bAutoRepeat = false;
        store.m_nAutoRepeatDelay = 0;
        store.m_nRaveroMode = 5;
        store.m_bPlayIntervalSimultaneously = true;
        // A window on a monitor left of and above the main one.
        store.m_nTopFramePosX = -8;
        // The lowest 32-bit int, written so that every literal fits in an int.
        store.m_nTopFramePosY = -2147483647 - 1;
        store.Save();
        // Taken after the save, so it holds the values as stored.
        saved = FieldsOf(store);

        PathStore fresh(m_user, m_global);
        EXPECT_EQ(FieldsOf(fresh), saved);
    }
    EXPECT_EQ(ReadFile(m_user), FileText(saved));
    // Must be written signed, not as the large unsigned number that the load table rejects.
    EXPECT_NE(ReadFile(m_user)->find("TopFramePosX=-8\n"), std::string::npos);
}

TEST_F(DataStoreTest, SaveCreatesTheMissingFolder)
{
    // Neither a nor b exists yet; the save must create both folders.
    const fs::path user = m_dir / "a" / "b" / "Phrasello.conf";
    {
        PathStore store(user, m_global);
    }
    EXPECT_EQ(ReadFile(user), FileText(DEFAULTS));
}

// A store built without paths places its user file by XDG_CONFIG_HOME and HOME. An unset, empty or
// relative XDG_CONFIG_HOME falls back to HOME/.config.
TEST_F(DataStoreTest, UserFileFollowsXdgConfigHome)
{
    const std::string home = (m_dir / "home").string();
    const std::string xdg = (m_dir / "xdg").string();
    const struct
    {
        std::optional<std::string> xdgConfigHome;
        fs::path expected;
    } cases[] = {
        {xdg, m_dir / "xdg" / "Phrasello.conf"},
        {std::nullopt, m_dir / "home" / ".config" / "Phrasello.conf"},
        {"", m_dir / "home" / ".config" / "Phrasello.conf"},
        {"relative/folder", m_dir / "home" / ".config" / "Phrasello.conf"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.xdgConfigHome.value_or("(unset)"));
        // Clearing both folders keeps a file from the previous case from passing this one.
        fs::remove_all(m_dir / "home");
        fs::remove_all(m_dir / "xdg");
        ScopedEnv homeEnv("HOME", home);
        ScopedEnv xdgEnv("XDG_CONFIG_HOME", c.xdgConfigHome);
        {
            WDataStore store;
        }
        const auto text = ReadFile(c.expected);
        ASSERT_TRUE(text);
        // Sixteen line ends show that all sixteen settings were saved, without checking their
        // values.
        EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 16);
    }
}

// Each arranges for the save to fail and returns what undoes it.
struct FailingSave
{
    const char* what;
    // Called after the store has loaded, so only the save meets the failure; an empty undo skips
    // the test.
    std::function<std::function<void()>(const fs::path& dir)> arrange;
};

const FailingSave FAILING_SAVES[] = {
    {"DiskFull",
     [](const fs::path&) -> std::function<void()>
     {
         // Any write past 8 bytes fails as on a full disk, also for root.
         rlimit old;
         // Only the soft limit is lowered, so it can be raised again.
         getrlimit(RLIMIT_FSIZE, &old);
         rlimit tiny = old;
         tiny.rlim_cur = 8;
         // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
         // process.
         const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
         setrlimit(RLIMIT_FSIZE, &tiny);
         // Restores the limit first, so the old handler is back only once no write can exceed the
         // limit.
         return [old, oldHandler]
         {
             setrlimit(RLIMIT_FSIZE, &old);
             signal(SIGXFSZ, oldHandler);
         };
     }},
    {"ReadOnlyFolder",
     [](const fs::path& dir) -> std::function<void()>
     {
         // Only the folder stops the save: anyone may write the file itself.
         chmod((dir / "Phrasello.conf").c_str(), 0666);
         // Mode 0555 lets the folder be read and entered but not changed, so no temporary file can
         // be created or renamed in it. Root ignores this, hence the drop.
         chmod(dir.c_str(), 0555);
         // Shared so the undo can be copied into std::function; resetting it takes root back.
         auto unprivileged = std::make_shared<AsUnprivileged>();
         if (!unprivileged->Ok())
             return {};
         return [unprivileged]() mutable { unprivileged.reset(); };
     }},
};

void PrintTo(const FailingSave& c, std::ostream* os)
{
    *os << c.what;
}

class FailingSaveTable : public DataStoreTest, public ::testing::WithParamInterface<FailingSave>
{
};

TEST_P(FailingSaveTable, LeavesTheOldFileByteForByte)
{
    // A comment and an unknown key that a successful save would drop, so an unchanged file proves
    // nothing was written.
    const std::string old = "# mine\nSequenceCount=9\nVolume=11\n";
    WriteFile(m_user, old);
    // The folder and file start writable, so only the arrangement makes the save fail.
    chmod(m_dir.c_str(), 0755);
    chmod(m_user.c_str(), 0644);
    std::function<void()> undo;
    {
        PathStore store(m_user, m_global);
        store.m_nSequenceCount = 3;
        // Arranged after the load, so loading still works.
        undo = GetParam().arrange(m_dir);
        if (!undo)
            GTEST_SKIP() << "cannot drop root's rights here";
        store.Save();
        EXPECT_EQ(store.m_nSequenceCount, 3); // nothing else changes
        EXPECT_EQ(ReadFile(m_user), old);
    } // and the destructor's save fails the same way
    // Runs only after the store is gone, so its destructor's save also met the failure.
    undo();
    EXPECT_EQ(ReadFile(m_user), old);
    // No temporary file may be left behind.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Phrasello.conf"});
}

INSTANTIATE_TEST_SUITE_P(Cases, FailingSaveTable, ::testing::ValuesIn(FAILING_SAVES),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(DataStoreTest, SaveKeepsTheFilePermissions)
{
    WriteFile(m_user, "SequenceCount=9\n");
    // The save must give the file it writes the same mode as the file it replaces.
    chmod(m_user.c_str(), 0640);
    {
        PathStore store(m_user, m_global);
    }
    struct stat st;
    ASSERT_EQ(stat(m_user.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Each makes the user's file at the path one that exists but cannot be read.
struct UnreadableFile
{
    const char* what;
    const char* cause; // as the line on stderr gives it
    bool unprivileged; // root would read it
    // Creates the unreadable entry at the user file's path.
    std::function<void(const fs::path& file)> make;
};

// Returns the settings, a #, then x's up to 2^20 + extra - 1 bytes, and a newline, so the text is
// 2^20 + extra bytes long; with extra 0 it is 1048576 bytes.
std::string MiB(const std::string& settings, std::size_t extra)
{
    // A settings line, then a comment up to the size.
    std::string text = settings + "#";
    text.resize((1 << 20) + extra - 1, 'x');
    return text + "\n";
}

const UnreadableFile UNREADABLE_FILES[] = {
    {"NoPermission", "(Permission denied)", true,
     [](const fs::path& file)
     {
         WriteFile(file, "SequenceCount=9\n");
         chmod(file.c_str(), 0);
     }},
    // Reading the process's own memory at address 0 fails as a failing disk does.
    {"InputOutputError", "(Input/output error)", false,
     [](const fs::path& file) { fs::create_symlink("/proc/self/mem", file); }},
    {"OneByteOver1MiB", "(it is larger than 1 MiB)", false,
     [](const fs::path& file) { WriteFile(file, MiB("SequenceCount=9\n", 1)); }},
    {"Sparse50MB", "(it is larger than 1 MiB)", false,
     [](const fs::path& file)
     {
         WriteFile(file, "SequenceCount=9\n");
         // Extends the file to 50,000,000 bytes without writing them, so the size must be rejected
         // before anything is read.
         fs::resize_file(file, 50'000'000);
     }},
    {"Folder", "(it is a folder)", false,
     [](const fs::path& file)
     {
         fs::create_directory(file);
         WriteFile(file / "inside", "x");
     }},
    {"Pipe", "(it is not a plain file)", false,
     [](const fs::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
    {"LinkLoop", "(Too many levels of symbolic links)", false,
     [](const fs::path& file)
     {
         // Each link points to the other, so resolving either never ends.
         fs::create_symlink("loop.conf", file);
         fs::create_symlink("Phrasello.conf", file.parent_path() / "loop.conf");
     }},
    // The toolkit would load it, then overflow the stack freeing its groups.
    {"DeepGroups", "(its groups nest more than 100 deep)", false,
     [](const fs::path& file)
     {
         std::string text = "SequenceCount=9\n[";
         // One group header nested 200,000 levels deep, far past the 100 the store accepts.
         for (int i = 0; i < 200'000; ++i)
             text += "a/";
         WriteFile(file, text + "]\n");
     }},
};

void PrintTo(const UnreadableFile& c, std::ostream* os)
{
    *os << c.what;
}

class UnreadableTable : public DataStoreTest, public ::testing::WithParamInterface<UnreadableFile>
{
};

// The store must start from defaults. Neither an explicit save nor the destructor's save may
// change any byte, mode or link in the folder. Exactly one line must reach stderr, naming the path
// and the cause, so the load reports the problem and the saves stay silent.
TEST_P(UnreadableTable, StartsFromDefaultsSaysWhyAndNeverWritesTheFile)
{
    const UnreadableFile& c = GetParam();
    c.make(m_user);
    // The folder itself stays writable, so only the user file's state decides.
    chmod(m_dir.c_str(), 0755);
    const std::string before = Snapshot(m_dir);
    StderrCapture stderrLines;
    {
        std::optional<AsUnprivileged> unprivileged;
        // Only a case that root could read drops root.
        if (c.unprivileged)
            unprivileged.emplace();
        if (unprivileged && !unprivileged->Ok())
            GTEST_SKIP() << "cannot drop root's rights here";

        PathStore store(m_user, m_global);
        EXPECT_EQ(FieldsOf(store), DEFAULTS);
        store.m_nSequenceCount = 3;
        store.Save(); // as Setup's OK does
    }                 // and at exit

    EXPECT_EQ(Snapshot(m_dir), before);
    const std::vector<std::string> lines = stderrLines.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(m_user.string() + " " + c.cause), std::string::npos) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(Cases, UnreadableTable, ::testing::ValuesIn(UNREADABLE_FILES),
                         [](const auto& info) { return std::string(info.param.what); });

// The boundary beside OneByteOver1MiB: exactly 2^20 bytes loads, and its setting is used.
TEST_F(DataStoreTest, FileOfExactly1MiBLoads)
{
    WriteFile(m_user, MiB("SequenceCount=9\n", 0));
    ASSERT_EQ(fs::file_size(m_user), 1u << 20);
    PathStore store(m_user, m_global);
    EXPECT_EQ(store.m_nSequenceCount, 9);
}

// The oversized machine-wide file is reported once and ignored, so its ScaleMode=7 is not loaded,
// while the user file is still written from defaults.
TEST_F(DataStoreTest, MachineWideFileThatCannotBeReadIsIgnored)
{
    WriteFile(m_global, MiB("ScaleMode=7\n", 1));
    StderrCapture stderrLines;
    {
        PathStore store(m_user, m_global);
        EXPECT_EQ(FieldsOf(store), DEFAULTS);
    }
    EXPECT_EQ(ReadFile(m_user), FileText(DEFAULTS));
    const std::vector<std::string> lines = stderrLines.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(m_global.string() + " (it is larger than 1 MiB)"), std::string::npos)
        << lines[0];
}

TEST_F(DataStoreTest, ReadOnlyFileIsLoadedButNeverReplaced)
{
    // The user's own file in the user's own folder, made read-only: the folder would let a
    // rename replace it.
    WriteFile(m_user, "SequenceCount=9\n");
    // Mode 0444 counts only without root, hence the drop below.
    chmod(m_user.c_str(), 0444);
    const std::string before = Snapshot(m_user);
    StderrCapture stderrLines;
    {
        // The folder and file go to NOBODY, so the folder is writable by the running user and only
        // the file's mode stops the save.
        AsUnprivileged unprivileged{m_dir, m_user};
        if (!unprivileged.Ok())
            GTEST_SKIP() << "cannot drop root's rights here";
        PathStore store(m_user, m_global);
        EXPECT_EQ(store.m_nSequenceCount, 9);
        store.m_nSequenceCount = 3;
        store.Save();
    }
    // The bytes and mode are unchanged, and no temporary file is left beside it.
    EXPECT_EQ(Snapshot(m_user), before);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Phrasello.conf"});
    // One line for each save skipped: Setup's OK, then the exit.
    const std::string expected = "phrasello: the settings are not saved: " + m_user.string() +
                                 " may not be written (Permission denied)";
    EXPECT_EQ(stderrLines.Lines(), (std::vector<std::string>{expected, expected}));
}

// Each makes the user's file a link to dotfiles/phrasello.conf, whose folder is given.
struct LinkedFile
{
    const char* what;
    bool targetExists;
    std::function<void(const fs::path& link, const fs::path& target)> make;
};

// A relative link is resolved from its own folder, config, so ../dotfiles reaches the target.
const LinkedFile LINKED_FILES[] = {
    {"Relative", true,
     [](const fs::path& link, const fs::path&)
     { fs::create_symlink("../dotfiles/phrasello.conf", link); }},
    {"Absolute", true,
     [](const fs::path& link, const fs::path& target) { fs::create_symlink(target, link); }},
    {"ThroughAnotherLink", true,
     [](const fs::path& link, const fs::path&)
     {
         fs::create_symlink("middle.conf", link);
         fs::create_symlink("../dotfiles/phrasello.conf", link.parent_path() / "middle.conf");
     }},
    // Written through as a shell's redirection would.
    {"TargetMissing", false,
     [](const fs::path& link, const fs::path& target) { fs::create_symlink(target, link); }},
};

void PrintTo(const LinkedFile& c, std::ostream* os)
{
    *os << c.what;
}

class LinkTable : public DataStoreTest, public ::testing::WithParamInterface<LinkedFile>
{
};

// The link's folder is closed and only dotfiles is handed to the unprivileged user. The save
// succeeds only if it writes its temporary file in dotfiles and renames it over the target.
// Afterwards the links must be unchanged and dotfiles must hold only the target. With no target
// yet, the store loads defaults and the save creates the target.
TEST_P(LinkTable, SaveReplacesTheTargetAndKeepsTheLink)
{
    const LinkedFile& c = GetParam();
    const fs::path config = m_dir / "config", dotfiles = m_dir / "dotfiles";
    const fs::path link = config / "Phrasello.conf", target = dotfiles / "phrasello.conf";
    fs::create_directory(config);
    fs::create_directory(dotfiles);
    if (c.targetExists)
        WriteFile(target, "SequenceCount=9\n");
    c.make(link, target);
    // The link's folder is closed: the save must make its temporary file beside the target.
    chmod(m_dir.c_str(), 0755);
    chmod(config.c_str(), 0555);
    const std::string linksBefore = Snapshot(config);

    SettingValues saved = DEFAULTS;
    {
        AsUnprivileged unprivileged{dotfiles, target};
        if (!unprivileged.Ok())
            GTEST_SKIP() << "cannot drop root's rights here";
        PathStore store(link, m_global);
        // 9 comes from an existing target and 5 is the default.
        EXPECT_EQ(store.m_nSequenceCount, c.targetExists ? 9 : 5);
        store.m_nSequenceCount = 3;
        store.Save();
        saved = FieldsOf(store);
    }

    EXPECT_EQ(Snapshot(config), linksBefore);
    EXPECT_EQ(ReadFile(target), FileText(saved));
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(dotfiles))
        entries.push_back(entry.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{"phrasello.conf"});
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkTable, ::testing::ValuesIn(LINKED_FILES),
                         [](const auto& info) { return std::string(info.param.what); });

// Two children each start a save and are killed partway through, leaving two temporary files. Of
// the leftovers, only the one whose time is set back two minutes may be removed by the next save.
// The fresh leftover must stay, and so must every name that merely resembles the pattern, old or
// not.
TEST_F(DataStoreTest, SaveRemovesWhatInterruptedSavesLeftOnlyOnceItIsOld)
{
    PathStore store(m_user, m_global);
    // Two saves cut short as a full disk cuts them (SIGXFSZ), each in a process of its own.
    for (int i = 0; i < 2; ++i)
    {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            // No core file from the killed child, and an 8-byte file-size limit whose default
            // SIGXFSZ action ends the child mid-write.
            const rlimit noCore{0, 0}, tiny{8, 8};
            setrlimit(RLIMIT_CORE, &noCore);
            setrlimit(RLIMIT_FSIZE, &tiny);
            store.Save();
            // _exit runs no destructors or exit handlers, so the child never reaches another save.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The child must have died of SIGXFSZ, not exited normally.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    }
    std::vector<std::string> leftovers = FolderEntries();
    ASSERT_EQ(leftovers.size(), 2u);
    // The prefix, 22 characters, plus a six-character suffix makes 28.
    for (const std::string& name : leftovers)
        ASSERT_TRUE(name.starts_with("Phrasello.conf.saving-") && name.size() == 28) << name;

    // Names near the pattern that are not the program's own; all of them old.
    const std::vector<std::string> others = {
        "Phrasello.conf.backup",        "Phrasello.conf.saving-1234567",
        "Phrasello.conf.saving-12345",  "Other.conf.saving-123456",
        "Phrasello.conf.saving-folder", "Phrasello.conf.saving-link00"};
    // The near-misses differ in suffix length, in base name, or in being a folder or a link with a
    // six-character suffix.
    for (const std::string& name : others)
        if (name.ends_with("folder"))
            fs::create_directory(m_dir / name);
        else if (name.ends_with("link00"))
            fs::create_symlink("Phrasello.conf", m_dir / name);
        else
            WriteFile(m_dir / name, "mine");
    // One leftover and the others from two minutes ago; the second just written.
    const timespec twoMinutesAgo[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
    // AT_SYMLINK_NOFOLLOW ages the link itself, not the file it points to.
    for (const std::string& name : others)
        ASSERT_EQ(utimensat(AT_FDCWD, (m_dir / name).c_str(), twoMinutesAgo, AT_SYMLINK_NOFOLLOW),
                  0);
    // Only the first leftover is aged; the second keeps its fresh time.
    ASSERT_EQ(utimensat(AT_FDCWD, (m_dir / leftovers[0]).c_str(), twoMinutesAgo, 0), 0);

    store.Save();

    std::vector<std::string> expected = others;
    expected.push_back("Phrasello.conf");
    expected.push_back(leftovers[1]);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderEntries(), expected);
    // The cleanup must not stop the save itself from writing the defaults.
    EXPECT_EQ(ReadFile(m_user), FileText(DEFAULTS));
}

} // namespace
