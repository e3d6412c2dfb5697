// A PulseAudio server of the caller's own, with null sinks, for tests and benchmarks that need
// a real sound server: what the program plays reaches a sink's monitor without a sound card,
// and the server meets no desktop's server, nor another test's.
//
//     WPulseServer server;               // the process now plays to it
//     ASSERT_TRUE(server.IsUp());
//     WSinkRecording recording;          // records what reaches the sink
//     ... play ...
//     EXPECT_TRUE(recording.Hears(0.01, 2s));
//
// One at a time in a process: while it lives, PULSE_SERVER points at it. Needs the packages
// pulseaudio and pulseaudio-utils (parec, pactl).
#pragma once

#include "support/scoped_env.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

class WSinkRecording;

class WPulseServer
{
public:
    static constexpr const char* SINK = "phrasello_test";

    struct Options
    {
        // Null sinks; the first is the default one.
        std::vector<std::string> sinks = {SINK};
        // An idle null sink works in blocks of two seconds, so a stream that starts may wait
        // that long before it is played; while its monitor is recorded it works in short
        // blocks, as the sink of a sound card does. This keeps the first sink's monitor
        // recorded, at the cost of a little of the server's time.
        bool bListen = true;
    };

    WPulseServer() : WPulseServer(Options()) {}
    explicit WPulseServer(Options options); // starts it
    ~WPulseServer();                        // stops it and removes its folder
    WPulseServer(const WPulseServer&) = delete;
    WPulseServer& operator=(const WPulseServer&) = delete;

    // False when it could not be started (is the package pulseaudio installed?).
    bool IsUp() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // Ends it as a crash would; Start brings up a new one in its place.
    void Kill();
    bool Start();

    struct Stream
    {
        std::string applicationName;
        std::string mediaRole;
        // The server's number for it (`Sink Input #N`): a stream that was replaced by a new
        // one has another.
        std::uint32_t index = 0;
    };
    // The streams playing now into the server that PULSE_SERVER names: this one while it lives.
    static std::vector<Stream> Streams();

private:
    Options m_options;
    std::string m_folder;
    std::optional<ScopedEnv> m_serverEnv; // PULSE_SERVER, pointing here
    pid_t m_pid = -1;
    std::unique_ptr<WSinkRecording> m_pListener;
};

// Records a sink's monitor (mono, 16 bit, 44100 Hz) from construction to destruction, and
// when each piece arrived.
class WSinkRecording
{
public:
    static constexpr int RATE = 44100;
    using Clock = std::chrono::steady_clock;

    explicit WSinkRecording(const std::string& sink = WPulseServer::SINK);
    ~WSinkRecording();
    WSinkRecording(const WSinkRecording&) = delete;
    WSinkRecording& operator=(const WSinkRecording&) = delete;

    bool Started() const { return m_pid > 0; }
    // Waits until duration has been recorded since construction; false when it has not after
    // a few seconds more.
    bool WaitFor(std::chrono::milliseconds duration) const;
    // Waits until a sample louder than dLevel (1 being full scale) has been recorded; false
    // when none has after timeout.
    bool Hears(double dLevel, std::chrono::milliseconds timeout) const;

    std::size_t Frames() const;
    std::vector<std::int16_t> Samples() const;
    // When sample i arrived here: a little after it reached the sink, never before.
    Clock::time_point TimeOf(std::size_t i) const;
    // How many samples had arrived by the first piece that arrived at t or later: about the
    // index of the sample that reached the sink at t.
    std::size_t IndexAt(Clock::time_point t) const;

private:
    struct Arrival
    {
        std::size_t nEnd; // the samples before it had arrived
        Clock::time_point time;
    };

    void Read();

    pid_t m_pid = -1;
    int m_fd = -1;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::vector<std::int16_t> m_samples;
    std::vector<Arrival> m_arrivals;
};

// Runs a shell command with the process's environment (its stderr thrown away); true when it
// succeeded. Its standard output goes to pOutput, when given.
bool RunCommand(const std::string& command, std::string* pOutput = nullptr);

// Polls check until it returns true; false when timeout passes first.
template <typename F> bool WaitUntil(F check, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!check())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
