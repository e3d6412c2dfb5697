/*
 * Checks the fixed scale table and the fillers that turn tables into wxArrayString lists for
 * choice controls. Each row's id equals its index, so FindScaleRule can be checked against direct
 * indexing. Every filler is handed an array that already holds entries, which shows that the
 * filler replaces the old contents rather than appending to them.
 */
#include "model/scale_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Converting to std::string lets a whole list compare in one EXPECT_EQ and print readably when it
// fails.
std::vector<std::string> Strings(const wxArrayString& names)
{
    std::vector<std::string> strings;
    for (const wxString& name : names)
        strings.push_back(name.utf8_string());
    return strings;
}

// An array that already holds something, to show that a filler replaces it.
wxArrayString Stale()
{
    wxArrayString names;
    names.Add("stale");
    names.Add("entries");
    return names;
}

TEST(ScaleRules, FindByIdFromTheTable)
{
    ASSERT_NE(FindScaleRule(0), nullptr);
    EXPECT_STREQ(FindScaleRule(0)->pszName, "Chromatic");
    ASSERT_NE(FindScaleRule(14), nullptr);
    EXPECT_STREQ(FindScaleRule(14)->pszName, "Gospel");
    EXPECT_STREQ(FindScaleRule(14)->pszCheckBoxName, "IDCB_GOSPEL");
    // Ids past the last row, from 15 up to the top of the uint8 range, find nothing.
    EXPECT_EQ(FindScaleRule(15), nullptr);
    EXPECT_EQ(FindScaleRule(255), nullptr);
    for (std::uint8_t nId = 0; nId < g_ctScaleRules; ++nId)
        EXPECT_EQ(FindScaleRule(nId), &g_aScaleRules[nId]) << int(nId);
}

// The degrees drive every builder; a slip in one row changes what the user hears.
TEST(ScaleRules, DegreesOfEveryRule)
{
    // Degrees are half steps above the tonic, with the tonic itself left out: major's 2, 4, 5, 7,
    // 9, 11 puts D, E, F, G, A and B above C.
    const std::vector<std::vector<int>> aDegrees = {
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, // Chromatic
        {2, 4, 5, 7, 9, 11},                 // Major/Ionian
        {2, 3, 5, 7, 8, 10},                 // Natural Minor/Aeolian
        {2, 3, 5, 7, 8, 11},                 // Harmonic Minor
        {2, 3, 5, 7, 9, 11},                 // Melodic Minor
        {3, 5, 6, 7, 10},                    // Blues
        {2, 3, 5, 6, 8, 9, 11},              // Diminished
        {1, 3, 4, 6, 8, 10},                 // Altered
        {2, 4, 7, 9},                        // Pentatonic
        {2, 3, 5, 7, 9, 10},                 // Dorian
        {2, 4, 6, 7, 9, 11},                 // Lydian
        {2, 4, 5, 7, 9, 10},                 // Mixolydian
        {1, 3, 5, 6, 8, 10},                 // Locrian
        {1, 3, 5, 7, 8, 10},                 // Phrygian
        {2, 3, 4, 7, 9},                     // Gospel
    };
    ASSERT_EQ(aDegrees.size(), g_ctScaleRules);
    for (std::uint32_t i = 0; i < g_ctScaleRules; ++i)
    {
        const ScaleRule& rule = g_aScaleRules[i];
        EXPECT_EQ(rule.nId, i);
        // Only the first ctIntervals entries are degrees, and every slot after them must stay 0.
        const std::vector<int> degrees(rule.aIntervals, rule.aIntervals + rule.ctIntervals);
        EXPECT_EQ(degrees, aDegrees[i]) << rule.pszName;
        for (std::size_t j = rule.ctIntervals; j < std::size(rule.aIntervals); ++j)
            EXPECT_EQ(rule.aIntervals[j], 0) << rule.pszName;
    }
}

TEST(ScaleRules, FillScaleNames)
{
    wxArrayString names = Stale();
    FillScaleNames(names);
    EXPECT_EQ(Strings(names),
              (std::vector<std::string>{"Chromatic", "Major/Ionian", "Natural Minor/Aeolian",
                                        "Harmonic Minor", "Melodic Minor", "Blues", "Diminished",
                                        "Altered", "Pentatonic", "Dorian", "Lydian", "Mixolydian",
                                        "Locrian", "Phrygian", "Gospel"}));
}

TEST(ScaleRules, FillKeyNames)
{
    wxArrayString names = Stale();
    FillKeyNames(names);
    EXPECT_EQ(Strings(names), (std::vector<std::string>{"C", "C#", "D", "D#", "E", "F", "F#", "G",
                                                        "G#", "A", "A#", "B"}));
    // The list holds exactly one name per key signature, in the same order as the table.
    EXPECT_EQ(names.size(), g_ctKeySignatures);
}

TEST(ScaleRules, PitchNames)
{
    const std::vector<std::string> expected = {"C",     "C#/Db", "D",     "D#/Eb", "E",     "F",
                                               "F#/Gb", "G",     "G#/Ab", "A",     "A#/Bb", "B"};
    // The index is the pitch class, with C at 0, and black keys carry both spellings.
    EXPECT_EQ(std::vector<std::string>(std::begin(g_aszPitchNames), std::end(g_aszPitchNames)),
              expected);
}

TEST(ScaleRules, FillIntervalNames)
{
    struct Case
    {
        int n;
        std::size_t ctNames;
    };
    // A limit n gives n + 1 names, from unison up to n half steps, capped at 25 names (two
    // octaves); a negative limit leaves the list empty.
    for (const Case& c : {Case{-128, 0}, Case{-1, 0}, Case{0, 1}, Case{2, 3}, Case{23, 24},
                          Case{24, 25}, Case{30, 25}, Case{127, 25}})
    {
        wxArrayString names = Stale();
        FillIntervalNames(names, static_cast<std::int8_t>(c.n));
        EXPECT_EQ(names.size(), c.ctNames) << "n = " << c.n;
    }

    wxArrayString names = Stale();
    FillIntervalNames(names, 2);
    EXPECT_EQ(Strings(names),
              (std::vector<std::string>{"Perfect unison", "Minor 2nd, Augmented unison",
                                        "Major 2nd, Diminished 3rd"}));
    FillIntervalNames(names, 24);
    // The index equals the number of half steps: 6 is the tritone, 12 the octave and 24 two
    // octaves.
    EXPECT_EQ(names[6], "Diminished 5th, Augmented 4th, Tritone");
    EXPECT_EQ(names[12], "Octave, Perfect 8th, Augmented 7th");
    EXPECT_EQ(names[24], "2 Octaves, Perfect 15th");
}

TEST(ScaleRules, FillOctaveCounts)
{
    wxArrayString names = Stale();
    FillOctaveCounts(names);
    // Octave counts run from 1 to 7 as text.
    EXPECT_EQ(Strings(names), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}));
}

} // namespace
