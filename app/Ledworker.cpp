#include "app/Ledworker.h"

#include <array>
#include <set>
#include <vector>

#include "common/Debugconsole.h"

std::deque<TLedControlMethod> LedCommandQueue;
std::mutex LedCommandQueueLock;

namespace {

// The front command has been carried out (and waits for its pause to end).
// Guarded by LedCommandQueueLock.
bool FrontCarriedOut = false;

// Keeps the newest kept commands and the newest command of every channel,
// in their order.
void TrimQueue(size_t kept) {
    if (LedCommandQueue.size() <= kept) return;
    std::array<bool, 256> newestSeen{};
    std::deque<TLedControlMethod> trimmed;
    size_t fromBack = 0;
    for (auto c = LedCommandQueue.rbegin(); c != LedCommandQueue.rend(); ++c, ++fromBack) {
        const bool newestOfChannel = !newestSeen[c->Property.Index];
        newestSeen[c->Property.Index] = true;
        if (fromBack < kept || newestOfChannel) trimmed.push_front(*c);
    }
    LedCommandQueue.swap(trimmed);
}

}  // namespace

void AppendLedCommand(const TLedControlMethod& command) {
    std::lock_guard<std::mutex> hold(LedCommandQueueLock);
    LedCommandQueue.push_back(command);
}

size_t QueuedLedCommands() {
    std::lock_guard<std::mutex> hold(LedCommandQueueLock);
    return LedCommandQueue.size();
}

bool WaitingLedRecord(u8 channel, bool carryingOutFront, _KVR_LED_PROPERTY& record) {
    std::lock_guard<std::mutex> hold(LedCommandQueueLock);
    const size_t first = FrontCarriedOut || carryingOutFront ? 1 : 0;
    for (size_t i = LedCommandQueue.size(); i > first; --i) {
        const TLedControlMethod& c = LedCommandQueue[i - 1];
        if (c.Method == LCM_WRITE_PROPERTY && c.Property.Index == channel && c.Property.Mode != 0) {
            record = c.Property;
            return true;
        }
    }
    return false;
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
    const std::deque<TLedControlMethod> waiting = TakeQueue();
    // Each command carries its channel's whole record: the newest one of a
    // channel holds everything the older ones did.
    std::vector<TLedControlMethod> newest;
    std::set<u8> seen;
    for (auto c = waiting.rbegin(); c != waiting.rend(); ++c)
        if (seen.insert(c->Property.Index).second) newest.insert(newest.begin(), *c);
    for (const TLedControlMethod& command : newest)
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
        if (LedCommandQueue.empty()) {
            hold.unlock();
            pause_(kIdlePause);
            return true;
        }
        TrimQueue(kKept);
        command = LedCommandQueue.front();
    }
    // A command made from the record of a controller that does not answer
    // carries mode 0: it is paced and removed like any other, but not sent.
    if (command.Property.Mode != 0) execute_(command);
    {
        std::lock_guard<std::mutex> hold(LedCommandQueueLock);
        FrontCarriedOut = !LedCommandQueue.empty();
    }
    pause_(kCommandPause);
    std::lock_guard<std::mutex> hold(LedCommandQueueLock);
    if (!LedCommandQueue.empty()) LedCommandQueue.pop_front();
    FrontCarriedOut = false;
    return true;
}

std::unique_ptr<TLedWorker> StartLedWorker(TLedWorker::TExecute execute) {
    auto worker = std::make_unique<TLedWorker>(std::move(execute));
    if (!worker->Start()) TDebugConsole::Instance(false)->WriteStatusA("LedWorker", "the thread did not start", 12);
    return worker;
}

TLedWorkerFactory LedWorkerFactory = StartLedWorker;
