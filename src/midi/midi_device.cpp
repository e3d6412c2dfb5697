/*
 * Opens the output through the opener set by SetMidiDeviceOpener, or through the built-in
 * synthesiser device when none is set.
 */
#include "midi/midi_device.h"

#include "midi/fluid_synth_device.h"

#include <utility>

static WMidiDeviceOpener s_opener;

std::unique_ptr<WMidiDevice> OpenMidiDevice()
{
    if (s_opener)
        return s_opener();
    return WFluidSynthDevice::Open({});
}

WMidiDeviceOpener SetMidiDeviceOpener(WMidiDeviceOpener opener)
{
    return std::exchange(s_opener, std::move(opener));
}
