// Where the synthesiser's sound goes: a stream at the desktop's sound server, or an ALSA
// device. An output plays only while there is something to hear.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

typedef struct _fluid_synth_t fluid_synth_t;

// Renders the synthesiser for an output. Messages take effect in the sound as far apart as
// they were posted, not at the start of the next block the output asks for, so that the notes
// of a phrase keep their spacing. It also tells when it has been silent long enough for the
// output to stop. Render, Awake and Restart are called under a lock of the
// output's own; Post from any thread.
class WSynthSource
{
public:
    static constexpr int SAMPLE_RATE = 44100;

    WSynthSource(fluid_synth_t* pSynth, std::chrono::milliseconds restDelay);

    // A channel message, packed as WMidiDevice::SendShortMsg takes it.
    void Post(std::uint32_t nMsg) { Queue({false, nMsg, Clock::now()}); }
    // Every voice cut at once.
    void PostReset() { Queue({true, 0, Clock::now()}); }

    // Fills nFrames interleaved stereo frames. False once nothing has sounded for the rest
    // delay: the output may stop then.
    bool Render(float* pFrames, int nFrames);
    // Something is about to sound: the rest delay starts again.
    void Awake() { m_nSilentFrames = 0; }
    // A new output starts to render: what was posted meanwhile takes effect at once, and the
    // notes left over from a lost output are cut.
    void Restart();

private:
    using Clock = std::chrono::steady_clock;
    struct Message
    {
        bool bReset;
        std::uint32_t nMsg;
        Clock::time_point time;
    };

    void Queue(const Message& message);
    void Apply(const Message& message);

    fluid_synth_t* m_pSynth;
    long m_nRestFrames;
    long m_nSilentFrames = 0;
    // When the last block was asked for; a message posted since takes effect as far into
    // this block as it came after that.
    Clock::time_point m_lastRender;

    std::mutex m_queueMutex;
    std::deque<Message> m_queue;
};

// Applies one packed channel message to the synthesiser at once.
void ApplyMessage(fluid_synth_t* pSynth, std::uint32_t nMsg);

// Plays what its source renders from the moment it is started until it rests (its source has
// been silent for the rest delay) or loses its device; then it releases the device and plays
// no more. Destroying it stops it at once.
class WAudioOutput
{
public:
    // From a press to the sound; large enough to play without gaps on a busy machine.
    static constexpr std::chrono::milliseconds LATENCY{25};

    virtual ~WAudioOutput() = default;

    // True while it plays, and then it stays awake for at least another rest delay. False
    // once it has rested or lost its device.
    virtual bool KeepAwake() = 0;
};

// Why an output could not be started.
struct WOutputFailure
{
    std::string cause;
    // The sound server is there but does not answer. ALSA's default device would lead to it
    // too and wait much longer.
    bool bServerHangs = false;
};

// Each starts playing source at once, or returns null and says why in failure. source must
// outlive the output. A sound server that has not answered after timeout is given up.
std::unique_ptr<WAudioOutput>
StartPulseOutput(WSynthSource& source, std::chrono::milliseconds timeout, WOutputFailure& failure);
std::unique_ptr<WAudioOutput> StartAlsaOutput(WSynthSource& source, WOutputFailure& failure);
