/*
 * Holds the fixed tables of scale rules and of key, pitch and interval names, with a lookup of a
 * rule by id and fillers that copy names into a wxArrayString. The fillers keep table order, so an
 * index in a filled list is the row, pitch class or half-step count it came from.
 */
#include "model/scale_rules.h"

#include <iterator>

// In every row, nId equals its position and ctIntervals equals the number of degrees listed. The
// settings' ScaleMode range 0..14 matches these fifteen rows.
const ScaleRule g_aScaleRules[g_ctScaleRules] = {
    {0, "IDCB_CHROMATIC", "Chromatic", 11, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {1, "IDCB_MAJOR", "Major/Ionian", 6, {2, 4, 5, 7, 9, 11}},
    {2, "IDCB_NATURAL_MINOR", "Natural Minor/Aeolian", 6, {2, 3, 5, 7, 8, 10}},
    {3, "IDCB_HARMONIC_MINOR", "Harmonic Minor", 6, {2, 3, 5, 7, 8, 11}},
    {4, "IDCB_MELODIC_MINOR", "Melodic Minor", 6, {2, 3, 5, 7, 9, 11}},
    {5, "IDCB_BLUES", "Blues", 5, {3, 5, 6, 7, 10}},
    {6, "IDCB_DIMINISHED", "Diminished", 7, {2, 3, 5, 6, 8, 9, 11}},
    {7, "IDCB_ALTERED", "Altered", 6, {1, 3, 4, 6, 8, 10}},
    {8, "IDCB_PENTATONIC", "Pentatonic", 4, {2, 4, 7, 9}},
    {9, "IDCB_DORIAN", "Dorian", 6, {2, 3, 5, 7, 9, 10}},
    {10, "IDCB_LYDIAN", "Lydian", 6, {2, 4, 6, 7, 9, 11}},
    {11, "IDCB_MIXOLYDIAN", "Mixolydian", 6, {2, 4, 5, 7, 9, 10}},
    {12, "IDCB_LOCRIAN", "Locrian", 6, {1, 3, 5, 6, 8, 10}},
    {13, "IDCB_PHRYGIAN", "Phrygian", 6, {1, 3, 5, 7, 8, 10}},
    {14, "IDCB_GOSPEL", "Gospel", 5, {2, 3, 4, 7, 9}},
};

// Sharps only, indexed by the root's pitch class in the same order as g_aszPitchNames.
const char* const g_aszKeyNames[g_ctKeySignatures] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                      "F#", "G",  "G#", "A",  "A#", "B"};

const char* const g_aszPitchNames[12] = {"C",     "C#/Db", "D",     "D#/Eb", "E",     "F",
                                         "F#/Gb", "G",     "G#/Ab", "A",     "A#/Bb", "B"};

const char* const g_aszIntervalNames[25] = {
    "Perfect unison",
    "Minor 2nd, Augmented unison",
    "Major 2nd, Diminished 3rd",
    "Minor 3rd, Augmented 2nd",
    "Major 3rd, Diminished 4th",
    "Perfect 4th, Augmented 3rd",
    "Diminished 5th, Augmented 4th, Tritone",
    "Perfect 5th, Diminished 6th",
    "Minor 6th, Augmented 5th",
    "Major 6th, Diminished 7th",
    "Minor 7th, Augmented 6th",
    "Major 7th, Diminished 8th",
    "Octave, Perfect 8th, Augmented 7th",
    "Minor 9th, Augmented 8th",
    "Major 9th, Diminished 10th",
    "Minor 10th, Augmented 9th",
    "Major 10th, Diminished 11th",
    "Perfect 11th, Augmented 10th",
    "Diminished 12th, Augmented 11th",
    "Perfect 12th, Diminished 13th",
    "Minor 13th, Augmented 12th",
    "Major 13th, Diminished 14th",
    "Minor 14th, Augmented 13th",
    "Major 14th, Diminished 15th",
    "2 Octaves, Perfect 15th",
};

const ScaleRule* FindScaleRule(std::uint8_t nId)
{
    // Searches from the last row down, so if two rows shared an id the later one would be
    // returned. In this table each id is unique.
    for (int i = g_ctScaleRules - 1; i >= 0; --i)
    {
        if (g_aScaleRules[i].nId == nId)
            return &g_aScaleRules[i];
    }
    return nullptr;
}

void FillScaleNames(wxArrayString& names)
{
    names.Clear();
    for (const ScaleRule& rule : g_aScaleRules)
        names.Add(rule.pszName);
}

void FillKeyNames(wxArrayString& names)
{
    names.Clear();
    for (const char* pszName : g_aszKeyNames)
        names.Add(pszName);
}

void FillIntervalNames(wxArrayString& names, std::int8_t n)
{
    names.Clear();
    const int nNames = std::size(g_aszIntervalNames);
    // The second bound caps any larger n at the 25 names.
    for (int i = 0; i <= n && i < nNames; ++i)
        names.Add(g_aszIntervalNames[i]);
}

void FillOctaveCounts(wxArrayString& names)
{
    names.Clear();
    // Seven entries, matching the ScaleOctaves setting's range of 1..7: entry i stands for i + 1
    // octaves.
    for (char ch = '1'; ch <= '7'; ++ch)
        names.Add(wxString(ch));
}
