// A PulseAudio server of the test's own, with one null sink, for tests that need a real sound
// server: what the program plays reaches the sink's monitor without a sound card, and the
// server meets no desktop's server, nor another test's.
//
//     WPulseServer server;               // the process now plays to it
//     ASSERT_TRUE(server.IsUp());
//     WSinkRecording recording;          // records what reaches the sink
//     ... play ...
//     EXPECT_TRUE(recording.Hears(0.01, 2s));
//
// One at a time in a process: while it lives, PULSE_SERVER points at it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

class WSinkRecording;

class WPulseServer
{
public:
    static constexpr const char* SINK = "phrasello_test";

    WPulseServer();  // starts it
    ~WPulseServer(); // stops it and removes its folder
    WPulseServer(const WPulseServer&) = delete;
    WPulseServer& operator=(const WPulseServer&) = delete;

    // False when it could not be started (is the package pulseaudio installed?).
    bool IsUp() const { return m_pid > 0; }
    // Ends it as a crash would; Start brings up a new one in its place.
    void Kill();
    bool Start();

    struct Stream
    {
        std::string applicationName;
        std::string mediaRole;
    };
    // The streams playing into the server now.
    std::vector<Stream> Streams() const;

private:
    std::string m_folder;
    std::string m_previousServer;
    bool m_bHadServer = false;
    pid_t m_pid = -1;
    // An idle null sink works in blocks of two seconds, so that a stream or a recording that
    // starts may wait that long; while its monitor is recorded, it works in short blocks, as
    // the sink of a sound card does.
    std::unique_ptr<WSinkRecording> m_pListener;
};

// Records the sink's monitor (mono, 16 bit, 44100 Hz) from construction to destruction.
class WSinkRecording
{
public:
    static constexpr int RATE = 44100;

    WSinkRecording();
    ~WSinkRecording();
    WSinkRecording(const WSinkRecording&) = delete;
    WSinkRecording& operator=(const WSinkRecording&) = delete;

    // Waits until duration has been recorded since construction; false when it has not after
    // a few seconds (an idle sink hands its monitor data over late).
    bool WaitFor(std::chrono::milliseconds duration) const;
    // Waits until a sample louder than dLevel (1 being full scale) has been recorded; false
    // when none has after timeout.
    bool Hears(double dLevel, std::chrono::milliseconds timeout) const;

private:
    void Read();

    pid_t m_pid = -1;
    int m_fd = -1;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::vector<std::int16_t> m_samples;
};

// Polls check until it returns true; false when timeout passes first.
template <typename F> bool WaitUntil(F check, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!check())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
