/*
 * Tests the random helpers and the walk built on them. RandomInRangeOfDraw maps one raw 15-bit
 * draw (0 to 32767) onto an inclusive range, RandomInRange takes a draw and maps it the same way,
 * and WNoteArray::RandomSequence walks the global pool g_candidateNotes. ScriptedDraws supplies
 * listed draw values and counts the draws taken, and AssertCatcher records assertion messages, so
 * each test can tell exactly which draws and assertions happened. Sequence tests first fill the
 * pool with BuildScale, and the fixture empties it again afterwards.
 */
#include "model/note_array.h"
#include "model/util.h"
#include "support/assert_catcher.h"
#include "support/scripted_draws.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

// Each value below the highest gets 32767 / span draws (integer division) and the highest gets the
// rest; for 1..88 that is 32767 / 88 = 372, and 32768 - 87 * 372 = 404.
struct ShareCase
{
    int nLow;
    int nHigh;
    int nShare;     // draws of each value but the last
    int nLastShare; // the last value takes the remainder
};

class RandomInRangeShares : public testing::TestWithParam<ShareCase>
{
};

TEST_P(RandomInRangeShares, OverEveryRawDraw)
{
    const ShareCase& c = GetParam();
    std::map<int, int> counts;
    // Feeding in every raw value once turns the mapping into exact counts, with no chance
    // involved.
    for (int nDraw = 0; nDraw <= 32767; ++nDraw)
        ++counts[RandomInRangeOfDraw(nDraw, c.nLow, c.nHigh)];

    // Every value in the range must be hit, and no value outside it.
    ASSERT_EQ(counts.size(), static_cast<std::size_t>(c.nHigh - c.nLow + 1));
    for (const auto& [nValue, nCount] : counts)
    {
        ASSERT_GE(nValue, c.nLow);
        ASSERT_LE(nValue, c.nHigh);
        EXPECT_EQ(nCount, nValue == c.nHigh ? c.nLastShare : c.nShare) << "value " << nValue;
    }
}

INSTANTIATE_TEST_SUITE_P(Ranges, RandomInRangeShares,
                         testing::Values(ShareCase{0, 1, 16383, 16385},
                                         ShareCase{0, 11, 2730, 2738}, ShareCase{1, 88, 372, 404},
                                         ShareCase{-3, 8, 2730, 2738},
                                         ShareCase{5, 5, 32768, 32768}),
                         [](const testing::TestParamInfo<ShareCase>& info)
                         {
                             const auto Name = [](int n)
                             { return (n < 0 ? "Minus" : "") + std::to_string(std::abs(n)); };
                             return Name(info.param.nLow) + "To" + Name(info.param.nHigh);
                         });

TEST(RandomInRange, OneDrawThroughTheMapping)
{
    AssertCatcher asserts;
    // 0 and 16382 fall in the share of 0, while 16383 and 32767 fall in the share of 1, which
    // places the boundary between 16382 and 16383, as in the 16383/16385 split above.
    ScriptedDraws draws({0, 32767, 16382, 16383});
    EXPECT_EQ(RandomInRange(0, 1), 0);
    EXPECT_EQ(RandomInRange(0, 1), 1);
    EXPECT_EQ(RandomInRange(0, 1), 0);
    EXPECT_EQ(RandomInRange(0, 1), 1);
    EXPECT_EQ(draws.Count(), 4);
    EXPECT_EQ(asserts.Count(), 0u);
}

TEST(RandomInRange, EmptyRangeAssertsWithoutDrawing)
{
    AssertCatcher asserts;
    ScriptedDraws draws;
    RandomInRange(0, -1);
    EXPECT_EQ(asserts.Messages(), (std::vector<std::string>{"nHigh>=nLow"}));
    EXPECT_EQ(draws.Count(), 0);
}

TEST(RandomInRange, GeneratorCoversFifteenBitsEvenly)
{
    // These are real draws, so only their bounds and spread can be checked, not their values.
    SeedRandom();
    constexpr int kDraws = 1 << 20;
    constexpr int kBuckets = 16;
    int aBuckets[kBuckets] = {};
    bool bSawLowest = false;
    bool bSawHighest = false;
    for (int i = 0; i < kDraws; ++i)
    {
        const std::int32_t nDraw = RandomDraw();
        ASSERT_GE(nDraw, 0);
        ASSERT_LE(nDraw, 32767);
        bSawLowest = bSawLowest || nDraw == 0;
        bSawHighest = bSawHighest || nDraw == 32767;
        // Each bucket covers 32768 / 16 = 2048 raw values, so it expects 2^20 / 16 = 65536 draws,
        // give or take 3276.
        ++aBuckets[nDraw / (32768 / kBuckets)];
    }
    EXPECT_TRUE(bSawLowest);
    EXPECT_TRUE(bSawHighest);
    // About seven standard deviations: a skewed generator fails, a fair one does not.
    for (int nCount : aBuckets)
        EXPECT_NEAR(nCount, kDraws / kBuckets, kDraws / kBuckets / 20);
}

// Each test sets the global pool and gets it back empty; draws repeat from run to run.
class RandomSequenceTest : public testing::Test
{
protected:
    // The pool is global, so clearing it here keeps one test's scale out of the next.
    ~RandomSequenceTest() override { g_candidateNotes.clear(); }

    static void SetPool(int nScaleId, int nKey, int nLow, int nHigh)
    {
        // The arguments are scale id, key signature, and the lowest and highest piano key of the
        // pool; a false return fails the test.
        ASSERT_TRUE(g_candidateNotes.BuildScale(
            static_cast<std::uint8_t>(nScaleId), static_cast<std::int8_t>(nKey),
            static_cast<std::int8_t>(nLow), static_cast<std::int8_t>(nHigh)));
    }

    // Lists piano keys in array order, so that sequences compare as plain vectors.
    static std::vector<int> Keys(const WNoteArray& notes)
    {
        std::vector<int> keys;
        for (const WNote& note : notes)
            keys.push_back(note.m_pNoteInfo->nPianoKey);
        return keys;
    }

    static WNoteArray Draw(std::uint32_t nCount, int nMaxJump)
    {
        WNoteArray sequence;
        g_candidateNotes.RandomSequence(sequence, nCount, static_cast<std::int8_t>(nMaxJump));
        return sequence;
    }

    // Both live for the whole test, so a test that loops must clear the catcher between rounds.
    ScriptedDraws m_draws;
    AssertCatcher m_asserts;
};

TEST_F(RandomSequenceTest, CountZeroDrawsNothing)
{
    SetPool(0, 0, 40, 52);
    WNoteArray sequence;
    // A stale note in the output must be removed even when nothing is drawn.
    sequence.Add(40);
    g_candidateNotes.RandomSequence(sequence, 0, 2);
    EXPECT_TRUE(sequence.empty());
    EXPECT_EQ(m_draws.Count(), 0);
    EXPECT_EQ(m_asserts.Count(), 0u);
}

// A single note needs no neighbour, so even a jump limit of 0 gives one, from the whole pool.
TEST_F(RandomSequenceTest, CountOneComesFromTheWholePool)
{
    // Major on C over keys 16..64: 2000 single-note sequences take one draw each and between them
    // reach every pool note.
    SetPool(1, 0, 16, 64);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i)
    {
        const WNoteArray sequence = Draw(1, 0);
        ASSERT_EQ(sequence.size(), 1u);
        seen.insert(sequence[0].m_pNoteInfo->nPianoKey);
    }
    const std::vector<int> pool = Keys(g_candidateNotes);
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.end()), pool);
    EXPECT_EQ(m_draws.Count(), 2000);
    EXPECT_EQ(m_asserts.Count(), 0u);
}

TEST_F(RandomSequenceTest, ChromaticNeighboursAreOneOrTwoApart)
{
    SetPool(0, 0, 40, 52);
    // A repeated note would show up as a step of 0, so getting exactly ±1 and ±2 shows that
    // neighbours always differ and that both step sizes occur.
    const std::vector<int> keys = Keys(Draw(5000, 2));
    ASSERT_EQ(keys.size(), 5000u);
    std::set<int> steps;
    for (std::size_t i = 1; i < keys.size(); ++i)
        steps.insert(keys[i] - keys[i - 1]);
    EXPECT_EQ(steps, (std::set<int>{-2, -1, 1, 2}));
    EXPECT_EQ(m_asserts.Count(), 0u);
}

// With a jump limit that spans the pool, every other pool note can follow each note.
TEST_F(RandomSequenceTest, WideJumpReachesEveryOtherNote)
{
    // Major on C from 40 to 64 spans exactly 24 half steps, matching the jump limit.
    SetPool(1, 0, 40, 64);
    const std::vector<int> pool = Keys(g_candidateNotes);
    const std::vector<int> keys = Keys(Draw(20000, 24));
    ASSERT_EQ(keys.size(), 20000u);
    std::map<int, std::set<int>> followers;
    for (std::size_t i = 1; i < keys.size(); ++i)
        followers[keys[i - 1]].insert(keys[i]);
    for (int nKey : pool)
    {
        std::set<int> others(pool.begin(), pool.end());
        others.erase(nKey);
        EXPECT_EQ(followers[nKey], others) << "after key " << nKey;
    }
    EXPECT_EQ(m_asserts.Count(), 0u);
}

// Over many pools and jump limits: every note is a pool note and each neighbour pair differs
// and lies within the jump. A sequence ends early only with the assertion, and only where no
// other pool note lies within the jump of its last note.
TEST_F(RandomSequenceTest, NeighboursDifferAndStayWithinTheJump)
{
    // Key signatures 0, 4 and 9 shift where each scale's steps fall in the range; jumps of -1 and
    // 0 can never be met, so those rounds always stop after one note.
    for (int nScaleId : {0, 1, 3, 5, 6, 8, 14})
        for (int nKey : {0, 4, 9})
            for (int nMaxJump : {-1, 0, 1, 2, 3, 4, 7, 12})
            {
                SetPool(nScaleId, nKey, 28, 64);
                const std::vector<int> pool = Keys(g_candidateNotes);
                const std::set<int> poolSet(pool.begin(), pool.end());
                // Drops messages from earlier rounds, because the fixture's catcher lives across
                // the whole loop.
                m_asserts.Clear();
                const std::vector<int> keys = Keys(Draw(300, nMaxJump));
                const std::string strCase = "scale " + std::to_string(nScaleId) + " key " +
                                            std::to_string(nKey) + " jump " +
                                            std::to_string(nMaxJump);

                ASSERT_FALSE(keys.empty()) << strCase;
                for (std::size_t i = 0; i < keys.size(); ++i)
                {
                    ASSERT_TRUE(poolSet.count(keys[i])) << strCase;
                    if (i == 0)
                        continue;
                    ASSERT_NE(keys[i], keys[i - 1]) << strCase;
                    ASSERT_LE(std::abs(keys[i] - keys[i - 1]), nMaxJump) << strCase;
                }
                if (keys.size() == 300)
                {
                    ASSERT_EQ(m_asserts.Count(), 0u) << strCase;
                    continue;
                }
                // A short sequence must carry exactly one assertion, and no other pool note may
                // lie within the jump of its last note, so a walk stops only when it is stuck.
                ASSERT_EQ(m_asserts.Messages(), (std::vector<std::string>{"iLow != iHigh"}))
                    << strCase;
                for (int nOther : pool)
                {
                    if (nOther != keys.back())
                    {
                        ASSERT_GT(std::abs(nOther - keys.back()), nMaxJump) << strCase;
                    }
                }
            }
}

TEST_F(RandomSequenceTest, EmptyPoolReturnsNothing)
{
    g_candidateNotes.clear();
    // With no notes there is nothing to pick the first from; the message matches the one
    // RandomInRange gives for an empty range.
    const WNoteArray sequence = Draw(3, 12);
    EXPECT_TRUE(sequence.empty());
    EXPECT_EQ(m_asserts.Messages(), (std::vector<std::string>{"nHigh>=nLow"}));
}

TEST_F(RandomSequenceTest, LoneNoteReturnsWhatWasDrawn)
{
    struct Case
    {
        const char* pszWhat;
        int nScaleId;
        int nLow;
        int nHigh;
        int nMaxJump;
        std::int32_t nFirstDraw;
        int nFirstKey;
    };
    // Blues on C starts with a step of three half steps, so a jump of two leaves C alone.
    for (const Case& c : {Case{"one-note pool", 0, 40, 40, 12, 20000, 40},
                          Case{"step above the lowest note too wide", 5, 40, 64, 2, 0, 40},
                          Case{"every step too wide", 8, 40, 64, 1, 32767, 64}})
    {
        SetPool(c.nScaleId, 0, c.nLow, c.nHigh);
        // Drops messages left by earlier cases and by building the pool.
        m_asserts.Clear();
        ScriptedDraws draws({c.nFirstDraw});
        EXPECT_EQ(Keys(Draw(5, c.nMaxJump)), std::vector<int>{c.nFirstKey}) << c.pszWhat;
        EXPECT_EQ(m_asserts.Messages(), (std::vector<std::string>{"iLow != iHigh"})) << c.pszWhat;
    }
}

} // namespace
