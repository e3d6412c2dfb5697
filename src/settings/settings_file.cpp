#include "settings/settings_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/convauto.h>
#include <wx/wxcrt.h>

namespace
{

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

} // namespace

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
