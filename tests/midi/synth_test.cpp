#include "midi/fluid_synth_device.h"
#include "midi/pitch.h"
#include "midi/preset_tuning.h"
#include "midi/synth_source.h"
#include "support/scoped_env.h"
#include "support/stderr_capture.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>
#include <wx/log.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int RATE = WFluidSynthDevice::SAMPLE_RATE;

std::uint32_t Msg(int nStatus, int nData1, int nData2)
{
    return std::uint32_t(nStatus) | std::uint32_t(nData1) << 8 | std::uint32_t(nData2) << 16;
}

// Every GM SoundFont installed among the ones the synthesiser looks for, each once: the
// results must not depend on which of them the system's default is.
std::vector<std::string> InstalledSoundFonts()
{
    std::vector<std::string> found;
    std::set<std::filesystem::path> seen;
    for (const std::string& path : WFluidSynthDevice::DefaultSoundFonts())
    {
        std::error_code error;
        const std::filesystem::path real = std::filesystem::canonical(path, error);
        if (!error && seen.insert(real).second)
            found.push_back(real.string());
    }
    return found;
}

struct Sound
{
    std::vector<float> left, right;

    float Peak(std::size_t iFrom = 0) const
    {
        float fPeak = 0;
        for (std::size_t i = iFrom; i < left.size(); ++i)
            fPeak = std::max({fPeak, std::fabs(left[i]), std::fabs(right[i])});
        return fPeak;
    }
};

Sound Render(WFluidSynthDevice& synth, int nMs)
{
    Sound sound;
    const int nFrames = RATE * nMs / 1000;
    sound.left.resize(nFrames);
    sound.right.resize(nFrames);
    synth.Render(sound.left.data(), sound.right.data(), nFrames);
    return sound;
}

double Dbfs(float fPeak)
{
    return 20 * std::log10(std::max(fPeak, 1e-9f));
}

double Cents(double dFreq, double dExpected)
{
    return 1200 * std::log2(dFreq / dExpected);
}

double EqualTemperedHz(int nNote)
{
    return 440 * std::exp2((nNote - 69) / 12.0);
}

// A held note as a listener tuning to it hears it: from 1 s to 3 s after its note on, past
// the sample's attack, where its loop (with the vibrato recorded in it) repeats.
constexpr int HELD_MS = 3000;

double PitchHeld(const Sound& sound, int nNote)
{
    std::vector<float> mono;
    for (std::size_t i = RATE; i < sound.left.size(); ++i)
        mono.push_back(sound.left[i] + sound.right[i]);
    return MeanPitch(mono.data(), mono.size(), RATE, EqualTemperedHz(nNote));
}

// The pitch of a note sent after messages, in Hz; then every voice is cut.
double PitchAfter(WFluidSynthDevice& synth, const std::vector<std::uint32_t>& messages, int nNote)
{
    for (const std::uint32_t nMsg : messages)
        synth.SendShortMsg(nMsg);
    synth.SendShortMsg(Msg(0x90, nNote, 64));
    const double dHz = PitchHeld(Render(synth, HELD_MS), nNote);
    synth.Reset();
    Render(synth, 500);
    return dHz;
}

// The pitch of a piano note as the synthesiser plays it with no correction of ours.
double PlainPianoPitch(const std::string& soundFont, int nNote)
{
    fluid_settings_t* pSettings = new_fluid_settings();
    fluid_settings_setnum(pSettings, "synth.sample-rate", RATE);
    fluid_synth_t* pSynth = new_fluid_synth(pSettings);
    double dHz = 0;
    if (fluid_synth_sfload(pSynth, soundFont.c_str(), 1) != FLUID_FAILED)
    {
        fluid_synth_noteon(pSynth, 0, nNote, 64);
        Sound sound;
        sound.left.resize(RATE * HELD_MS / 1000);
        sound.right.resize(sound.left.size());
        fluid_synth_write_float(pSynth, int(sound.left.size()), sound.left.data(), 0, 1,
                                sound.right.data(), 0, 1);
        dHz = PitchHeld(sound, nNote);
    }
    delete_fluid_synth(pSynth);
    delete_fluid_settings(pSettings);
    return dHz;
}

// Opens the synthesiser as the program does, without an audio device.
class Synth : public testing::Test
{
protected:
    void SetUp() override
    {
        soundFonts = InstalledSoundFonts();
        ASSERT_FALSE(soundFonts.empty()) << "no General MIDI SoundFont is installed";
    }

    // Runs check(synthesiser, SoundFont) on the synthesiser of each installed SoundFont, set
    // up as the output leaves it when it opens.
    template <typename F> void ForEachSoundFont(F check)
    {
        for (const std::string& soundFont : soundFonts)
        {
            SCOPED_TRACE(soundFont);
            const std::unique_ptr<WFluidSynthDevice> pSynth =
                WFluidSynthDevice::Open({.soundFonts = {soundFont}, .outputs = {}});
            ASSERT_TRUE(pSynth);
            pSynth->SendShortMsg(Msg(0xB0, 0, 0));
            pSynth->SendShortMsg(Msg(0xC0, 0, 0));
            check(*pSynth, soundFont);
        }
    }

    std::vector<std::string> soundFonts;
};

// The oboe's samples are a few cents off in both Debian SoundFonts (+3.8 cents in FluidR3_GM,
// -4.4 in TimGM6mb); the synthesiser corrects them, and only them.
TEST_F(Synth, TheTuningNoteIsInTuneAndThePianoAsItWas)
{
    const std::uint32_t allNotesOff = Msg(0xB0, 123, 0);
    struct Case
    {
        const char* pszName;
        std::vector<std::uint32_t> messages; // as the program sends them before the note on
        int nNote;
        bool bTuningNote;
    };
    const Case cases[] = {
        {"piano A4 before the tuning note", {}, 69, false},
        {"tuning note A4", {allNotesOff, Msg(0xC0, 68, 0)}, 69, true},
        {"tuning note B flat 4", {allNotesOff}, 70, true},
        {"piano A4 after the tuning note", {Msg(0xC0, 0, 0)}, 69, false},
        {"piano B flat 4", {}, 70, false},
        {"piano C4", {}, 60, false},
    };
    ForEachSoundFont(
        [&cases](WFluidSynthDevice& synth, const std::string& soundFont)
        {
            for (const Case& c : cases)
            {
                const double dHz = PitchAfter(synth, c.messages, c.nNote);
                const double dExpected =
                    c.bTuningNote ? EqualTemperedHz(c.nNote) : PlainPianoPitch(soundFont, c.nNote);
                EXPECT_NEAR(Cents(dHz, dExpected), 0, c.bTuningNote ? 1 : 0.05)
                    << c.pszName << ": " << dHz << " Hz, expected " << dExpected << " Hz";
            }
        });
}

// An audio output applies the messages on its own thread, through its source: the correction
// comes with the program change there too, for the note on right after it.
TEST_F(Synth, TheCorrectionComesWithTheProgramChangeAsAnOutputAppliesIt)
{
    for (const std::string& soundFont : soundFonts)
    {
        SCOPED_TRACE(soundFont);
        fluid_settings_t* pSettings = new_fluid_settings();
        fluid_settings_setnum(pSettings, "synth.sample-rate", RATE);
        fluid_settings_setint(pSettings, "synth.midi-channels", 32);
        fluid_synth_t* pSynth = new_fluid_synth(pSettings);
        TunePreset(pSynth, fluid_synth_sfload(pSynth, soundFont.c_str(), 1), 68, {69}, 64, 16);
        // On a clock that stands still, whatever is posted takes effect in the next block.
        WSynthSource source(pSynth, std::chrono::seconds(3),
                            [] { return WSynthSource::Clock::time_point(std::chrono::hours(1)); });
        const auto pitchAfter = [&](std::uint32_t nProgramChange)
        {
            source.Post(nProgramChange);
            source.Post(Msg(0x90, 69, 64));
            Sound sound;
            std::vector<float> block(2 * 64);
            for (int nFrame = 0; nFrame < RATE * HELD_MS / 1000; nFrame += 64)
            {
                source.Render(block.data(), 64);
                for (std::size_t i = 0; i < block.size(); i += 2)
                {
                    sound.left.push_back(block[i]);
                    sound.right.push_back(block[i + 1]);
                }
            }
            source.PostReset();
            source.Render(block.data(), 64);
            return PitchHeld(sound, 69);
        };
        EXPECT_NEAR(Cents(pitchAfter(Msg(0xC0, 68, 0)), 440), 0, 1) << "the oboe";
        EXPECT_NEAR(Cents(pitchAfter(Msg(0xC0, 0, 0)), PlainPianoPitch(soundFont, 69)), 0, 0.05)
            << "the piano";
        delete_fluid_synth(pSynth);
        delete_fluid_settings(pSettings);
    }
}

TEST_F(Synth, PianoAtVelocity64PeaksAtAComfortableLevel)
{
    ForEachSoundFont(
        [](WFluidSynthDevice& synth, const std::string&)
        {
            synth.SendShortMsg(Msg(0x90, 60, 64));
            const double dPeak = Dbfs(Render(synth, 700).Peak());
            EXPECT_GE(dPeak, -18);
            EXPECT_LE(dPeak, -6);
        });
}

TEST_F(Synth, ResetSilencesEveryChannelAtOnce)
{
    ForEachSoundFont(
        [](WFluidSynthDevice& synth, const std::string&)
        {
            synth.SendShortMsg(Msg(0x90, 60, 64));
            synth.SendShortMsg(Msg(0xC1, 68, 0));
            synth.SendShortMsg(Msg(0x91, 69, 64));
            ASSERT_GT(Dbfs(Render(synth, 300).Peak()), -30);

            const float fBefore = Render(synth, 20).Peak();
            synth.Reset();
            // The notes stop within a block; only the reverb's tail rings on, far lower, and
            // dies away.
            const Sound after = Render(synth, 1000);
            EXPECT_LT(Dbfs(after.Peak(RATE * 2 / 1000)), Dbfs(fBefore) - 15);
            EXPECT_LT(Dbfs(after.Peak(RATE * 500 / 1000)), -45);
        });
}

// Once open, the synthesiser plays the piano and the oboe without reading the SoundFont file
// again; here the file is gone, as after an upgrade of its package. Samples that had to load
// at a program change would load on the audio thread, whose sound waits for the disk.
TEST_F(Synth, ThePianoAndTheOboeLoadAtOpenNotWhenTheyAreChosen)
{
    // The smallest, as it is copied.
    const std::string soundFont =
        *std::min_element(soundFonts.begin(), soundFonts.end(),
                          [](const std::string& a, const std::string& b) {
                              return std::filesystem::file_size(a) < std::filesystem::file_size(b);
                          });
    char szFolder[] = "/tmp/phrasello-synth-XXXXXX";
    ASSERT_TRUE(mkdtemp(szFolder));
    const std::string copy = std::string(szFolder) + "/gm.sf2";
    std::filesystem::copy_file(soundFont, copy);
    const std::unique_ptr<WFluidSynthDevice> pSynth =
        WFluidSynthDevice::Open({.soundFonts = {copy}, .outputs = {}});
    std::filesystem::remove_all(szFolder);
    ASSERT_TRUE(pSynth);

    // As the program plays them: a piano note, the tuning note, a piano note again.
    for (const int nProgram : {0, 68, 0})
    {
        SCOPED_TRACE(nProgram);
        pSynth->SendShortMsg(Msg(0xC0, nProgram, 0));
        pSynth->SendShortMsg(Msg(0x90, 69, 64));
        EXPECT_GT(Dbfs(Render(*pSynth, 300).Peak()), -30);
        pSynth->Reset();
        Render(*pSynth, 500);
    }
}

// Keeps the toolkit's log lines for the test to read.
class LogLines : public wxLog
{
public:
    LogLines() : m_pPrevious(wxLog::SetActiveTarget(this)) {}
    ~LogLines() override { wxLog::SetActiveTarget(m_pPrevious); }

    std::vector<std::string> lines;

protected:
    // The message as logged, without the time and level put before it.
    void DoLogRecord(wxLogLevel, const wxString& msg, const wxLogRecordInfo&) override
    {
        lines.push_back(msg.ToStdString());
    }

private:
    wxLog* m_pPrevious;
};

// A failed open says why: every cause on one line on stderr, where nothing else arrives, and
// one cause a line in the log, so that the error box shows each whole.
TEST(SynthOpen, FailureTellsEveryCauseOnOneStderrLineAndOneALogLine)
{
    const ScopedEnv noServer("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    struct Case
    {
        const char* pszName;
        WFluidSynthDevice::Options options;
        std::vector<std::string> causes; // each the start of a log line
    };
    const Case cases[] = {
        {"missing SoundFonts",
         {.soundFonts = {"/nonexistent/a.sf2", "/nonexistent/b.sf2"}},
         {"/nonexistent/a.sf2 (missing)", "/nonexistent/b.sf2 (missing)"}},
        {"not a SoundFont",
         {.soundFonts = {"/etc/hostname"}, .outputs = {}},
         {"/etc/hostname (not a SoundFont)"}},
        // CI has neither a sound server nor a sound card.
        {"no sound server", {}, {"PulseAudio: ", "ALSA: "}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        LogLines log;
        StderrCapture err;
        const std::unique_ptr<WFluidSynthDevice> pSynth = WFluidSynthDevice::Open(c.options);
        const std::string stderrText = err.Stop();
        if (pSynth)
        {
            EXPECT_EQ(stderrText, "");
            EXPECT_STREQ(c.pszName, "no sound server") << "opened";
            continue; // a sound card answered
        }
        EXPECT_EQ(std::count(stderrText.begin(), stderrText.end(), '\n'), 1) << stderrText;
        EXPECT_TRUE(stderrText.starts_with("Sound: ")) << stderrText;
        for (const std::string& cause : c.causes)
        {
            EXPECT_NE(stderrText.find(cause), std::string::npos) << cause;
            EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                                    [&](const std::string& line)
                                    { return line.starts_with(cause); }),
                      1)
                << cause;
        }
        // The box's details are as wide as its message, about 60 characters.
        for (const std::string& line : log.lines)
            EXPECT_LE(line.size(), 60u) << line;
    }
}

} // namespace
