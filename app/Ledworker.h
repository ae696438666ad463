#pragma once
// The lighting panel's LED command queue and its worker thread.
//
// Colour, speed and saturation changes arrive far faster than the LED
// controller takes them. The UI thread appends each one as a command to
// LedCommandQueue; the worker carries them out one at a time, pausing
// 100 ms after each and keeping only the newest three whenever it finds
// more waiting, so the hardware follows a drag at a steady rate, at most
// three commands behind, and always gets the last one.
//
// Trimming never drops the newest command of a channel and mode: each
// command carries the channel's whole record for its mode, so the newest
// one holds everything the user set there in that mode (a mode keeps its
// own colour and speed on the controller), and it must arrive even when a
// drag on another channel or in another mode follows at once.
//
// Every access to the queue holds LedCommandQueueLock, and only for the
// queue operation itself. The worker carries a command out without it (the
// LED control object's own lock serialises the register sequences), so a
// thread never holds both. Only the worker removes commands.
//
// The pauses are real time: the process's clock may be the simulated
// machine's (it stands still while nothing touches the machine), which
// would make the idle worker spin. Tests give a pause of their own.
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "lighting/Kvrledcontrol.h"

extern std::deque<TLedControlMethod> LedCommandQueue;
extern std::mutex LedCommandQueueLock;

// Appends a copy of the command (UI thread); nothing else happens here.
void AppendLedCommand(const TLedControlMethod& command);
// Commands in the queue now (the one in its pause included).
size_t QueuedLedCommands();
// The property writes the worker has not carried out yet, oldest first.
// The front command counts as carried out once the worker has carried it
// out (it stays in the queue through its pause).
std::vector<TLedControlMethod> WaitingLedCommands();
// The record of the newest of them for that channel and mode, or null.
const _KVR_LED_PROPERTY* NewestWaitingRecord(const std::vector<TLedControlMethod>& waiting, u8 channel, u8 mode);
// The commands that trimming keeps, in their order: the newest `kept`, and
// the newest of each channel and mode.
std::deque<TLedControlMethod> NewestLedCommands(const std::deque<TLedControlMethod>& commands, size_t kept);

class TLedWorker {
public:
    using TPause = std::function<void(std::chrono::milliseconds)>;
    using TExecute = std::function<bool(const TLedControlMethod& command)>;

    static constexpr std::chrono::milliseconds kIdlePause{1};
    static constexpr std::chrono::milliseconds kCommandPause{100};
    static constexpr size_t kKept = 3;

    // The real-time pause.
    static void SleepFor(std::chrono::milliseconds duration);

    // `execute` carries one command out (on the worker thread).
    explicit TLedWorker(TExecute execute, TPause pause = SleepFor);
    // Stops the thread.
    ~TLedWorker();
    TLedWorker(const TLedWorker&) = delete;
    TLedWorker& operator=(const TLedWorker&) = delete;

    // Starts the thread; false when it cannot be started (the panel then
    // works without one: its commands wait and are discarded at the end).
    bool Start();
    // Asks the thread to stop after its current pass.
    void RequestStop() { stop_ = true; }
    // Asks, waits until the pass has ended (at most one pause and one
    // command) and discards the commands still queued.
    void Stop();
    // Stops like Stop, then carries out the newest waiting command of each
    // channel and mode (in their order, without pauses) before discarding
    // the rest: the controller ends with what the window shows and the
    // settings store.
    void StopSendingLast();

    // One pass of the loop (the thread runs them one after another):
    // trim to the newest three (and the newest of each channel and mode),
    // copy the oldest, carry it out unless its mode byte is 0, pause,
    // remove it.
    // False once a stop was asked for.
    bool RunPass();

private:
    void Run();
    // Empties the queue and hands out what it held.
    static std::deque<TLedControlMethod> TakeQueue();

    TExecute execute_;
    TPause pause_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Makes the lighting panel's worker for a command executor. The default
// starts a thread with real-time pauses; tests put a worker of their own in
// its place (one they run pass by pass), before the panel is made, so that
// nothing the panel queues while it is built is lost.
using TLedWorkerFactory = std::function<std::unique_ptr<TLedWorker>(TLedWorker::TExecute)>;
std::unique_ptr<TLedWorker> StartLedWorker(TLedWorker::TExecute execute);
extern TLedWorkerFactory LedWorkerFactory;
