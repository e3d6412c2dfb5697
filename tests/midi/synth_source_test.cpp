// Where the messages posted to the synthesiser take effect in the stream an output renders,
// whenever the output asks for its blocks: the test is the output, on a clock of its own.
#include "midi/fluid_synth_device.h"
#include "midi/synth_source.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using Clock = WSynthSource::Clock;

constexpr int RATE = WSynthSource::SAMPLE_RATE;
// The synthesiser's own block: a message takes effect in the sound no finer than that.
constexpr int BLOCK = 64;

constexpr std::int64_t Frames(std::chrono::milliseconds duration)
{
    return duration.count() * RATE / 1000;
}

constexpr std::uint32_t NoteOn(int nNote)
{
    return 0x90 | std::uint32_t(nNote) << 8 | 64u << 16;
}

constexpr std::uint32_t NoteOff(int nNote)
{
    return 0x80 | std::uint32_t(nNote) << 8;
}

constexpr std::uint32_t ALL_NOTES_OFF = 0xB0 | 123u << 8;
constexpr std::uint32_t RESET = ~0u; // PostReset, not a message

struct Post
{
    std::chrono::milliseconds at; // from the output's start
    std::uint32_t nMsg;
};

// Notes as PlayNote plays them, from first on: on, 700 ms, off, 100 ms.
std::vector<Post> Phrase(int nFirst, int nNotes, std::chrono::milliseconds start = 5ms)
{
    std::vector<Post> posts;
    for (int i = 0; i < nNotes; ++i)
    {
        posts.push_back({start + i * 800ms, NoteOn(nFirst + i)});
        posts.push_back({start + i * 800ms + 700ms, NoteOff(nFirst + i)});
    }
    return posts;
}

// Where a note sounded, in frames of the stream.
struct Heard
{
    std::int64_t nOn = -1;    // the block in which it started
    std::int64_t nOff = -1;   // the block in which it was let go
    std::int64_t nVoice = -1; // the first block in which it sounded, held or let go
    // The first block asked for after its note on was posted: the soonest it could start.
    std::int64_t nSoonest = -1;

    std::int64_t Lateness() const { return nOn - nSoonest; }
};

// The output asks for no block from stallAt for the length of the stall, and from then on
// for each block as much later: the time it lost is not made up.
struct Stall
{
    std::chrono::milliseconds at = 0ms, length = 0ms;
};

class SynthSource : public testing::Test
{
protected:
    void SetUp() override
    {
        fluid_settings_setint(m_pSettings, "synth.dynamic-sample-loading", 1);
        m_pSynth = new_fluid_synth(m_pSettings);
        for (const std::string& path : WFluidSynthDevice::DefaultSoundFonts())
        {
            std::error_code error;
            if (std::filesystem::exists(path, error) &&
                fluid_synth_sfload(m_pSynth, path.c_str(), 1) != FLUID_FAILED)
            {
                m_pSource = std::make_unique<WSynthSource>(m_pSynth, 10s, [this] { return m_now; });
                return;
            }
        }
        FAIL() << "no General MIDI SoundFont is installed";
    }

    void TearDown() override
    {
        m_pSource.reset();
        delete_fluid_synth(m_pSynth);
        delete_fluid_settings(m_pSettings);
    }

    // An output that asks for its first block as it starts and for each next one as the one
    // before has played, but for the stall. The messages are posted at their times meanwhile;
    // the output plays for length.
    std::map<int, Heard> Play(const std::vector<Post>& posts, Stall stall,
                              std::chrono::milliseconds length)
    {
        const Clock::time_point start = m_now;
        m_pSource->Restart();
        std::map<int, Heard> heard;
        std::vector<float> frames(2 * BLOCK);
        auto iPost = posts.begin();
        for (std::int64_t nFrame = 0; nFrame < Frames(length); nFrame += BLOCK)
        {
            Clock::time_point asked =
                start + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(double(nFrame) / RATE));
            if (asked >= start + stall.at && nFrame > 0)
                asked += stall.length;
            for (; iPost != posts.end() && start + iPost->at <= asked; ++iPost)
            {
                m_now = start + iPost->at;
                if (iPost->nMsg == RESET)
                    m_pSource->PostReset();
                else
                    m_pSource->Post(iPost->nMsg);
                if ((iPost->nMsg & 0xF0) == 0x90)
                    heard[iPost->nMsg >> 8 & 0x7F].nSoonest = nFrame;
            }
            m_now = asked;
            m_pSource->Render(frames.data(), BLOCK);

            for (auto& [nNote, note] : heard)
            {
                if (note.nVoice < 0 && Sounds(nNote))
                    note.nVoice = nFrame;
                const bool bHeld = Held(nNote);
                if (note.nOn < 0 && bHeld)
                    note.nOn = nFrame;
                else if (note.nOn >= 0 && note.nOff < 0 && !bHeld)
                    note.nOff = nFrame;
            }
        }
        return heard;
    }

    // Whether a voice of the note sounds and has not been let go.
    bool Held(int nNote) const { return HasVoice(nNote, fluid_voice_is_on); }
    // Whether a voice of the note sounds, held or dying away.
    bool Sounds(int nNote) const { return HasVoice(nNote, fluid_voice_is_playing); }

    bool HasVoice(int nNote, int (*pIs)(const fluid_voice_t*)) const
    {
        fluid_voice_t* apVoices[64] = {};
        fluid_synth_get_voicelist(m_pSynth, apVoices, 64, -1);
        for (const fluid_voice_t* pVoice : apVoices)
            if (pVoice && fluid_voice_get_key(pVoice) == nNote && pIs(pVoice))
                return true;
        return false;
    }

    void Advance(std::chrono::milliseconds duration) { m_now += duration; }

    fluid_settings_t* m_pSettings = new_fluid_settings();
    fluid_synth_t* m_pSynth = nullptr;
    Clock::time_point m_now = Clock::time_point(1h);
    std::unique_ptr<WSynthSource> m_pSource;
};

// An output that keeps up: every note starts in the first block after it was played, and the
// notes keep their spacing to the block.
TEST_F(SynthSource, InTimeANoteStartsInTheFirstBlockAfterItWasPlayed)
{
    std::map<int, Heard> heard = Play(Phrase(60, 3), {}, 3000ms);
    for (const int nNote : {60, 61, 62})
    {
        SCOPED_TRACE(nNote);
        ASSERT_GE(heard[nNote].nOff, 0) << "never held or never let go";
        EXPECT_LE(heard[nNote].Lateness(), BLOCK);
        EXPECT_NEAR(heard[nNote].nOff - heard[nNote].nOn, Frames(700ms), BLOCK);
    }
    EXPECT_NEAR(heard[61].nOn - heard[60].nOn, Frames(800ms), BLOCK);
    EXPECT_NEAR(heard[62].nOn - heard[61].nOn, Frames(800ms), BLOCK);
}

// What an output loses may cut the notes around it, but the notes played once it keeps up
// again are on time, in a phrase or not.
TEST_F(SynthSource, AfterAStallTheNextNotesAreOnTimeAgain)
{
    const struct
    {
        const char* pszName;
        Stall stall;
    } cases[] = {
        {"a 300 ms stall in mid-phrase", {1000ms, 300ms}},
        {"a stall of a second from the second block on, as a sink waking up", {1ms, 1000ms}},
        {"a stall of three seconds in mid-note", {900ms, 3000ms}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        std::map<int, Heard> heard = Play(Phrase(60, 8), c.stall, 8000ms);
        for (const auto& [nNote, note] : heard)
        {
            const std::chrono::milliseconds played = 5ms + (nNote - 60) * 800ms;
            if (played < c.stall.at + c.stall.length)
                continue;
            SCOPED_TRACE(nNote);
            EXPECT_GE(note.nOn, 0) << "never heard";
            EXPECT_LE(note.Lateness(), BLOCK + Frames(WSynthSource::RHYTHM_SLACK));
        }
    }
}

// A note played and let go while the output stalled would only be a late blip: it is not
// played, and its note off does not end the next note of the same key. A note still held when
// the output comes back sounds from then.
TEST_F(SynthSource, ANoteThatEndedWhileTheOutputStalledIsDropped)
{
    const std::vector<Post> posts = {{100ms, NoteOn(60)},  {400ms, NoteOff(60)},
                                     {500ms, NoteOn(62)},  {1500ms, NoteOff(62)},
                                     {1800ms, NoteOn(60)}, {2500ms, NoteOff(60)}};
    std::map<int, Heard> heard = Play(posts, {50ms, 1000ms}, 3000ms);
    EXPECT_GE(heard[62].nOn, 0) << "the held note never sounded";
    EXPECT_LE(heard[62].nOn, Frames(1100ms)) << "the held note did not sound once it could";
    // The first note of 60 never sounded: 60 sounds once, as long as the second was held.
    EXPECT_EQ(heard[60].nVoice, heard[60].nOn);
    EXPECT_LE(heard[60].Lateness(), BLOCK + Frames(WSynthSource::RHYTHM_SLACK));
    EXPECT_NEAR(heard[60].nOff - heard[60].nOn, Frames(700ms), BLOCK);
}

// Nothing played before a reset or all notes off sounds after it, even when the output stalled
// with all of it waiting.
TEST_F(SynthSource, NothingPlayedBeforeAResetSoundsAfterIt)
{
    for (const std::uint32_t nEnd : {ALL_NOTES_OFF, RESET})
    {
        SCOPED_TRACE(nEnd == RESET ? "a reset" : "all notes off");
        std::vector<Post> posts = Phrase(60, 4, 100ms);
        posts.push_back({3200ms, nEnd});
        std::map<int, Heard> heard = Play(posts, {50ms, 3500ms}, 5000ms);
        for (const auto& [nNote, note] : heard)
            EXPECT_LT(note.nVoice, 0) << nNote << " sounded after the stall";
    }
}

// When a new output starts, the programs posted while there was none hold; of the notes, only
// those still held sound again.
TEST_F(SynthSource, ARestartSoundsTheNotesStillHeld)
{
    m_pSource->Post(0xC0 | 68u << 8); // the oboe, which sustains
    m_pSource->Post(NoteOn(69));
    m_pSource->Post(NoteOn(60));
    m_pSource->Post(NoteOff(60));
    EXPECT_TRUE(m_pSource->NotesHeld());
    m_pSource->Restart();
    EXPECT_TRUE(Held(69));
    EXPECT_FALSE(Held(60));

    std::vector<float> frames(2 * BLOCK);
    m_pSource->Render(frames.data(), BLOCK);
    m_pSource->Restart(); // the output was lost while 69 was held
    EXPECT_TRUE(Held(69));

    m_pSource->Post(ALL_NOTES_OFF);
    EXPECT_FALSE(m_pSource->NotesHeld());
    m_pSource->Restart();
    EXPECT_FALSE(Held(69));
}

// An output counts as stalled once it stops asking for its blocks, judged by the blocks it asks
// for, not by how long a message has waited: a new output may take seconds to get going, and
// a server with large blocks asks only every 190 ms, later still on a busy machine.
TEST_F(SynthSource, AnOutputCountsAsStalledOnlyOnceItStopsAsking)
{
    constexpr auto NEVER = 1h;
    const struct
    {
        const char* pszName;
        std::chrono::milliseconds first; // its first request
        // Then one every interval until 5 s, each fifth 30 ms late.
        std::chrono::milliseconds interval;
        int nFrames;
        // How long after its last request it counts as stalled; never while it is new.
        std::chrono::milliseconds stalledAfter;
    } cases[] = {
        {"a new output whose first block comes 1 s late, then small blocks", 1000ms, 7ms, 300,
         WSynthSource::STALL_MIN},
        // Four of its blocks.
        {"blocks of 8192 frames every 190 ms", 0ms, 190ms, 8192, 4 * 8192ms * 1000 / RATE},
        {"an output that never asks", NEVER, 7ms, 300, WSynthSource::STALL_MIN},
    };
    std::vector<float> frames(2 * 8192);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        const Clock::time_point start = m_now;
        m_pSource->Restart();
        m_pSource->Post(NoteOn(60)); // waits for the first request
        std::chrono::milliseconds nextRequest = c.first, lastRequest = 0ms;
        int nRequests = 0;
        for (std::chrono::milliseconds at = 10ms; at <= 10s; at += 10ms)
        {
            for (; nextRequest <= at && nextRequest <= 5s; ++nRequests)
            {
                m_now = start + nextRequest;
                m_pSource->Render(frames.data(), c.nFrames);
                // What is played meanwhile waits for the next request.
                m_pSource->Post(nRequests % 2 ? NoteOff(60) : NoteOn(60));
                lastRequest = nextRequest;
                nextRequest += c.interval + (nRequests % 5 == 3 ? 30ms : 0ms);
            }
            m_now = start + at;
            const std::chrono::milliseconds stalledFrom = std::max<std::chrono::milliseconds>(
                WSynthSource::START_GRACE, lastRequest + c.stalledAfter);
            if (std::chrono::abs(at - stalledFrom) > 10ms &&
                m_pSource->Stalled() != (at > stalledFrom))
            {
                ADD_FAILURE() << (at > stalledFrom ? "not stalled" : "stalled") << " at "
                              << at.count() << " ms";
                break;
            }
        }
        m_now = start + 1h;
    }
}

// A phrase made late by a late block does not leave the notes after a pause late.
TEST_F(SynthSource, AfterAPauseANoteStartsInTheFirstBlockAfterItWasPosted)
{
    std::vector<Post> posts = Phrase(60, 2);
    const std::chrono::milliseconds pause = WSynthSource::PHRASE_PAUSE + 500ms;
    posts.push_back({posts.back().at + pause, NoteOn(64)});
    std::map<int, Heard> heard = Play(posts, {1ms, 1000ms}, posts.back().at + 500ms);
    ASSERT_GE(heard[64].nOn, 0);
    EXPECT_LE(heard[64].Lateness(), BLOCK);
}

} // namespace
