#include "app/Ledworker.h"

#include <set>
#include <vector>

std::deque<TLedControlMethod> LedCommandQueue;
std::mutex LedCommandQueueLock;

void AppendLedCommand(const TLedControlMethod& command) {
    std::lock_guard<std::mutex> hold(LedCommandQueueLock);
    LedCommandQueue.push_back(command);
}

size_t QueuedLedCommands() {
    std::lock_guard<std::mutex> hold(LedCommandQueueLock);
    return LedCommandQueue.size();
}

bool NewestQueuedRecord(u8 channel, _KVR_LED_PROPERTY& record) {
    std::lock_guard<std::mutex> hold(LedCommandQueueLock);
    for (auto c = LedCommandQueue.rbegin(); c != LedCommandQueue.rend(); ++c)
        if (c->Method == LCM_WRITE_PROPERTY && c->Property.Index == channel && c->Property.Mode != 0) {
            record = c->Property;
            return true;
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

void TLedWorker::Stop() {
    RequestStop();
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> hold(LedCommandQueueLock);
    LedCommandQueue.clear();
}

void TLedWorker::StopSendingLast() {
    RequestStop();
    if (thread_.joinable()) thread_.join();
    std::deque<TLedControlMethod> waiting;
    {
        std::lock_guard<std::mutex> hold(LedCommandQueueLock);
        waiting.swap(LedCommandQueue);
    }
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
        while (LedCommandQueue.size() > kKept) LedCommandQueue.pop_front();
        command = LedCommandQueue.front();
    }
    // A command made from the record of a controller that does not answer
    // carries mode 0: it is paced and removed like any other, but not sent.
    if (command.Property.Mode != 0) execute_(command);
    pause_(kCommandPause);
    std::lock_guard<std::mutex> hold(LedCommandQueueLock);
    if (!LedCommandQueue.empty()) LedCommandQueue.pop_front();
    return true;
}
