// Scales and modes, and the names of keys, pitch classes and intervals.
#pragma once

#include <cstdint>

#include <wx/arrstr.h>

struct ScaleRule
{
    std::uint8_t nId;            // row index; scale-mode choice index; bit of the scale mask
    const char* pszCheckBoxName; // the rule's check box in the scale recognition panel
    const char* pszName;
    std::uint8_t ctIntervals;
    // Degrees above the root in half steps, ascending, without the root and the octave.
    std::uint8_t aIntervals[15];
};

inline constexpr std::uint32_t g_ctScaleRules = 15;
extern const ScaleRule g_aScaleRules[g_ctScaleRules];

// Keys are 0..11, the root's pitch class.
inline constexpr std::uint32_t g_ctKeySignatures = 12;
extern const char* const g_aszKeyNames[g_ctKeySignatures];
// Indexed by pitch class: "C", "C#/Db", ...
extern const char* const g_aszPitchNames[12];
// Indexed by half steps, 0..24.
extern const char* const g_aszIntervalNames[25];

// Null when no rule has the id.
const ScaleRule* FindScaleRule(std::uint8_t nId);

// Each filler empties the array first.
void FillScaleNames(wxArrayString& names);
void FillKeyNames(wxArrayString& names);
// The names of 0..n half steps, at most all 25; none when n < 0.
void FillIntervalNames(wxArrayString& names, std::int8_t n);
// "1" .. "7".
void FillOctaveCounts(wxArrayString& names);
