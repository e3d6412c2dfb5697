#include "settings/data_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/utils.h>

#include "settings/settings_file.h"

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

void SayOnStderr(const wxString& str)
{
    std::fprintf(stderr, "phrasello: %s\n", static_cast<const char*>(str.utf8_str()));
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
