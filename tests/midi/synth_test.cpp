#include "midi/fluid_synth_device.h"
#include "support/scoped_env.h"
#include "support/stderr_capture.h"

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

// Fundamental frequency of a steady stretch of x by its normalised autocorrelation: the
// first lag whose peak comes near the best one (so no octave slips), then refined over many
// periods, which a note's partials share.
double Pitch(const std::vector<float>& x)
{
    const int nMaxLag = RATE / 50;
    const int n = int(x.size()) - nMaxLag;
    auto nsdf = [&](int nLag)
    {
        double dR = 0, dM = 0;
        for (int i = 0; i < n; ++i)
        {
            dR += double(x[i]) * x[i + nLag];
            dM += double(x[i]) * x[i] + double(x[i + nLag]) * x[i + nLag];
        }
        return dM > 0 ? 2 * dR / dM : 0;
    };
    std::vector<double> v(nMaxLag + 2);
    for (int nLag = 0; nLag < int(v.size()); ++nLag)
        v[nLag] = nsdf(nLag);
    auto peakAt = [&](int i) { return v[i] >= v[i - 1] && v[i] >= v[i + 1]; };
    double dBest = 0;
    for (int i = RATE / 2000; i <= nMaxLag; ++i)
        if (peakAt(i))
            dBest = std::max(dBest, v[i]);
    int iPeriod = 0;
    for (int i = RATE / 2000; i <= nMaxLag && !iPeriod; ++i)
        if (v[i] > 0.9 * dBest && peakAt(i))
            iPeriod = i;
    if (!iPeriod)
        return 0;

    // The peak near as many whole periods as fit, between samples by a parabola.
    const int nPeriods = std::max(1, nMaxLag / iPeriod - 1);
    int iPeak = iPeriod * nPeriods;
    while (iPeak < nMaxLag && v[iPeak + 1] > v[iPeak])
        ++iPeak;
    while (iPeak > 1 && v[iPeak - 1] > v[iPeak])
        --iPeak;
    const double a = v[iPeak - 1], b = v[iPeak], c = v[iPeak + 1];
    const double dLag = iPeak + 0.5 * (a - c) / (a - 2 * b + c);
    return RATE * nPeriods / dLag;
}

double Cents(double dFreq, double dExpected)
{
    return 1200 * std::log2(dFreq / dExpected);
}

// The pitch of a note from 0.3 s to 0.6 s after its note on, past the attack.
double PitchOfNote(WFluidSynthDevice& synth, int nProgram, int nNote)
{
    synth.SendShortMsg(Msg(0xC0, nProgram, 0));
    synth.SendShortMsg(Msg(0x90, nNote, 64));
    const Sound sound = Render(synth, 600);
    std::vector<float> mono;
    for (std::size_t i = RATE * 3 / 10; i < sound.left.size(); ++i)
        mono.push_back(sound.left[i] + sound.right[i]);
    synth.Reset();
    Render(synth, 500);
    return Pitch(mono);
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

    // Runs check on the synthesiser of each installed SoundFont, set up as the output
    // leaves it when it opens.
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
            check(*pSynth);
        }
    }

    std::vector<std::string> soundFonts;
};

TEST_F(Synth, NotesSoundAtTheirPitch)
{
    struct Case
    {
        const char* pszName;
        int nProgram, nNote;
        double dFreq, dToleranceCents;
    };
    const Case cases[] = {
        // Some GM SoundFonts stretch the piano's tuning.
        {"piano C4", 0, 60, 261.63, 15},
        {"oboe A4", 68, 69, 440.00, 5},
        {"oboe B flat 4", 68, 70, 466.16, 5},
    };
    ForEachSoundFont(
        [&](WFluidSynthDevice& synth)
        {
            for (const Case& c : cases)
            {
                const double dFreq = PitchOfNote(synth, c.nProgram, c.nNote);
                EXPECT_NEAR(Cents(dFreq, c.dFreq), 0, c.dToleranceCents)
                    << c.pszName << ": " << dFreq << " Hz";
            }
        });
}

TEST_F(Synth, PianoAtVelocity64PeaksAtAComfortableLevel)
{
    ForEachSoundFont(
        [](WFluidSynthDevice& synth)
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
        [](WFluidSynthDevice& synth)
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
