/*
 * Tests the note array's builders, which fill it with piano keys: adding single keys, a scale over
 * a key range, one octave from a start key in a direction, and a chosen number of whole octaves
 * centred in a range. Small helpers work out pitch classes and scale membership straight from the
 * scale rules table, so the exhaustive tests compare each build against an independent answer. The
 * parameterised examples start every build from a non-empty array, which shows that a builder
 * clears what was there before. An AssertCatcher lives through each test; most tests require it to
 * catch nothing, and a few expect exact assertion messages.
 */
#include "model/note_array.h"
#include "model/scale_rules.h"
#include "support/assert_catcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{

using Keys = std::vector<int>;

// A note without note info is recorded as key 0, so an out-of-range key shows up in the comparison
// as a 0 instead of being dereferenced.
Keys KeysOf(const WNoteArray& notes)
{
    Keys keys;
    for (const WNote& note : notes)
        keys.push_back(note.m_pNoteInfo ? note.m_pNoteInfo->nPianoKey : 0);
    return keys;
}

// Key 40 is C, so key k has pitch class (k - 40) mod 12.
int PitchClass(int nKey)
{
    // The second modulo keeps keys below 40 in 0..11: key 35 gives -5 from the first step, then 7.
    return ((nKey - 40) % 12 + 12) % 12;
}

// Whether key nKey belongs to the scale of the rule on the root pitch class nRoot.
bool InScale(const ScaleRule& rule, int nKey, int nRoot)
{
    // The degree counts up from the root with the same wraparound; degree 0, the root itself, is
    // always in the scale whether or not the rule's intervals list it.
    const int nDegree = ((PitchClass(nKey) - nRoot) % 12 + 12) % 12;
    return nDegree == 0 ||
           std::count(rule.aIntervals, rule.aIntervals + rule.ctIntervals, nDegree) > 0;
}

// Both ends are included; a negative step counts down, so Range(52, 40, -1) yields 52, 51, ... 40.
Keys Range(int nFrom, int nTo, int nStep = 1)
{
    Keys keys;
    for (int k = nFrom; nStep > 0 ? k <= nTo : k >= nTo; k += nStep)
        keys.push_back(k);
    return keys;
}

// The first list is taken by value so it can be extended and returned without touching the
// caller's copy.
Keys Concat(Keys a, const Keys& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A non-empty array, so each build shows that it starts afresh.
WNoteArray Stale()
{
    // Keys 1 and 88 are the two ends of the keyboard, so neither can pass for a key a correct
    // build would produce.
    WNoteArray notes;
    notes.Add(1);
    notes.Add(88);
    return notes;
}

// C major from key 40 up to the next C at 52, with both roots.
const Keys kCMajor40To52 = {40, 42, 44, 45, 47, 49, 51, 52};

TEST(NoteArray, AddKeysAndNotes)
{
    // Assertions raised while it lives are caught and counted instead of stopping the test.
    AssertCatcher asserts;
    WNoteArray notes;
    notes.Add(40);
    notes.Add(WNote(49));
    notes.Add(40);
    EXPECT_EQ(KeysOf(notes), (Keys{40, 49, 40}));
    EXPECT_EQ(asserts.Count(), 0u);

    // Key 89 lies past the keyboard: it is still appended, but with null note info and one
    // assertion whose message is "FALSE".
    notes.Add(89);
    EXPECT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes.back().m_pNoteInfo, nullptr);
    EXPECT_EQ(asserts.Messages(), (std::vector<std::string>{"FALSE"}));
}

// Each octave adds the seven degrees above its root, ending on the next root, so n octaves give 1
// + 7n keys; CMajorUp(16, 4) runs 29 keys from 16 to 64.
Keys CMajorUp(int nFrom, int nOctaves)
{
    Keys keys = {nFrom};
    for (int i = 0; i < nOctaves; ++i)
        for (int nDegree : {2, 4, 5, 7, 9, 11, 12})
            keys.push_back(nFrom + 12 * i + nDegree);
    return keys;
}

Keys Reversed(Keys keys)
{
    std::reverse(keys.begin(), keys.end());
    return keys;
}

// One builder call on a non-empty array and the keys it must leave.
struct BuildCase
{
    // Used as the test name by CaseName, so it must be unique within its suite and made only of
    // letters, digits and underscores.
    const char* pszWhat;
    // Makes the builder call on the given array and returns what the builder returned.
    std::function<bool(WNoteArray&)> build;
    bool bBuilt;
    // The keys the array must hold afterwards; empty when the build fails.
    Keys keys;
};

class BuilderExamples : public testing::TestWithParam<BuildCase>
{
};

TEST_P(BuilderExamples, Keys)
{
    const BuildCase& c = GetParam();
    AssertCatcher asserts;
    // Starting from a stale array means an expected empty result proves a failing builder still
    // cleared the array.
    WNoteArray notes = Stale();
    EXPECT_EQ(c.build(notes), c.bBuilt);
    EXPECT_EQ(KeysOf(notes), c.keys);
    EXPECT_EQ(asserts.Count(), 0u);
}

std::string CaseName(const testing::TestParamInfo<BuildCase>& info)
{
    return info.param.pszWhat;
}

// The arguments are the rule id, the root's pitch class, and the lowest and highest key of the
// range.
INSTANTIATE_TEST_SUITE_P(
    BuildScale, BuilderExamples,
    testing::Values(
        BuildCase{"MajorOnC", [](WNoteArray& a) { return a.BuildScale(1, 0, 16, 64); }, true,
                  CMajorUp(16, 4)},
        // The partial octave below the root G4 comes first.
        BuildCase{"MajorOnGBelowRoot", [](WNoteArray& a) { return a.BuildScale(1, 7, 40, 52); },
                  true, Keys{40, 42, 44, 46, 47, 49, 51, 52}},
        // D to B lie in the range, but no C does.
        BuildCase{
            "NoRootInRange", [](WNoteArray& a) { return a.BuildScale(1, 0, 41, 50); }, false, {}},
        BuildCase{"Chromatic", [](WNoteArray& a) { return a.BuildScale(0, 5, 30, 45); }, true,
                  Range(30, 45)},
        BuildCase{"WholeKeyboard", [](WNoteArray& a) { return a.BuildScale(0, 0, 1, 88); }, true,
                  Range(1, 88)},
        BuildCase{"OneKeyRangeOnRoot", [](WNoteArray& a) { return a.BuildScale(2, 9, 49, 49); },
                  true, Keys{49}},
        BuildCase{
            "MissingRule", [](WNoteArray& a) { return a.BuildScale(15, 0, 1, 88); }, false, {}}),
    CaseName);

// The arguments are the start key, the rule id and the direction; up and down plays the top key
// twice, as 52, 52 in the minor cases.
INSTANTIATE_TEST_SUITE_P(
    BuildOneOctaveScale, BuilderExamples,
    testing::Values(
        BuildCase{"MajorUp", [](WNoteArray& a) { return a.BuildOneOctaveScale(40, 1, DIR_UP); },
                  true, kCMajor40To52},
        BuildCase{"MajorDown", [](WNoteArray& a) { return a.BuildOneOctaveScale(40, 1, DIR_DOWN); },
                  true, Reversed(kCMajor40To52)},
        // Melodic Minor goes up by its own degrees and down as Natural Minor.
        BuildCase{"MelodicMinorUpAndDown",
                  [](WNoteArray& a) { return a.BuildOneOctaveScale(40, 4, DIR_UP_AND_DOWN); }, true,
                  Keys{40, 42, 43, 45, 47, 49, 51, 52, 52, 50, 48, 47, 45, 43, 42, 40}},
        BuildCase{"MelodicMinorDown",
                  [](WNoteArray& a) { return a.BuildOneOctaveScale(40, 4, DIR_DOWN); }, true,
                  Keys{52, 50, 48, 47, 45, 43, 42, 40}},
        BuildCase{"HarmonicMinorDownKeepsItsOwn",
                  [](WNoteArray& a) { return a.BuildOneOctaveScale(40, 3, DIR_DOWN); }, true,
                  Keys{52, 51, 48, 47, 45, 43, 42, 40}},
        BuildCase{"PentatonicUpAndDown",
                  [](WNoteArray& a) { return a.BuildOneOctaveScale(10, 8, DIR_UP_AND_DOWN); }, true,
                  Keys{10, 12, 14, 17, 19, 22, 22, 19, 17, 14, 12, 10}},
        BuildCase{"MissingRule",
                  [](WNoteArray& a) { return a.BuildOneOctaveScale(40, 15, DIR_UP); },
                  false,
                  {}}),
    CaseName);

// The arguments are the root's pitch class, rule id, direction, octaves asked for, and the range.
// In 16..64 the C keys are 16, 28, 40, 52 and 64, so four octaves fit; one asked leaves three
// spare, two below and one above, giving 40..52. On the whole keyboard the C keys run 4 to 88,
// seven octaves; one asked leaves three spare on each side, so the chromatic scale again lands on
// 40..52.
INSTANTIATE_TEST_SUITE_P(
    BuildScaleInRange, BuilderExamples,
    testing::Values(
        // Four octaves fit: two spare below the one played, one above.
        BuildCase{"CentredOneOfFour",
                  [](WNoteArray& a) { return a.BuildScaleInRange(0, 1, DIR_UP, 1, 16, 64); }, true,
                  kCMajor40To52},
        BuildCase{"CentredTwoOfFourUpAndDown",
                  [](WNoteArray& a)
                  { return a.BuildScaleInRange(0, 1, DIR_UP_AND_DOWN, 2, 16, 64); },
                  true, Concat(CMajorUp(28, 2), Reversed(CMajorUp(28, 2)))},
        BuildCase{"ThreeOfFourOneSpareBelow",
                  [](WNoteArray& a) { return a.BuildScaleInRange(0, 1, DIR_UP, 3, 16, 64); }, true,
                  CMajorUp(28, 3)},
        BuildCase{"TwoOfFiveTwoSpareBelow",
                  [](WNoteArray& a) { return a.BuildScaleInRange(0, 1, DIR_UP, 2, 4, 64); }, true,
                  CMajorUp(28, 2)},
        BuildCase{"MoreThanFitPlaysAll",
                  [](WNoteArray& a) { return a.BuildScaleInRange(0, 1, DIR_UP, 7, 16, 64); }, true,
                  CMajorUp(16, 4)},
        BuildCase{"RangeEndsInsideOctaves",
                  [](WNoteArray& a) { return a.BuildScaleInRange(0, 1, DIR_UP, 7, 14, 67); }, true,
                  CMajorUp(16, 4)},
        BuildCase{"OnlyOneRootFails",
                  [](WNoteArray& a) { return a.BuildScaleInRange(0, 1, DIR_UP, 1, 40, 51); },
                  false,
                  {}},
        BuildCase{"ExactlyOneOctave",
                  [](WNoteArray& a) { return a.BuildScaleInRange(0, 1, DIR_UP, 1, 40, 52); }, true,
                  kCMajor40To52},
        BuildCase{"NoRootFails",
                  [](WNoteArray& a) { return a.BuildScaleInRange(7, 1, DIR_UP, 1, 40, 44); },
                  false,
                  {}},
        BuildCase{"DownOnly",
                  [](WNoteArray& a) { return a.BuildScaleInRange(0, 1, DIR_DOWN, 1, 40, 52); },
                  true, Reversed(kCMajor40To52)},
        BuildCase{"MelodicMinorDescendsNatural",
                  [](WNoteArray& a)
                  { return a.BuildScaleInRange(0, 4, DIR_UP_AND_DOWN, 1, 40, 52); },
                  true, Keys{40, 42, 43, 45, 47, 49, 51, 52, 52, 50, 48, 47, 45, 43, 42, 40}},
        BuildCase{"LowestKeyOfThePitchClassIsKeyOne",
                  [](WNoteArray& a) { return a.BuildScaleInRange(9, 0, DIR_UP, 7, 1, 13); }, true,
                  Range(1, 13)},
        BuildCase{"ChromaticDownOnTheWholeKeyboard",
                  [](WNoteArray& a) { return a.BuildScaleInRange(0, 0, DIR_DOWN, 1, 1, 88); }, true,
                  Range(52, 40, -1)}),
    CaseName);

// For every rule, key and a spread of ranges: exactly the keys of the range whose pitch
// class is in the scale, ascending, once each; or nothing when no key of the root's pitch
// class lies in the range.
TEST(NoteArray, BuildScaleHoldsExactlyTheScaleKeysOfTheRange)
{
    // Mostly keys on, just below and just above the C keys 4, 16, 28, 40, 52, 64, 76 and 88,
    // together with both keyboard ends, so ranges start and stop on every side of a root.
    const int aBounds[] = {1,  2,  3,  4,  5,  9,  11, 15, 16, 17, 27, 28, 39, 40, 41,
                           44, 45, 50, 51, 52, 53, 60, 63, 64, 76, 84, 86, 87, 88};
    AssertCatcher asserts;
    WNoteArray notes;
    int nBuilt = 0;
    int nFailed = 0;
    for (const ScaleRule& rule : g_aScaleRules)
        for (int nKey = 0; nKey < 12; ++nKey)
            for (int nLow : aBounds)
                for (int nHigh : aBounds)
                {
                    // Inverted ranges are skipped; every other ordered pair of bounds, including a
                    // single key, is tried.
                    if (nHigh < nLow)
                        continue;
                    Keys expected;
                    bool bRootInRange = false;
                    for (int k = nLow; k <= nHigh; ++k)
                    {
                        bRootInRange = bRootInRange || PitchClass(k) == nKey;
                        if (InScale(rule, k, nKey))
                            expected.push_back(k);
                    }
                    // Without a key of the root's pitch class in the range the builder must fail
                    // and leave the array empty, so the scale keys are discarded.
                    if (!bRootInRange)
                        expected.clear();

                    const bool bBuilt = notes.BuildScale(rule.nId, static_cast<std::int8_t>(nKey),
                                                         static_cast<std::int8_t>(nLow),
                                                         static_cast<std::int8_t>(nHigh));
                    ASSERT_EQ(bBuilt, bRootInRange)
                        << rule.pszName << " key " << nKey << " range " << nLow << ".." << nHigh;
                    ASSERT_EQ(KeysOf(notes), expected)
                        << rule.pszName << " key " << nKey << " range " << nLow << ".." << nHigh;
                    // Both outcomes are counted so the checks below prove the bounds reached
                    // successful and failing builds alike.
                    ++(bBuilt ? nBuilt : nFailed);
                }
    EXPECT_GT(nBuilt, 0);
    EXPECT_GT(nFailed, 0);
    EXPECT_EQ(asserts.Count(), 0u);
}

// For every key, a few rules and a spread of ranges and octave counts: the scale lies in the
// range, starts on the key, holds min(asked, fitting) octaves of the rule's own degrees, and
// the spare octaves of the key's pitch class split evenly, the odd one below.
TEST(NoteArray, BuildScaleInRangeCentresWholeOctaves)
{
    // Every low bound lies below every high bound, so no pair is inverted.
    const int aLows[] = {1, 4, 10, 16, 23, 28, 40};
    const int aHighs[] = {44, 51, 52, 53, 64, 70, 76, 87, 88};
    AssertCatcher asserts;
    WNoteArray notes;
    for (int nScaleId : {0, 1, 5, 8})
    {
        // The result is dereferenced at once, so each of these ids must be in the rules table.
        const ScaleRule& rule = *FindScaleRule(static_cast<std::uint8_t>(nScaleId));
        for (int nKey = 0; nKey < 12; ++nKey)
            for (int nLow : aLows)
                for (int nHigh : aHighs)
                    for (int nOctaves = 1; nOctaves <= 7; ++nOctaves)
                    {
                        Keys roots; // the keys of the pitch class within the range
                        for (int k = nLow; k <= nHigh; ++k)
                            if (PitchClass(k) == nKey)
                                roots.push_back(k);
                        // n keys of the root's pitch class bound n - 1 whole octaves: roots 40 and
                        // 52 alone give one.
                        const int nFit = static_cast<int>(roots.size()) - 1;
                        const bool bBuilt = notes.BuildScaleInRange(
                            static_cast<std::int8_t>(nKey), rule.nId, DIR_UP,
                            static_cast<std::uint8_t>(nOctaves), static_cast<std::int8_t>(nLow),
                            static_cast<std::int8_t>(nHigh));
                        const std::string strCase =
                            std::string(rule.pszName) + " key " + std::to_string(nKey) + " range " +
                            std::to_string(nLow) + ".." + std::to_string(nHigh) + " octaves " +
                            std::to_string(nOctaves);
                        ASSERT_EQ(bBuilt, nFit >= 1) << strCase;
                        if (!bBuilt)
                        {
                            ASSERT_TRUE(notes.empty()) << strCase;
                            continue;
                        }
                        const Keys keys = KeysOf(notes);
                        // When more octaves are asked for than fit, all that fit are played.
                        const int nPlayed = std::min(nOctaves, nFit);
                        const int nBottom = keys.front();
                        const int nTop = keys.back();
                        ASSERT_EQ(nTop - nBottom, 12 * nPlayed) << strCase;
                        ASSERT_EQ(PitchClass(nBottom), nKey) << strCase;
                        ASSERT_EQ(notes.GetOctaveSpan(), nPlayed) << strCase;
                        const auto nBelow = std::count_if(roots.begin(), roots.end(),
                                                          [&](int k) { return k < nBottom; });
                        const auto nAbove = std::count_if(roots.begin(), roots.end(),
                                                          [&](int k) { return k > nTop; });
                        // The spare roots split evenly, any odd one going below: in 16..64 with
                        // one octave, 16 and 28 lie below and 64 above, a difference of one.
                        ASSERT_TRUE(nBelow - nAbove == 0 || nBelow - nAbove == 1) << strCase;

                        // Only the ascending direction is built here, so the keys must be exactly
                        // the in-scale keys from bottom to top.
                        Keys expected;
                        for (int k = nBottom; k <= nTop; ++k)
                            if (InScale(rule, k, nKey))
                                expected.push_back(k);
                        ASSERT_EQ(keys, expected) << strCase;
                    }
    }
    EXPECT_EQ(asserts.Count(), 0u);
}

TEST(NoteArray, BuildScaleInRangeAssertsOnAMissingRule)
{
    AssertCatcher asserts;
    WNoteArray notes = Stale();
    // Rule 15 is absent from the table: the build fails, clears the stale keys and raises one
    // assertion.
    EXPECT_FALSE(notes.BuildScaleInRange(0, 15, DIR_UP, 1, 1, 88));
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(asserts.Messages(), (std::vector<std::string>{"psr"}));
}

TEST(NoteArray, OctaveSpanAndFirstInterval)
{
    AssertCatcher asserts;
    WNoteArray notes;
    // Up and down over two octaves still reports a span of 2: the span counts octaves covered, not
    // notes played.
    ASSERT_TRUE(notes.BuildScaleInRange(0, 1, DIR_UP_AND_DOWN, 2, 16, 64));
    EXPECT_EQ(notes.GetOctaveSpan(), 2);
    ASSERT_TRUE(notes.BuildOneOctaveScale(40, 1, DIR_UP_AND_DOWN));
    EXPECT_EQ(notes.GetOctaveSpan(), 1);

    WNoteArray interval;
    interval.Add(47);
    interval.Add(40);
    // 47 then 40 and 40 then 64 both give a positive size, 7 and 24, so the interval does not
    // depend on direction.
    EXPECT_EQ(interval.GetFirstInterval(), 7);
    interval.Add(88); // only the first two count
    EXPECT_EQ(interval.GetFirstInterval(), 7);
    WNoteArray rising;
    rising.Add(40);
    rising.Add(64);
    EXPECT_EQ(rising.GetFirstInterval(), 24);
    EXPECT_EQ(asserts.Count(), 0u);

    WNoteArray single;
    single.Add(40);
    // With one note or none there is no first interval; each call raises the same assertion, and
    // its return value is not checked.
    single.GetFirstInterval();
    WNoteArray().GetFirstInterval();
    EXPECT_EQ(asserts.Messages(), (std::vector<std::string>{"size()>1", "size()>1"}));
}

} // namespace
