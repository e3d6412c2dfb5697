// The sixteen settings that outlive a run, kept in the user's configuration file.
#pragma once

#include <atomic>
#include <cstdint>

#include <wx/fileconf.h>

#include "model/note_array.h"

// Reads every setting once when constructed; writes all of them back on Save and when
// destroyed. The user's file is $XDG_CONFIG_HOME/Phrasello.conf (else
// ~/.config/Phrasello.conf); /etc/Phrasello.conf fills in values the user's file lacks and is
// never written. A missing or bad value quietly takes its default.
//
// A file that exists but cannot be read (no permission, an I/O error, over 1 MiB, not a plain
// file, groups nested deeper than the toolkit can free) is left out of the load with one line
// on stderr; the user's is then never written.
class WDataStore : public wxFileConfig
{
public:
    WDataStore();
    ~WDataStore() override;

    void Load();
    // Replaces the user's file as a whole or, on any failure, leaves it as it was; through a
    // symbolic link, the file it leads to is replaced and the link kept. A file the user may
    // not write is not replaced, with one line on stderr. Other failures are not reported:
    // the settings stay in memory and the program goes on.
    void Save();
    using wxFileConfig::Save; // keeps the toolkit's stream overload visible

    std::uint8_t m_nSequenceCount;
    std::int8_t m_nRandomIntervalSize;
    std::int8_t m_nPianoKeyLow;
    std::int8_t m_nPianoKeyHigh;
    bool m_bTuningNoteIsA;
    std::uint8_t m_nScaleMode;
    std::int8_t m_nKeySignature;
    std::uint8_t m_nScaleOctaves;
    ScaleDir m_nScaleDirection;
    std::uint32_t m_nScaleChoiceMask;
    bool m_bAutoRepeat;
    // Seconds; the playing dialog's worker reads it while the UI thread may change it.
    std::atomic<std::uint8_t> m_nAutoRepeatDelay;
    std::uint8_t m_nRaveroMode;
    bool m_bPlayIntervalSimultaneously;
    std::int32_t m_nTopFramePosX; // NO_POSITION when no window position is stored
    std::int32_t m_nTopFramePosY;

    static constexpr std::int32_t NO_POSITION = 0x7FFFFFFF;

protected:
    // For tests only: other files in place of the user's and the machine-wide one.
    WDataStore(const wxString& strUserFile, const wxString& strGlobalFile);

private:
    struct WFiles;
    explicit WDataStore(const WFiles& files);

    wxString m_strUserFile;
    // It could not be read: what it holds is unknown, so it is never replaced.
    bool m_bKeepUserFile;
};
