/*
 * Holds the LED command queue and the worker that drains it. The UI thread appends with
 * AppendLedCommand, and each RunPass trims the queue, copies the front, carries it out without the
 * lock, pauses, then removes it. FrontCarriedOut marks the span between carrying out and removing,
 * so WaitingLedCommands leaves out a front that has already gone to the controller. Stop discards
 * what is left, while StopSendingLast first carries out the newest command of each channel and
 * mode.
 */
#include "app/Ledworker.h"

#include <set>
#include <utility>
#include <vector>

#include "common/Debugconsole.h"

std::deque<TLedControlMethod> LedCommandQueue;
std::mutex LedCommandQueueLock;

namespace {

// The front command has been carried out (and waits for its pause to end).
// Guarded by LedCommandQueueLock.
bool FrontCarriedOut = false;

// Trimming starts only above `kept`, so a short queue stays as it is; the result may still hold
// more than `kept`, since the newest of each channel and mode survives.
void TrimQueue(size_t kept) {
    if (LedCommandQueue.size() <= kept) return;
    LedCommandQueue = NewestLedCommands(LedCommandQueue, kept);
}

}  // namespace

std::deque<TLedControlMethod> NewestLedCommands(const std::deque<TLedControlMethod>& commands, size_t kept) {
    std::set<std::pair<u8, u8>> seen;  // channel and mode
    std::deque<TLedControlMethod> newest;
    size_t fromBack = 0;
    // Walks from the back, so the first command met for a channel and mode is its newest, and
    // push_front restores the original order. With kept 3 and the queue B1 A1 A2 A3 A4 (letter the
    // channel and mode, number the order), A4, A3 and A2 fall within the newest three. B1 is kept
    // as the first B. A1 is dropped, leaving B1 A2 A3 A4.
    for (auto c = commands.rbegin(); c != commands.rend(); ++c, ++fromBack) {
        const bool newestOfItsMode = seen.emplace(c->Property.Index, c->Property.Mode).second;
        if (fromBack < kept || newestOfItsMode) newest.push_front(*c);
    }
    return newest;
}

void AppendLedCommand(const TLedControlMethod& command) {
    std::lock_guard<std::mutex> hold(LedCommandQueueLock);
    LedCommandQueue.push_back(command);
}

size_t QueuedLedCommands() {
    std::lock_guard<std::mutex> hold(LedCommandQueueLock);
    return LedCommandQueue.size();
}

std::vector<TLedControlMethod> WaitingLedCommands() {
    std::lock_guard<std::mutex> hold(LedCommandQueueLock);
    // The front is skipped only while the worker has carried it out and sits in its pause;
    // commands with mode 0 are skipped because the worker never sends them.
    const size_t first = FrontCarriedOut ? 1 : 0;
    std::vector<TLedControlMethod> waiting;
    for (size_t i = first; i < LedCommandQueue.size(); ++i) {
        const TLedControlMethod& c = LedCommandQueue[i];
        if (c.Method == LCM_WRITE_PROPERTY && c.Property.Mode != 0) waiting.push_back(c);
    }
    return waiting;
}

const _KVR_LED_PROPERTY* NewestWaitingRecord(const std::vector<TLedControlMethod>& waiting, u8 channel, u8 mode) {
    for (auto c = waiting.rbegin(); c != waiting.rend(); ++c)
        if (c->Property.Index == channel && c->Property.Mode == mode) return &c->Property;
    return nullptr;
}

void TLedWorker::SleepFor(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

TLedWorker::TLedWorker(TExecute execute, TPause pause) : execute_(std::move(execute)), pause_(std::move(pause)) {}

TLedWorker::~TLedWorker() { Stop(); }

bool TLedWorker::Start() {
    if (thread_.joinable()) return true;
    stop_ = false;
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

std::deque<TLedControlMethod> TLedWorker::TakeQueue() {
    std::deque<TLedControlMethod> taken;
    std::lock_guard<std::mutex> hold(LedCommandQueueLock);
    taken.swap(LedCommandQueue);
    FrontCarriedOut = false;
    return taken;
}

void TLedWorker::Stop() {
    RequestStop();
    if (thread_.joinable()) thread_.join();
    TakeQueue();
}

void TLedWorker::StopSendingLast() {
    RequestStop();
    if (thread_.joinable()) thread_.join();
    // Each command carries its channel's whole record for its mode: the
    // newest one of a channel and mode holds everything the older ones did.
    for (const TLedControlMethod& command : NewestLedCommands(TakeQueue(), 0))
        if (command.Property.Mode != 0) execute_(command);
}

void TLedWorker::Run() {
    while (RunPass()) {
    }
}

bool TLedWorker::RunPass() {
    if (stop_) return false;
    TLedControlMethod command;
    {
        std::unique_lock<std::mutex> hold(LedCommandQueueLock);
        // The idle pause runs after unlocking, so the UI thread can append while the worker waits.
        if (LedCommandQueue.empty()) {
            hold.unlock();
            pause_(kIdlePause);
            return true;
        }
        // Trims under the same lock as the copy, so the command taken is the oldest of those kept.
        TrimQueue(kKept);
        command = LedCommandQueue.front();
    }
    // A command made from the record of a controller that does not answer
    // carries mode 0: it is paced and removed like any other, but not sent.
    if (command.Property.Mode != 0) execute_(command);
    {
        std::lock_guard<std::mutex> hold(LedCommandQueueLock);
        // From here until the removal below, WaitingLedCommands treats the front as already sent.
        FrontCarriedOut = !LedCommandQueue.empty();
    }
    pause_(kCommandPause);
    std::lock_guard<std::mutex> hold(LedCommandQueueLock);
    // The command leaves the queue only after its pause, so QueuedLedCommands still counts it
    // while the controller is being paced.
    if (!LedCommandQueue.empty()) LedCommandQueue.pop_front();
    FrontCarriedOut = false;
    return true;
}

std::unique_ptr<TLedWorker> StartLedWorker(TLedWorker::TExecute execute) {
    auto worker = std::make_unique<TLedWorker>(std::move(execute));
    // The worker is returned even when its thread did not start; commands then stay queued until
    // Stop discards them.
    if (!worker->Start()) TDebugConsole::Instance(false)->WriteStatusA("LedWorker", "the thread did not start", 12);
    return worker;
}

TLedWorkerFactory LedWorkerFactory = StartLedWorker;
