// One opened MIDI output, and the one place where the output is opened.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

// An opened output; destroying it closes it.
class WMidiDevice
{
public:
    virtual ~WMidiDevice() = default;

    // One channel message packed into a word: status in bits 0-7, data 1 in bits 8-15,
    // data 2 in bits 16-23. Delivered at once.
    virtual void SendShortMsg(std::uint32_t nMsg) = 0;
    // Silences every note on every channel at once.
    virtual void Reset() = 0;
};

// Opens the output: the built-in synthesiser, unless a test installed another opener.
// Null when it cannot be opened; the cause has been logged then.
std::unique_ptr<WMidiDevice> OpenMidiDevice();

using WMidiDeviceOpener = std::function<std::unique_ptr<WMidiDevice>()>;

// Makes OpenMidiDevice use opener; an empty one restores the built-in synthesiser. Returns
// the opener it replaces (empty for the built-in one). Tests use WMidiRecorder
// (tests/support/midi_recorder.h) rather than calling this themselves.
WMidiDeviceOpener SetMidiDeviceOpener(WMidiDeviceOpener opener);
