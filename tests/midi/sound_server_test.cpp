// The synthesiser's audio output against a real PulseAudio server of the test's own: it rests,
// it comes back, it survives a restart of the server, and the server knows it by name.
#include "midi/fluid_synth_device.h"
#include "support/midi_recorder.h"
#include "support/pulse_server.h"
#include "support/stderr_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace std::chrono_literals;

const std::uint32_t NOTE_ON = WMidiRecorder::Pack(0x90, 60, 64);
const std::uint32_t NOTE_OFF = WMidiRecorder::Pack(0x80, 60, 0);
// The rest comes soon in these tests; the program waits seconds.
constexpr std::chrono::milliseconds REST = 300ms;
// -40 dBFS: far above the sink's silence, far below a piano note.
constexpr double AUDIBLE = 0.01;

class SoundServer : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!server.IsUp())
            GTEST_SKIP() << "pulseaudio could not be started";
    }

    std::unique_ptr<WFluidSynthDevice> Open(WFluidSynthDevice::Output output)
    {
        return WFluidSynthDevice::Open({.outputs = {output}, .restDelay = REST});
    }

    bool StreamGone() const { return server.Streams().empty(); }
    bool StreamThere() const { return !server.Streams().empty(); }

    // A short note, recorded at the sink; true when it was heard.
    bool NoteHeard(WFluidSynthDevice& synth)
    {
        WSinkRecording recording;
        synth.SendShortMsg(NOTE_ON);
        std::this_thread::sleep_for(300ms);
        synth.SendShortMsg(NOTE_OFF);
        return recording.Hears(AUDIBLE, 2s);
    }

    WPulseServer server;
};

TEST_F(SoundServer, TheStreamCarriesTheProgramsNameAndTheRoleMusic)
{
    const std::unique_ptr<WFluidSynthDevice> pSynth = Open(WFluidSynthDevice::Output::PulseAudio);
    ASSERT_TRUE(pSynth);
    pSynth->SendShortMsg(NOTE_ON);
    const std::vector<WPulseServer::Stream> streams = server.Streams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].applicationName, "Phrasello");
    EXPECT_EQ(streams[0].mediaRole, "music");
}

// Through the server's own interface, and through ALSA, which the ALSA plugin of the sound
// server carries to the same sink.
TEST_F(SoundServer, TheOutputRestsAfterTheLastNoteAndTheNextNoteBringsItBack)
{
    for (const auto output :
         {WFluidSynthDevice::Output::PulseAudio, WFluidSynthDevice::Output::Alsa})
    {
        SCOPED_TRACE(output == WFluidSynthDevice::Output::Alsa ? "ALSA" : "PulseAudio");
        const std::unique_ptr<WFluidSynthDevice> pSynth = Open(output);
        ASSERT_TRUE(pSynth);
        EXPECT_TRUE(WaitUntil([this] { return StreamGone(); }, 10s)) << "never rests";

        EXPECT_TRUE(NoteHeard(*pSynth));
        EXPECT_TRUE(WaitUntil([this] { return StreamGone(); }, 10s)) << "does not rest again";
        EXPECT_TRUE(NoteHeard(*pSynth)) << "after the second rest";
    }
}

TEST_F(SoundServer, AHeldNoteNeverRests)
{
    const std::unique_ptr<WFluidSynthDevice> pSynth = Open(WFluidSynthDevice::Output::PulseAudio);
    ASSERT_TRUE(pSynth);
    pSynth->SendShortMsg(WMidiRecorder::Pack(0xC0, 68, 0)); // the oboe of the tuning note sustains
    pSynth->SendShortMsg(NOTE_ON);
    std::this_thread::sleep_for(REST * 5);
    EXPECT_TRUE(StreamThere());
    EXPECT_TRUE(WSinkRecording().Hears(AUDIBLE, 2s));
}

// Notes while the server is away are dropped at once and told about once; the first note
// after it is back sounds.
TEST_F(SoundServer, TheSoundComesBackAfterTheServerRestarts)
{
    const std::unique_ptr<WFluidSynthDevice> pSynth = Open(WFluidSynthDevice::Output::PulseAudio);
    ASSERT_TRUE(pSynth);
    pSynth->SendShortMsg(NOTE_ON); // sounding while the server goes

    server.Kill();
    // A note sent within moments of the server's end still goes to the output that played;
    // the output learns of the end from its connection.
    std::this_thread::sleep_for(500ms);
    StderrCapture err;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i)
    {
        pSynth->SendShortMsg(NOTE_ON);
        pSynth->SendShortMsg(NOTE_OFF);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "notes wait for the server";
    const std::string dropped = err.Stop();
    EXPECT_EQ(std::count(dropped.begin(), dropped.end(), '\n'), 1) << dropped;
    EXPECT_NE(dropped.find("PulseAudio: "), std::string::npos) << dropped;

    ASSERT_TRUE(server.Start());
    StderrCapture errAfter;
    EXPECT_TRUE(NoteHeard(*pSynth));
    EXPECT_EQ(errAfter.Stop(), "");
}

// The held tuning note comes back by itself once a new server is there.
TEST_F(SoundServer, AHeldNoteSoundsAgainAfterTheServerRestarts)
{
    const std::unique_ptr<WFluidSynthDevice> pSynth = Open(WFluidSynthDevice::Output::PulseAudio);
    ASSERT_TRUE(pSynth);
    pSynth->SendShortMsg(WMidiRecorder::Pack(0xC0, 68, 0));
    pSynth->SendShortMsg(NOTE_ON);
    std::this_thread::sleep_for(200ms);

    server.Kill();
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(server.Start());
    EXPECT_TRUE(WSinkRecording().Hears(AUDIBLE, 5s)) << "the held note did not come back";
}

// A server that stops asking for sound has lost the output: the notes played meanwhile never
// hold up their caller for long, and never sound; once the server goes on, the next note plays
// at a new output. The cause is told once.
TEST_F(SoundServer, AServerThatStopsAskingForSoundLosesTheOutput)
{
    const std::unique_ptr<WFluidSynthDevice> pSynth = Open(WFluidSynthDevice::Output::PulseAudio);
    ASSERT_TRUE(pSynth);
    ASSERT_TRUE(NoteHeard(*pSynth));

    kill(server.Pid(), SIGSTOP);
    StderrCapture err;
    // Past a new output's grace and the stall's own length: the output counts as lost, and the
    // keeper tries the stopped server.
    std::chrono::steady_clock::duration longest{};
    const auto end = std::chrono::steady_clock::now() + WSynthSource::START_GRACE + 1s;
    while (std::chrono::steady_clock::now() < end)
    {
        const auto pressed = std::chrono::steady_clock::now();
        pSynth->SendShortMsg(NOTE_ON);
        longest = std::max(longest, std::chrono::steady_clock::now() - pressed);
        std::this_thread::sleep_for(200ms);
        pSynth->SendShortMsg(NOTE_OFF);
    }
    EXPECT_LT(longest, 1s) << "a note waited for the server";
    EXPECT_TRUE(WaitUntil([&] { return err.SoFar().find('\n') != std::string::npos; }, 5s))
        << "the lost output was never told about";
    std::this_thread::sleep_for(500ms);
    const std::string told = err.Stop();
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;

    WSinkRecording recording;
    recording.WaitFor(1ms);
    kill(server.Pid(), SIGCONT);
    EXPECT_FALSE(recording.Hears(AUDIBLE, 1s)) << "notes of the stall sounded";
    EXPECT_TRUE(NoteHeard(*pSynth));
    EXPECT_EQ(server.Streams().size(), 1u) << "the stalled stream is still there";
}

// ALSA's default device leads to the same server through its plugin, where it would wait half a
// minute.
TEST_F(SoundServer, AServerThatDoesNotAnswerIsGivenUpWithoutTryingALSA)
{
    kill(server.Pid(), SIGSTOP);
    StderrCapture err;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(WFluidSynthDevice::Open({}));
    const auto waited = std::chrono::steady_clock::now() - start;
    const std::string cause = err.Stop();
    kill(server.Pid(), SIGCONT);
    EXPECT_LT(waited, 10s);
    EXPECT_NE(cause.find("PulseAudio: the sound server did not answer"), std::string::npos)
        << cause;
    EXPECT_EQ(cause.find("ALSA"), std::string::npos) << cause;
}

} // namespace
