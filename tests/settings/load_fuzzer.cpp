// Loads arbitrary file text as the user's (or the machine-wide) settings file. Whatever the
// text, every setting must come out valid, the toolkit must not assert, and the save must
// write the sixteen values, which load back as they were, unless the store refused to read
// the file: then it must have loaded as if there were none and left the file alone.
#include "store_access.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <wx/debug.h>

namespace fs = std::filesystem;

namespace
{

void Fail(const char* what)
{
    std::fprintf(stderr, "settings load: %s\n", what);
    std::abort();
}

void OnAssert(const wxString& file, int line, const wxString&, const wxString& cond,
              const wxString& msg)
{
    std::fprintf(stderr, "assertion %s:%d %s %s\n", static_cast<const char*>(file.utf8_str()), line,
                 static_cast<const char*>(cond.utf8_str()),
                 static_cast<const char*>(msg.utf8_str()));
    std::abort();
}

// A folder of its own for each run, in memory where there is one: every save syncs.
struct Folder
{
    Folder()
    {
        const fs::path base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path();
        std::string pattern = (base / "settings-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            Fail("no temporary folder");
        path = pattern;
    }
    ~Folder() { fs::remove_all(path); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    fs::path path;
};

void Check(const WDataStore& s)
{
    if (s.m_nSequenceCount < 1 || s.m_nSequenceCount > 20)
        Fail("SequenceCount");
    if (s.m_nRandomIntervalSize < 2 || s.m_nRandomIntervalSize > 24)
        Fail("RandomIntervalSize");
    if (s.m_nPianoKeyLow < 1 || s.m_nPianoKeyHigh > 88 || s.m_nPianoKeyHigh < s.m_nPianoKeyLow)
        Fail("piano range");
    if (s.m_nScaleMode > 14 || s.m_nKeySignature < 0 || s.m_nKeySignature > 11)
        Fail("ScaleMode or KeySignature");
    if (s.m_nScaleOctaves < 1 || s.m_nScaleOctaves > 7 || s.m_nScaleDirection > DIR_UP_AND_DOWN)
        Fail("ScaleOctaves or ScaleDirection");
    if (s.m_nScaleChoiceMask > 0x7FFF || s.m_nAutoRepeatDelay > 30 || s.m_nRaveroMode > 5)
        Fail("ScaleChoiceMask, AutoRepeatDelay or RaveroMode");
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Text(const SettingValues& values)
{
    std::string str;
    for (const auto& [name, n] : values)
        str += name + "=" + std::to_string(n) + " ";
    return str;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool handlerSet = (wxSetAssertHandler(OnAssert), true);
    (void)handlerSet;

    const Folder folder;
    const fs::path user = folder.path / "Phrasello.conf";
    const fs::path global = folder.path / "global.conf";
    // An odd first byte makes the text the machine-wide file's, beside an empty user's file.
    const bool bGlobal = size > 0 && (data[0] & 1);
    std::ofstream(bGlobal ? global : user, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (bGlobal)
        std::ofstream{user};

    PathStore store(user, global);
    Check(store);
    store.Save();

    // A file the store would not read (its groups nested too deep, say) loads as no file and
    // is left as it was.
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (!bGlobal && ReadAll(user) == input &&
        FieldsOf(store) == FieldsOf(PathStore(folder.path / "none", global)))
        return 0;

    std::ifstream in(user, std::ios::binary);
    std::string line;
    for (const char* name : SETTING_NAMES)
        if (!std::getline(in, line) || line.rfind(name + std::string("="), 0) != 0)
            Fail("the save did not write the sixteen values");
    if (std::getline(in, line))
        Fail("the save wrote more than the sixteen values");

    // A machine-wide file may lock keys ("!Key=") and so overrule the user's saved values.
    PathStore again(user, global);
    Check(again);
    if (!bGlobal && FieldsOf(store) != FieldsOf(again))
    {
        std::fprintf(stderr, "loaded %s\nreloaded %s\n", Text(FieldsOf(store)).c_str(),
                     Text(FieldsOf(again)).c_str());
        Fail("the saved file loads differently");
    }
    return 0;
}
