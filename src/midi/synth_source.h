// The synthesiser rendered for an audio output, with the messages posted to it placed in time.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

typedef struct _fluid_synth_t fluid_synth_t;

// Renders the synthesiser for an output. Messages take effect in the sound as far apart as
// they were posted, not at the start of the next block the output asks for, so that the notes
// of a phrase keep their spacing, even when the output asks for a block late. It also tells
// when it has been silent long enough for the output to stop. Render and Awake are called
// under a lock of the output's own, Restart while no output renders, Post from any thread.
class WSynthSource
{
public:
    static constexpr int SAMPLE_RATE = 44100;
    using Clock = std::chrono::steady_clock;
    // Messages posted closer together than this are one phrase, whose spacing the sound keeps
    // to the frame; the first message after a longer pause sounds as soon as the output allows.
    static constexpr std::chrono::seconds PHRASE_PAUSE{2};

    // now tells the time of a post and of a block's request; tests pass a clock of their own.
    WSynthSource(fluid_synth_t* pSynth, std::chrono::milliseconds restDelay,
                 std::function<Clock::time_point()> now = Clock::now);

    // A channel message, packed as WMidiDevice::SendShortMsg takes it.
    void Post(std::uint32_t nMsg) { Queue(false, nMsg); }
    // Every voice cut at once.
    void PostReset() { Queue(true, 0); }

    // Fills nFrames interleaved stereo frames. False once nothing has sounded for the rest
    // delay: the output may stop then.
    bool Render(float* pFrames, int nFrames);
    // Something is about to sound: the rest delay starts again.
    void Awake() { m_nSilentFrames = 0; }
    // A new output starts to render: what was posted meanwhile takes effect at once, and the
    // notes left over from a lost output are cut.
    void Restart();

private:
    struct Message
    {
        bool bReset;
        std::uint32_t nMsg;
        Clock::time_point time;
    };
    struct Applied
    {
        std::int64_t nFrame;
        Clock::time_point time; // when it was posted
    };

    void Queue(bool bReset, std::uint32_t nMsg);
    void Apply(const Message& message);
    std::int64_t FrameOf(Clock::time_point posted) const;

    fluid_synth_t* m_pSynth;
    const std::function<Clock::time_point()> m_now;
    const std::int64_t m_nRestFrames;
    std::int64_t m_nSilentFrames = 0;
    // Since the output started: the frames rendered, when the last block was asked for, and the
    // last message applied.
    std::int64_t m_nFrame = 0;
    Clock::time_point m_lastRender;
    std::optional<Applied> m_lastApplied;
    // The messages of the block being rendered, each with the frame of the block it takes
    // effect at; kept from block to block, so that the audio thread seldom allocates.
    std::vector<std::pair<int, Message>> m_due;

    std::mutex m_queueMutex;
    std::deque<Message> m_queue;
};

// Applies one packed channel message to the synthesiser at once.
void ApplyMessage(fluid_synth_t* pSynth, std::uint32_t nMsg);
