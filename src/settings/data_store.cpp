#include "settings/data_store.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/convauto.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/utils.h>

namespace
{

const wxString APP_NAME = "Phrasello";
const wxString VENDOR_NAME = "Calvenor Industries";
const wxString GLOBAL_FILE = "/etc/Phrasello.conf";

// Reading a hand-edited file, the toolkit reports odd lines as errors and some (a line
// "=5") as failed assertions: boxes in front of the user for what is only a bad value.
class WQuietToolkit
{
public:
    WQuietToolkit() : m_pfnOldHandler(wxSetAssertHandler(nullptr)) {}
    ~WQuietToolkit() { wxSetAssertHandler(m_pfnOldHandler); }
    WQuietToolkit(const WQuietToolkit&) = delete;
    WQuietToolkit& operator=(const WQuietToolkit&) = delete;

private:
    wxLogNull m_noLog;
    wxAssertHandler_t m_pfnOldHandler;
};

// A temporary made in the base's initialiser lives exactly as long as the base's reading of
// the files.
const wxString& Quietly(const WQuietToolkit&, const wxString& str)
{
    return str;
}

wxString UserFilePath()
{
    // A relative XDG_CONFIG_HOME is invalid and to be ignored.
    wxString strFolder;
    if (!wxGetEnv("XDG_CONFIG_HOME", &strFolder) || !wxIsAbsolutePath(strFolder))
        strFolder = wxGetHomeDir() + "/.config";
    return strFolder + "/" + APP_NAME + ".conf";
}

// The C library's strtoul and strtol with a 32-bit long in the C locale, whatever long and
// the locale are here: leading white space and a sign, then nothing but digits.
bool ParseMagnitude(const wxString& str, bool& bNegative, std::uint64_t& nMagnitude)
{
    auto it = str.begin();
    const auto itEnd = str.end();
    while (it != itEnd &&
           ((*it).GetValue() == ' ' || ((*it).GetValue() >= '\t' && (*it).GetValue() <= '\r')))
        ++it;
    bNegative = false;
    if (it != itEnd && (*it == '+' || *it == '-'))
    {
        bNegative = *it == '-';
        ++it;
    }
    if (it == itEnd)
        return false;
    nMagnitude = 0;
    for (; it != itEnd; ++it)
    {
        const wxUniChar::value_type c = (*it).GetValue();
        if (c < '0' || c > '9')
            return false;
        nMagnitude = nMagnitude * 10 + (c - '0');
        if (nMagnitude > UINT32_MAX)
            return false;
    }
    return true;
}

bool ParseUnsigned32(const wxString& str, std::uint32_t& n)
{
    bool bNegative;
    std::uint64_t nMagnitude;
    if (!ParseMagnitude(str, bNegative, nMagnitude))
        return false;
    n = static_cast<std::uint32_t>(bNegative ? 0 - nMagnitude : nMagnitude);
    return true;
}

bool ParseSigned32(const wxString& str, std::int32_t& n)
{
    bool bNegative;
    std::uint64_t nMagnitude;
    if (!ParseMagnitude(str, bNegative, nMagnitude) ||
        nMagnitude > (bNegative ? std::uint64_t{1} << 31 : INT32_MAX))
        return false;
    n = static_cast<std::int32_t>(bNegative ? -static_cast<std::int64_t>(nMagnitude)
                                            : static_cast<std::int64_t>(nMagnitude));
    return true;
}

// Files larger than this are not read: none of ours comes near it, and the toolkit needs
// seconds and hundreds of megabytes for a file of tens of megabytes.
constexpr std::size_t MAX_FILE_SIZE = 1 << 20;
// The toolkit frees a group's subgroups recursively; a file of one line "[a/a/a/...]" some
// hundred thousand levels deep (well under MAX_FILE_SIZE) overflows the stack.
constexpr std::size_t MAX_GROUP_DEPTH = 100;

// A save writes the new file under the settings file's name with this and six random
// letters or digits added, then renames it.
const std::string TEMP_INFIX = ".saving-";
// An interrupted save's temporary file is removed by a later save once it is this old; a
// younger one may be another copy of the program saving at the same moment.
constexpr time_t LEFTOVER_AGE_S = 60;

void SayOnStderr(const wxString& str)
{
    std::fprintf(stderr, "phrasello: %s\n", static_cast<const char*>(str.utf8_str()));
}

// The path up to its last '/', that included.
std::string FolderOf(const std::string& strPath)
{
    const std::size_t nSlash = strPath.rfind('/');
    return nSlash == std::string::npos ? "./" : strPath.substr(0, nSlash + 1);
}

// Closes the descriptor when it goes.
class WFd
{
public:
    explicit WFd(int fd) : m_fd(fd) {}
    ~WFd()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    WFd(const WFd&) = delete;
    WFd& operator=(const WFd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// How many levels deep the groups of the text may nest at most: the toolkit reads the text as
// lines, and a line whose first character after white space is '[' names a group path of
// '/'-separated parts.
std::size_t DeepestGroup(const wxString& strText)
{
    std::size_t nDeepest = 0, nDepth = 0;
    bool bLineStart = true, bGroupLine = false;
    for (const wxUniChar c : strText)
    {
        if (c == '\n' || c == '\r')
        {
            bLineStart = true;
            bGroupLine = false;
        }
        else if (bLineStart && !wxIsspace(c))
        {
            bLineStart = false;
            bGroupLine = c == '[';
            nDepth = 1;
        }
        else if (bGroupLine && c == '/')
            ++nDepth;
        if (bGroupLine)
            nDeepest = std::max(nDeepest, nDepth);
    }
    return nDeepest;
}

// Why the file cannot be loaded; empty when it can, and when there is none.
wxString WhyUnreadable(const std::string& strPath)
{
    // Not blocking: the file may be a pipe nobody writes to.
    const WFd fd(open(strPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0)
        return errno == ENOENT ? wxString() : wxString(std::strerror(errno));
    struct stat st;
    if (fstat(fd.Get(), &st) != 0)
        return std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return "it is a folder";
    if (!S_ISREG(st.st_mode))
        return "it is not a plain file";

    std::string strBytes;
    char abBuffer[65536];
    for (;;)
    {
        const ssize_t nRead = read(fd.Get(), abBuffer, sizeof abBuffer);
        if (nRead < 0 && errno == EINTR)
            continue;
        if (nRead < 0)
            return std::strerror(errno);
        if (nRead == 0)
            break;
        strBytes.append(abBuffer, static_cast<std::size_t>(nRead));
        if (strBytes.size() > MAX_FILE_SIZE)
            return "it is larger than 1 MiB";
    }
    // Decoded as the toolkit decodes it, which also reads UTF-16 and UTF-32 files.
    if (DeepestGroup(wxString(strBytes.data(), wxConvAuto(), strBytes.size())) > MAX_GROUP_DEPTH)
        return wxString::Format("its groups nest more than %zu deep", MAX_GROUP_DEPTH);
    return {};
}

// True when the file can be read or does not exist; else says why on stderr, then what
// follows from it.
bool MayRead(const wxString& strPath, const char* pszWhat, const char* pszSoWhat)
{
    const wxString strWhy = WhyUnreadable(std::string(strPath.fn_str()));
    if (strWhy.empty())
        return true;
    SayOnStderr(
        wxString::Format("cannot read %s %s (%s); %s", pszWhat, strPath, strWhy, pszSoWhat));
    return false;
}

// The file a symbolic link leads to, through any chain of links; strPath itself when it is
// not a link. Nothing for a loop or a link that cannot be read.
std::optional<std::string> FinalTarget(std::string strPath)
{
    for (int nLinks = 0; nLinks < 40; ++nLinks)
    {
        struct stat st;
        if (lstat(strPath.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return strPath;
        std::string strTarget(PATH_MAX, '\0');
        const ssize_t nLength = readlink(strPath.c_str(), strTarget.data(), strTarget.size());
        if (nLength < 0 || static_cast<std::size_t>(nLength) == strTarget.size())
            return std::nullopt;
        strTarget.resize(static_cast<std::size_t>(nLength));
        // A relative target is relative to the link's own folder.
        strPath = strTarget.front() == '/' ? strTarget : FolderOf(strPath) + strTarget;
    }
    return std::nullopt;
}

// Removes what interrupted saves left beside strPath: plain files of the temporary name
// pattern, old enough that no save can still be writing them.
void RemoveLeftovers(const std::string& strPath)
{
    const std::string strFolder = FolderOf(strPath);
    const std::string strPrefix = strPath.substr(strFolder.size()) + TEMP_INFIX;
    DIR* pDir = opendir(strFolder.c_str());
    if (!pDir)
        return;
    const time_t now = time(nullptr);
    while (const dirent* pEntry = readdir(pDir))
    {
        const std::string_view name = pEntry->d_name;
        if (name.size() != strPrefix.size() + 6 || !name.starts_with(strPrefix) ||
            !std::all_of(name.end() - 6, name.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            continue;
        struct stat st;
        if (fstatat(dirfd(pDir), pEntry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_mtime <= now - LEFTOVER_AGE_S)
            unlinkat(dirfd(pDir), pEntry->d_name, 0);
    }
    closedir(pDir);
}

// Writes the whole text to a temporary file beside strPath, flushes it to the disk and
// renames it over strPath, so a crash or a full disk leaves the old file as it was.
bool ReplaceFile(const std::string& strPath, const std::string& strText)
{
    std::string strTemp = strPath + TEMP_INFIX + "XXXXXX";
    const int fd = mkostemp(strTemp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;

    struct stat st;
    bool bOk = stat(strPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
               fchmod(fd, st.st_mode & 07777) == 0;
    for (size_t nDone = 0; bOk && nDone < strText.size();)
    {
        const ssize_t nWritten = write(fd, strText.data() + nDone, strText.size() - nDone);
        if (nWritten < 0 && errno == EINTR)
            continue;
        bOk = nWritten > 0;
        if (bOk)
            nDone += static_cast<size_t>(nWritten);
    }
    bOk = bOk && fsync(fd) == 0;
    bOk = close(fd) == 0 && bOk;
    bOk = bOk && rename(strTemp.c_str(), strPath.c_str()) == 0;
    if (!bOk)
    {
        unlink(strTemp.c_str());
        return false;
    }

    // The rename itself reaches the disk with the folder.
    const WFd fdFolder(open(FolderOf(strPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fdFolder.Get() >= 0)
        fsync(fdFolder.Get());
    return true;
}

} // namespace

// The two files, each with whether the toolkit may read it.
struct WDataStore::WFiles
{
    wxString strUser;
    bool bReadUser;
    wxString strGlobal;
    bool bReadGlobal;
};

WDataStore::WDataStore() : WDataStore(UserFilePath(), GLOBAL_FILE) {}

WDataStore::WDataStore(const wxString& strUserFile, const wxString& strGlobalFile)
    // Braces: the user's file is looked at first.
    : WDataStore(WFiles{strUserFile,
                        MayRead(strUserFile, "the settings file",
                                "starting from the defaults and leaving the file as it is"),
                        strGlobalFile,
                        MayRead(strGlobalFile, "the machine-wide settings file", "ignoring it")})
{
}

WDataStore::WDataStore(const WFiles& files)
    // A file left out is named to the toolkit neither by name nor by style, else it would
    // make up a default name. The paths are absolute already; the relative-path style keeps
    // the toolkit from resolving them against its standard folders, which need an
    // application object.
    : wxFileConfig(Quietly(WQuietToolkit(), APP_NAME), VENDOR_NAME,
                   files.bReadUser ? files.strUser : wxString(),
                   files.bReadGlobal ? files.strGlobal : wxString(),
                   (files.bReadUser ? wxCONFIG_USE_LOCAL_FILE : 0) |
                       (files.bReadGlobal ? wxCONFIG_USE_GLOBAL_FILE : 0) |
                       wxCONFIG_USE_RELATIVE_PATH),
      m_strUserFile(files.strUser), m_bKeepUserFile(!files.bReadUser)
{
    // The toolkit's own flush deletes the old file before renaming the new one; Save
    // replaces the file itself.
    DisableAutoSave();
    // Values are numbers as written, not texts to expand.
    SetExpandEnvVars(false);
    Load();
}

WDataStore::~WDataStore()
{
    Save();
}

void WDataStore::Load()
{
    // The number when the value exists, parses and lies in nLow..nHigh; else nDefault.
    const auto numberOr = [this](const wxString& strName, auto pfnParse, auto nLow, auto nHigh,
                                 decltype(nLow) nDefault)
    {
        wxString str;
        decltype(nLow) n;
        return Read(strName, &str) && pfnParse(str, n) && nLow <= n && n <= nHigh ? n : nDefault;
    };
    const auto unsignedOr = [&](const wxString& strName, std::uint32_t nLow, std::uint32_t nHigh,
                                std::uint32_t nDefault)
    { return numberOr(strName, ParseUnsigned32, nLow, nHigh, nDefault); };
    const auto signedOr =
        [&](const wxString& strName, std::int32_t nLow, std::int32_t nHigh, std::int32_t nDefault)
    { return numberOr(strName, ParseSigned32, nLow, nHigh, nDefault); };
    const auto flagOr = [&](const wxString& strName, bool bDefault)
    { return unsignedOr(strName, 0, UINT32_MAX, bDefault ? 1 : 0) != 0; };

    const std::int32_t nFirstKey = g_aNoteInfo[0].nPianoKey;
    const std::int32_t nLastKey = g_aNoteInfo[g_ctNoteInfo - 1].nPianoKey;

    m_nSequenceCount = static_cast<std::uint8_t>(unsignedOr("SequenceCount", 1, 20, 5));
    m_nRandomIntervalSize = static_cast<std::int8_t>(unsignedOr("RandomIntervalSize", 2, 24, 12));
    m_nPianoKeyLow = static_cast<std::int8_t>(
        signedOr("PianoKeyLow", nFirstKey, nLastKey, std::max(nFirstKey, 16)));
    m_nPianoKeyHigh = static_cast<std::int8_t>(
        signedOr("PianoKeyHigh", nFirstKey, nLastKey, std::min(nLastKey, 64)));
    m_bTuningNoteIsA = flagOr("TuningNoteIsA", true);
    m_nScaleMode = static_cast<std::uint8_t>(unsignedOr("ScaleMode", 0, 14, 0));
    m_nKeySignature = static_cast<std::int8_t>(unsignedOr("KeySignature", 0, 11, 0));
    m_nScaleOctaves = static_cast<std::uint8_t>(unsignedOr("ScaleOctaves", 1, 7, 1));
    m_nScaleDirection = static_cast<ScaleDir>(unsignedOr("ScaleDirection", 0, 2, DIR_UP));
    m_nScaleChoiceMask = unsignedOr("ScaleChoiceMask", 0, 0x7FFF, 0x7FFF);
    m_bAutoRepeat = flagOr("AutoRepeat", true);
    m_nAutoRepeatDelay = static_cast<std::uint8_t>(unsignedOr("AutoRepeatDelay", 0, 30, 4));
    m_nRaveroMode = static_cast<std::uint8_t>(unsignedOr("RaveroMode", 0, 5, 3));
    m_bPlayIntervalSimultaneously = flagOr("PlayIntervalSimultaneously", false);

    // The position is one pair: half of it is no position.
    wxString strX, strY;
    std::int32_t nX, nY;
    if (Read("TopFramePosX", &strX) && ParseSigned32(strX, nX) && Read("TopFramePosY", &strY) &&
        ParseSigned32(strY, nY))
    {
        m_nTopFramePosX = nX;
        m_nTopFramePosY = nY;
    }
    else
    {
        m_nTopFramePosX = NO_POSITION;
        m_nTopFramePosY = NO_POSITION;
    }

    if (m_nPianoKeyHigh < m_nPianoKeyLow)
        m_nPianoKeyHigh = m_nPianoKeyLow;
}

void WDataStore::Save()
{
    if (m_bKeepUserFile)
        return;
    wxLogNull noLog;

    // Only the sixteen values go into the file, whatever else the old one held, so they are
    // written to a configuration of their own rather than to the one read from the files.
    wxFileConfig cfgText(wxEmptyString, wxEmptyString, wxEmptyString, wxEmptyString, 0);
    const auto put = [&cfgText](const wxString& strName, long long n)
    { cfgText.Write(strName, wxString::Format("%lld", n)); };
    // 8-bit fields are written as their unsigned byte.
    const auto byte = [](auto n) { return static_cast<std::uint8_t>(n); };

    put("SequenceCount", byte(m_nSequenceCount));
    put("RandomIntervalSize", byte(m_nRandomIntervalSize));
    put("PianoKeyLow", byte(m_nPianoKeyLow));
    put("PianoKeyHigh", byte(m_nPianoKeyHigh));
    put("TuningNoteIsA", m_bTuningNoteIsA ? 1 : 0);
    put("ScaleMode", m_nScaleMode);
    put("KeySignature", byte(m_nKeySignature));
    put("ScaleOctaves", byte(m_nScaleOctaves));
    put("ScaleDirection", byte(m_nScaleDirection));
    put("ScaleChoiceMask", m_nScaleChoiceMask);
    put("AutoRepeat", m_bAutoRepeat ? 1 : 0);
    put("AutoRepeatDelay", m_nAutoRepeatDelay.load());
    put("RaveroMode", byte(m_nRaveroMode));
    put("PlayIntervalSimultaneously", m_bPlayIntervalSimultaneously ? 1 : 0);
    // Signed, so a window left of the main monitor keeps its place.
    put("TopFramePosX", m_nTopFramePosX);
    put("TopFramePosY", m_nTopFramePosY);

    wxMemoryOutputStream stream;
    if (!cfgText.Save(stream, wxConvUTF8))
        return;
    std::string strText(stream.GetSize(), '\0');
    stream.CopyTo(strText.data(), strText.size());

    // A first run may find no folder for the file yet.
    const wxFileName fnPath(m_strUserFile);
    if (!fnPath.DirExists() && !wxFileName::Mkdir(fnPath.GetPath(), 0700, wxPATH_MKDIR_FULL))
        return;
    const std::optional<std::string> strTarget = FinalTarget(std::string(m_strUserFile.fn_str()));
    if (!strTarget)
        return;
    if (faccessat(AT_FDCWD, strTarget->c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
    {
        const wxString strWhy = std::strerror(errno);
        SayOnStderr(wxString::Format("the settings are not saved: %s may not be written (%s)",
                                     wxString(strTarget->c_str(), *wxConvFileName), strWhy));
        return;
    }
    RemoveLeftovers(*strTarget);
    ReplaceFile(*strTarget, strText);
}
