// A PipeWire of the caller's own (pipewire, wireplumber and pipewire-pulse in a D-Bus session of
// its own, with a runtime folder of its own), with a null sink as the default, reached through
// its PulseAudio interface: while it lives, PULSE_SERVER points at it (so WSinkRecording,
// WPulseServer::Streams() and the program's output all go there). One at a time per process,
// never beside a WPulseServer.
//
//     WPipeWireServer server;
//     ASSERT_TRUE(server.IsUp());
//     ASSERT_TRUE(server.ForceClock(44100, 8192));
//     WSinkRecording recording;          // records what reaches the sink
//     ... play ...
//
// While it lives PIPEWIRE_RUNTIME_DIR points at its runtime folder too, so PipeWire's own tools
// (pw-metadata, pw-profiler, pw-top) reach it without more ado. That variable rather than
// XDG_RUNTIME_DIR: PipeWire's clients alone read it, so nothing else in the process (GTK,
// libpulse) puts files into a folder that goes away with the server.
//
// Nothing records the sink while nobody asks: a recorded monitor would keep the graph running,
// and a test of the graph at rest could not tell. A WSinkRecording needs no help here; PipeWire's
// null sink plays a new stream at once, unlike PulseAudio's idle one.
//
// The session ends with the process, and with the thread that started it: start it on the
// thread that ends it. Needs the packages pipewire, pipewire-pulse, wireplumber, dbus-daemon and
// pulseaudio-utils (pactl, parec, pacat).
#pragma once

#include "support/pulse_server.h"
#include "support/scoped_env.h"

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class WPipeWireServer
{
public:
    // Starts it, and waits until pactl answers and the sink exists as the default.
    explicit WPipeWireServer(const std::string& sink = WPulseServer::SINK);
    // Ends the whole session (every process of it, reaped), removes its folder, and restores the
    // environment.
    ~WPipeWireServer();
    WPipeWireServer(const WPipeWireServer&) = delete;
    WPipeWireServer& operator=(const WPipeWireServer&) = delete;

    // False when it could not be started (are the packages installed?).
    bool IsUp() const { return m_bUp; }
    // Runs the graph at this rate and quantum (pw-metadata -n settings 0 clock.force-rate /
    // clock.force-quantum), and waits until it does: until a cycle of that length is seen while
    // a little silence plays to the default sink. False when it could not.
    bool ForceClock(int nRate, int nQuantum);
    // The length in microseconds of each cycle the graph runs in the next duration, from its
    // profiler; 0 for a line of its log that tells none. The graph runs only while something
    // plays.
    std::vector<long> CycleLengths(std::chrono::milliseconds duration) const;
    // Where its sockets are (XDG_RUNTIME_DIR of its processes).
    const std::string& RuntimeFolder() const { return m_folder; }

private:
    void End();

    std::string m_folder;
    std::string m_sink;
    // The process that reaps every process of the session; the session ends with it.
    pid_t m_reaper = -1;
    bool m_bUp = false;
    std::optional<ScopedEnv> m_serverEnv;  // PULSE_SERVER
    std::optional<ScopedEnv> m_runtimeEnv; // PIPEWIRE_RUNTIME_DIR
};
