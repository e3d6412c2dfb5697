// Where the messages of a phrase take effect in the stream an output renders, whenever the output
// asks for its blocks: the test is the output, on a clock of its own.
#include "midi/synth_source.h"
#include "midi/fluid_synth_device.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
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

struct Post
{
    std::chrono::milliseconds at; // from the output's start
    std::uint32_t nMsg;
};

// Two notes as PlayNote plays them: on, 700 ms, off, 100 ms.
const std::vector<Post> PHRASE = {
    {5ms, NoteOn(60)}, {705ms, NoteOff(60)}, {805ms, NoteOn(62)}, {1505ms, NoteOff(62)}};

// Where a note sounded, in frames of the stream.
struct Heard
{
    std::int64_t nOn = -1;  // the block in which it started
    std::int64_t nOff = -1; // the block in which it was let go
    // The first block asked for after its note on was posted: the soonest it could start.
    std::int64_t nSoonest = -1;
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
                return;
        }
        FAIL() << "no General MIDI SoundFont is installed";
    }

    void TearDown() override
    {
        delete_fluid_synth(m_pSynth);
        delete_fluid_settings(m_pSettings);
    }

    // An output that asks for its first block as it starts and for each next one as the one
    // before has played, all of them but the first stall late. The messages are posted at their
    // times meanwhile; the output plays for length.
    std::map<int, Heard> Play(const std::vector<Post>& posts, std::chrono::milliseconds stall,
                              std::chrono::milliseconds length)
    {
        const Clock::time_point start = m_now;
        WSynthSource source(m_pSynth, 10s, [this] { return m_now; });
        source.Restart();
        std::map<int, Heard> heard;
        std::vector<float> frames(2 * BLOCK);
        auto iPost = posts.begin();
        for (std::int64_t nFrame = 0; nFrame < Frames(length); nFrame += BLOCK)
        {
            const Clock::time_point asked =
                start +
                std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(double(nFrame) / RATE)) +
                (nFrame > 0 ? stall : 0ms);
            for (; iPost != posts.end() && start + iPost->at <= asked; ++iPost)
            {
                m_now = start + iPost->at;
                source.Post(iPost->nMsg);
                if ((iPost->nMsg & 0xF0) == 0x90)
                    heard[iPost->nMsg >> 8 & 0x7F].nSoonest = nFrame;
            }
            m_now = asked;
            source.Render(frames.data(), BLOCK);

            for (auto& [nNote, note] : heard)
            {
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
    bool Held(int nNote) const
    {
        fluid_voice_t* apVoices[64] = {};
        fluid_synth_get_voicelist(m_pSynth, apVoices, 64, -1);
        for (const fluid_voice_t* pVoice : apVoices)
            if (pVoice && fluid_voice_get_key(pVoice) == nNote && fluid_voice_is_on(pVoice))
                return true;
        return false;
    }

private:
    fluid_settings_t* m_pSettings = new_fluid_settings();
    fluid_synth_t* m_pSynth = nullptr;
    Clock::time_point m_now = Clock::time_point(1h);
};

// Late or not, the notes keep the spacing they were posted with; in time, each note also
// starts in the first block after it was posted.
TEST_F(SynthSource, APhraseKeepsItsSpacingWhenTheOutputAsksForABlockLate)
{
    const struct
    {
        const char* pszName;
        std::chrono::milliseconds stall;
    } cases[] = {
        {"blocks asked for in time", 0ms},
        {"the second block asked for a second late, as a sink waking up does", 1000ms},
        {"the second block asked for after the whole phrase was posted", 2000ms},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        std::map<int, Heard> heard = Play(PHRASE, c.stall, 4000ms);
        const Heard first = heard[60], second = heard[62];
        ASSERT_TRUE(first.nOn >= 0 && first.nOff >= 0 && second.nOn >= 0 && second.nOff >= 0)
            << "a note never held: the first from frame " << first.nOn << " to " << first.nOff
            << ", the second from " << second.nOn << " to " << second.nOff;
        EXPECT_NEAR(first.nOff - first.nOn, Frames(700ms), BLOCK);
        EXPECT_NEAR(second.nOn - first.nOn, Frames(800ms), BLOCK);
        EXPECT_NEAR(second.nOff - second.nOn, Frames(700ms), BLOCK);
        if (c.stall == 0ms)
        {
            EXPECT_LE(first.nOn - first.nSoonest, BLOCK);
            EXPECT_LE(second.nOn - second.nSoonest, BLOCK);
        }
    }
}

// A phrase made late by a late block does not leave the notes after a pause late.
TEST_F(SynthSource, AfterAPauseANoteStartsInTheFirstBlockAfterItWasPosted)
{
    std::vector<Post> posts = PHRASE;
    const std::chrono::milliseconds pause = WSynthSource::PHRASE_PAUSE + 500ms;
    posts.push_back({PHRASE.back().at + pause, NoteOn(64)});
    std::map<int, Heard> heard = Play(posts, 1000ms, PHRASE.back().at + pause + 500ms);
    ASSERT_GE(heard[64].nOn, 0);
    EXPECT_LE(heard[64].nOn - heard[64].nSoonest, BLOCK);
}

} // namespace
