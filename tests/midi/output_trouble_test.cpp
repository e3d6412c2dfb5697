// The synthesiser's outputs where real ones misbehave: an ALSA device that stops taking data,
// and a sound server that asks for more at once than libpulse hands out in one buffer.
#include "midi/fluid_synth_device.h"
#include "support/fifo_sink.h"
#include "support/midi_recorder.h"
#include "support/pipewire_server.h"
#include "support/pulse_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Output = WFluidSynthDevice::Output;

const std::uint32_t OBOE = WMidiRecorder::Pack(0xC0, 68, 0);
const std::uint32_t NOTE_ON = WMidiRecorder::Pack(0x90, 69, 64);
const std::uint32_t NOTE_OFF = WMidiRecorder::Pack(0x80, 69, 0);
constexpr auto REST = 300ms;
// -40 dBFS: far above silence, far below a note.
constexpr double AUDIBLE = 0.01;
// Far more than a note may wait for an output, far less than the device stalls.
constexpr auto HOLD_UP = 1s;

// How long f takes.
template <typename F> Clock::duration Timed(F f)
{
    const Clock::time_point start = Clock::now();
    f();
    return Clock::now() - start;
}

class AlsaDevice : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fifo.IsOpen());
        pSynth = Open();
        ASSERT_TRUE(pSynth);
    }
    void TearDown() override
    {
        // A writer let go of while stuck gets out, as it would once the device takes data.
        fifo.Resume();
    }

    std::unique_ptr<WFluidSynthDevice> Open()
    {
        return WFluidSynthDevice::Open(
            {.outputs = {Output::Alsa}, .alsaDevice = fifo.DeviceName(), .restDelay = REST});
    }

    // A note as PlayNote plays it; the longest its messages held up the caller.
    Clock::duration PlayNote()
    {
        Clock::duration longest = Timed([&] { pSynth->SendShortMsg(NOTE_ON); });
        std::this_thread::sleep_for(300ms);
        longest = std::max(longest, Timed([&] { pSynth->SendShortMsg(NOTE_OFF); }));
        std::this_thread::sleep_for(100ms);
        return longest;
    }

    WFifoSink fifo;
    std::unique_ptr<WFluidSynthDevice> pSynth;
};

// A device that stops taking data while a note sounds: the notes pressed meanwhile return at
// once, for as long as it takes the output to count as lost and well after; once the device
// takes data again, the next note sounds.
TEST_F(AlsaDevice, ADeviceThatStopsTakingDataHoldsUpNoNote)
{
    pSynth->SendShortMsg(NOTE_ON);
    ASSERT_TRUE(fifo.Hears(AUDIBLE, 2s));
    fifo.Pause();

    Clock::duration longest{};
    for (const auto end = Clock::now() + WSynthSource::START_GRACE + 2s; Clock::now() < end;)
        longest = std::max(longest, PlayNote());
    EXPECT_LT(longest, HOLD_UP) << "a note waited for the device";

    fifo.Resume();
    std::this_thread::sleep_for(500ms); // what the stuck writer had for the device goes
    fifo.Mark();
    PlayNote();
    EXPECT_TRUE(fifo.Hears(AUDIBLE, 2s)) << "no note once the device took data again";
}

// Closing waits neither for a device that takes no data nor for one that does not open.
TEST_F(AlsaDevice, ClosingDoesNotWaitForADeviceThatTakesNoData)
{
    pSynth->SendShortMsg(NOTE_ON);
    ASSERT_TRUE(fifo.Hears(AUDIBLE, 2s));
    fifo.Pause();
    std::this_thread::sleep_for(200ms); // the writer is stuck in the full pipe
    EXPECT_LT(Timed([&] { pSynth.reset(); }), HOLD_UP);

    // Opened again while the one let go of is still stuck: it does not wait for the device,
    // and plays once the device takes data and the stuck one has got out.
    pSynth = Open();
    EXPECT_FALSE(pSynth) << "opened where the stuck one is";
    fifo.Resume();
    std::this_thread::sleep_for(500ms);
    pSynth = Open();
    ASSERT_TRUE(pSynth);
    fifo.Mark();
    PlayNote();
    EXPECT_TRUE(fifo.Hears(AUDIBLE, 2s));
}

// A PipeWire graph at 44.1 kHz with a quantum of 8192 frames asks for 65,536 bytes at a time,
// 64 more than one buffer of libpulse holds; left short, the server stops asking after 13 s or
// so. A held note keeps sounding, on the stream it started on.
TEST(PipeWire, AHeldNoteKeepsSoundingWhenTheServerAsksForLargeBlocks)
{
    WPipeWireServer server;
    ASSERT_TRUE(server.IsUp()) << "PipeWire could not be started";
    ASSERT_TRUE(server.ForceClock(44100, 8192));
    const std::unique_ptr<WFluidSynthDevice> pSynth =
        WFluidSynthDevice::Open({.outputs = {Output::PulseAudio}, .restDelay = REST});
    ASSERT_TRUE(pSynth);
    WSinkRecording recording;
    ASSERT_TRUE(recording.WaitFor(1ms));

    const std::size_t iStart = recording.Frames();
    pSynth->SendShortMsg(OBOE);
    pSynth->SendShortMsg(NOTE_ON);
    std::set<std::uint32_t> streams;
    for (int i = 0; i < 18; ++i)
    {
        std::this_thread::sleep_for(1s);
        for (const WPulseServer::Stream& stream : WPulseServer::Streams())
            streams.insert(stream.index);
    }
    const std::vector<std::int16_t> samples = recording.Samples();
    pSynth->SendShortMsg(NOTE_OFF);

    // From a second in, past the stream's start and the note's attack: the longest run of
    // silence, where a held oboe never rests for more than a few of its periods.
    const int nAudible = int(AUDIBLE * 32768);
    std::size_t nSilent = 0, nLongest = 0;
    for (std::size_t i = iStart + WSinkRecording::RATE; i < samples.size(); ++i)
    {
        nSilent = std::abs(samples[i]) > nAudible ? 0 : nSilent + 1;
        nLongest = std::max(nLongest, nSilent);
    }
    EXPECT_GE(samples.size(), iStart + 17 * WSinkRecording::RATE) << "the sink recorded too little";
    EXPECT_LT(nLongest, std::size_t(WSinkRecording::RATE / 20))
        << "the held note fell silent for " << nLongest * 1000 / WSinkRecording::RATE << " ms";
    EXPECT_EQ(streams.size(), 1u) << "the stream was replaced";
}

} // namespace
