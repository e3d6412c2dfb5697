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

// Renders the synthesiser for an output. A message takes effect in the sound as soon after it
// was posted as the output allows, and within a phrase a little later still where that keeps
// the notes' spacing, but never so much later that lateness could build up: what an output
// loses (a stall, an underrun) may cut or squeeze the notes around it, never delay the ones
// after. A note that has ended before it could sound, long after it was played, is dropped.
// It also tells when it has been silent long enough for the output to stop, when its output
// has stopped asking for sound, and which notes a new output must sound again.
// Render and Awake are called under a lock of the output's own, Restart while no output
// renders, the others from any thread.
class WSynthSource
{
public:
    static constexpr int SAMPLE_RATE = 44100;
    using Clock = std::chrono::steady_clock;
    // Messages posted closer together than this are one phrase, whose spacing the sound keeps;
    // the first message after a longer pause sounds as soon as the output allows.
    static constexpr std::chrono::seconds PHRASE_PAUSE{2};
    // The most a message is held back to keep a phrase's spacing. Onsets this close are heard
    // as in time, and it bounds the lateness that an output's small losses could add up to.
    static constexpr std::chrono::milliseconds RHYTHM_SLACK{10};
    // A note on that has waited this long for its output (a working one asks every few
    // milliseconds, a few hundred at the largest blocks) and has already ended is not played:
    // it would be a late blip, in another phrase's time.
    static constexpr std::chrono::milliseconds STALE_AFTER{200};
    // An output that has asked for nothing for this many of its largest blocks, and for at
    // least STALL_MIN, has stopped asking. A sound server's blocks range from a few
    // milliseconds to about 190 (PipeWire at its largest quantum); the floor keeps a dropout
    // on a busy machine from counting as a stall.
    static constexpr int STALL_BLOCKS = 4;
    static constexpr std::chrono::milliseconds STALL_MIN{500};
    // A new output may take this long to get going before it counts as stalled: a sound
    // server has been seen to ask for a new stream's first blocks 1.8 s late, and a sink that
    // wakes from suspend (Bluetooth, HDMI) takes a second or two.
    static constexpr std::chrono::milliseconds START_GRACE{3000};

    // now tells the time of a post and of a block's request; tests pass a clock of their own.
    WSynthSource(fluid_synth_t* pSynth, std::chrono::milliseconds restDelay,
                 std::function<Clock::time_point()> now = Clock::now);

    // A channel message, packed as WMidiDevice::SendShortMsg takes it.
    void Post(std::uint32_t nMsg) { Queue(false, nMsg); }
    // Every voice cut at once.
    void PostReset() { Queue(true, 0); }

    // Fills nFrames interleaved stereo frames. False once nothing has sounded for the rest
    // delay: the output may stop then, and no note is held any more.
    bool Render(float* pFrames, int nFrames);
    // Something is about to sound: the rest delay starts again.
    void Awake() { m_nSilentFrames = 0; }
    // A new output starts to render: the programs and controllers posted meanwhile take
    // effect at once, what a lost output left sounding is cut, and the notes still held sound
    // again from the start of the new output.
    void Restart();

    // The output no longer asks for sound: past its START_GRACE it has asked for nothing for
    // STALL_BLOCKS of its largest blocks, or STALL_MIN.
    bool Stalled();
    // A note was played and has not been ended (by its note off, all notes off or a reset),
    // and the source has not rested since.
    bool NotesHeld();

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
    // Under the queue's lock: drops the message at the queue's front when it is a stale note
    // on whose note has ended, with its note off.
    bool DropStale(Clock::time_point now);

    fluid_synth_t* m_pSynth;
    const std::function<Clock::time_point()> m_now;
    const std::int64_t m_nRestFrames;
    std::int64_t m_nSilentFrames = 0;
    // Since the output started: the frames rendered and the last message applied.
    std::int64_t m_nFrame = 0;
    std::optional<Applied> m_lastApplied;
    // The messages of the block being rendered, each with the frame of the block it takes
    // effect at; kept from block to block, so that the audio thread seldom allocates.
    std::vector<std::pair<int, Message>> m_due;

    std::mutex m_queueMutex; // everything below
    std::deque<Message> m_queue;
    // The note ons of the notes held, as posted.
    std::vector<std::uint32_t> m_held;
    // When the output started, when it last asked for a block, and its largest block.
    Clock::time_point m_started;
    Clock::time_point m_lastRender;
    int m_nLargestBlock = 0;
};

// Applies one packed channel message to the synthesiser at once.
void ApplyMessage(fluid_synth_t* pSynth, std::uint32_t nMsg);
