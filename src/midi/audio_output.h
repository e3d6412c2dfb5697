// Where the synthesiser's sound goes: a stream at the desktop's sound server, or an ALSA
// device. An output plays only while there is something to hear.
#pragma once

#include "midi/synth_source.h"

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>

// Plays what its source renders from the moment it is started until it rests (its source has
// been silent for the rest delay) or loses its device; then it releases the device and plays
// no more. Destroying it stops it at once: it renders no more once the destructor returns, and
// the destructor returns within a moment even when the device is stuck (a device that takes no
// data is let go of in the background).
class WAudioOutput
{
public:
    // From a press to the sound; large enough to play without gaps on a busy machine.
    static constexpr std::chrono::milliseconds LATENCY{25};

    // An output owns its device: a copy would release it twice.
    WAudioOutput() = default;
    WAudioOutput(const WAudioOutput&) = delete;
    WAudioOutput& operator=(const WAudioOutput&) = delete;
    virtual ~WAudioOutput() = default;

    // True while it plays, and then it stays awake for at least another rest delay. False
    // once it has rested or lost its device.
    virtual bool KeepAwake() = 0;
    // True while it plays; it may rest all the same.
    virtual bool Playing() = 0;
};

// Why an output could not be started.
struct WOutputFailure
{
    std::string cause;
    // The sound server or the device is there but does not answer. ALSA's default device may
    // lead to the same server and wait much longer.
    bool bHangs = false;
};

// Each starts playing source at once, or returns null and says why in failure. source must
// outlive the output. A sound server or device that has not answered after timeout is given
// up, and so is one that has not answered when stop is asked for.
std::unique_ptr<WAudioOutput> StartPulseOutput(WSynthSource& source,
                                               std::chrono::milliseconds timeout,
                                               std::stop_token stop, WOutputFailure& failure);
std::unique_ptr<WAudioOutput> StartAlsaOutput(WSynthSource& source, const std::string& device,
                                              std::chrono::milliseconds timeout,
                                              std::stop_token stop, WOutputFailure& failure);
