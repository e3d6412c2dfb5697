// What the settings tests and the fuzz target share: a store over files of their choosing and
// its sixteen fields by value name.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "settings/data_store.h"

// Derives from WDataStore only to take both file locations as std::filesystem paths; the fuzz
// target builds one per load, including one over a path with no file as the baseline for a file
// the store would not read.
struct PathStore : WDataStore
{
    // User file first, machine-wide file second, each converted through path::string() before it
    // reaches the base constructor.
    PathStore(const std::filesystem::path& user, const std::filesystem::path& global)
        : WDataStore(wxString(user.string()), wxString(global.string()))
    {
    }
};

// In the order of the file.
inline const char* const SETTING_NAMES[] = {"SequenceCount",  "RandomIntervalSize",
                                            "PianoKeyLow",    "PianoKeyHigh",
                                            "TuningNoteIsA",  "ScaleMode",
                                            "KeySignature",   "ScaleOctaves",
                                            "ScaleDirection", "ScaleChoiceMask",
                                            "AutoRepeat",     "AutoRepeatDelay",
                                            "RaveroMode",     "PlayIntervalSimultaneously",
                                            "TopFramePosX",   "TopFramePosY"};

using SettingValues = std::map<std::string, long long>;

// Snapshots the sixteen fields under the names in SETTING_NAMES, so two stores compare with == and
// print by name; the map keeps its keys sorted by name, not in file order.
inline SettingValues FieldsOf(const WDataStore& store)
{
    // Each value widens to long long, bools as 0 or 1, so one map type holds them all.
    return {{"SequenceCount", store.m_nSequenceCount},
            {"RandomIntervalSize", store.m_nRandomIntervalSize},
            {"PianoKeyLow", store.m_nPianoKeyLow},
            {"PianoKeyHigh", store.m_nPianoKeyHigh},
            {"TuningNoteIsA", store.m_bTuningNoteIsA},
            {"ScaleMode", store.m_nScaleMode},
            {"KeySignature", store.m_nKeySignature},
            {"ScaleOctaves", store.m_nScaleOctaves},
            {"ScaleDirection", store.m_nScaleDirection},
            {"ScaleChoiceMask", store.m_nScaleChoiceMask},
            {"AutoRepeat", store.m_bAutoRepeat},
            {"AutoRepeatDelay", store.m_nAutoRepeatDelay},
            {"RaveroMode", store.m_nRaveroMode},
            {"PlayIntervalSimultaneously", store.m_bPlayIntervalSimultaneously},
            {"TopFramePosX", store.m_nTopFramePosX},
            {"TopFramePosY", store.m_nTopFramePosY}};
}
