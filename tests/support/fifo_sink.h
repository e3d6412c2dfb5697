// A FIFO that an ALSA file device writes the program's sound to, read at the pace of real time
// (44100 stereo float frames a second) by a thread of its own, which can stop reading and go on:
// an ALSA device that stops taking data, and takes it again.
//
//     WFifoSink fifo;
//     ... open WFluidSynthDevice with .alsaDevice = fifo.DeviceName() ...
//     fifo.Pause();                      // the program's writer blocks in write(2)
//     fifo.Resume();
//     EXPECT_TRUE(fifo.Hears(0.01, 1s));
//
// The pipe is small (4096 bytes, 11.6 ms), so the device's latency is its ALSA buffer and a few
// ms more. Writers may come and go: a write end of its own keeps the FIFO readable between
// them. A writer still blocked when it is destroyed gets EPIPE, and SIGPIPE unless it blocks
// or ignores it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

class WFifoSink
{
public:
    static constexpr int RATE = 44100;

    WFifoSink();  // makes the FIFO in a temporary folder of its own and starts reading
    ~WFifoSink(); // stops reading, removes the FIFO and its folder
    WFifoSink(const WFifoSink&) = delete;
    WFifoSink& operator=(const WFifoSink&) = delete;

    // False when the FIFO could not be made.
    bool IsOpen() const { return m_fdRead >= 0; }
    // The ALSA device name that writes raw float frames into the FIFO:
    // "file:FILE=<path>,FORMAT=raw" (alsa.conf's pcm.file with the null device as its slave).
    std::string DeviceName() const;
    // Stops reading: the writer blocks once the pipe is full. Nothing is read after it returns.
    void Pause();
    // Reads on at the pace of real time from now, with nothing owed for the pause.
    void Resume();
    // Waits until a sample louder than dLevel (1 = full scale) has been read since construction
    // or the last Mark(); false when none has after timeout.
    bool Hears(double dLevel, std::chrono::milliseconds timeout) const;
    // Forgets what was read so far, for Hears.
    void Mark();
    // Stereo frames read so far.
    std::size_t Frames() const;

private:
    using Clock = std::chrono::steady_clock;

    void Read();

    std::string m_folder;
    int m_fdRead = -1;
    // Our own write end: read() never sees the end of the file between two writers.
    int m_fdKeep = -1;
    std::thread m_reader;

    mutable std::mutex m_mutex;             // everything below
    mutable std::condition_variable m_wake; // the reader: stop
    mutable std::condition_variable m_read; // the waiters in Hears
    bool m_bStop = false;
    bool m_bPaused = false;
    bool m_bResumed = false; // since the reader last looked
    double m_dPeak = 0;      // since the last mark
    std::size_t m_nBytes = 0;
};
