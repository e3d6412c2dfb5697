// Where the synthesiser's sound goes: a stream at the desktop's sound server, or an ALSA
// device. An output plays only while there is something to hear.
#pragma once

#include <chrono>
#include <memory>
#include <string>

typedef struct _fluid_synth_t fluid_synth_t;

// Renders the synthesiser for an output and tells when it has been silent long enough for the
// output to stop. Not locked: the output calls Render and Awake under a lock of its own.
class WSynthSource
{
public:
    static constexpr int SAMPLE_RATE = 44100;

    WSynthSource(fluid_synth_t* pSynth, std::chrono::milliseconds restDelay);

    // Fills nFrames interleaved stereo frames. False once no voice has sounded for the rest
    // delay: the output may stop then.
    bool Render(float* pFrames, int nFrames);
    // Something is about to sound: the rest delay starts again.
    void Awake() { m_nSilentFrames = 0; }

private:
    fluid_synth_t* m_pSynth;
    long m_nRestFrames;
    long m_nSilentFrames = 0;
};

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

// Each starts playing source at once, or returns null with the cause in error. source must
// outlive the output.
std::unique_ptr<WAudioOutput> StartPulseOutput(WSynthSource& source, std::string& error);
std::unique_ptr<WAudioOutput> StartAlsaOutput(WSynthSource& source, std::string& error);
