#include "os/PerformanceCounter.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace os {
namespace {

class SystemCounter : public PerformanceCounterSource {
public:
    i64 Frequency() const override { return 10000000; }
    i64 Count() override {
        using namespace std::chrono;
        return duration_cast<duration<i64, std::ratio<1, 10000000>>>(steady_clock::now().time_since_epoch()).count();
    }
};

std::mutex sourceLock;
// Raised with every change of the source: a busy wait reads the counter
// millions of times, so each thread keeps the source it last used and looks
// it up again only after a change.
std::atomic<u64> generation{1};

std::shared_ptr<PerformanceCounterSource>& Installed() {
    static std::shared_ptr<PerformanceCounterSource> source = std::make_shared<SystemCounter>();
    return source;
}

void Install(std::shared_ptr<PerformanceCounterSource> source) {
    Installed() = std::move(source);
    generation.fetch_add(1, std::memory_order_release);
}

// The source in force, as this thread last looked it up.
PerformanceCounterSource& Current() {
    thread_local std::shared_ptr<PerformanceCounterSource> source;
    thread_local u64 seen = 0;
    const u64 now = generation.load(std::memory_order_acquire);
    if (seen != now) {
        std::lock_guard<std::mutex> lock(sourceLock);
        source = Installed();
        seen = generation.load(std::memory_order_relaxed);
    }
    return *source;
}

}  // namespace

void PerformanceCounterSource::Sleep(u32 ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::shared_ptr<PerformanceCounterSource> GetPerformanceCounterSource() {
    std::lock_guard<std::mutex> lock(sourceLock);
    return Installed();
}

void SetPerformanceCounterSource(std::shared_ptr<PerformanceCounterSource> source) {
    std::lock_guard<std::mutex> lock(sourceLock);
    Install(source ? std::move(source) : std::make_shared<SystemCounter>());
}

bool QueryPerformanceFrequency(i64* frequency) {
    *frequency = Current().Frequency();
    return true;
}

bool QueryPerformanceCounter(i64* count) {
    *count = Current().Count();
    return true;
}

bool SetPerformanceCounterSourceIfSystem(std::shared_ptr<PerformanceCounterSource> source) {
    std::lock_guard<std::mutex> lock(sourceLock);
    if (!source || !dynamic_cast<SystemCounter*>(Installed().get())) return false;
    Install(std::move(source));
    return true;
}

void RemovePerformanceCounterSource(const std::shared_ptr<PerformanceCounterSource>& source) {
    std::lock_guard<std::mutex> lock(sourceLock);
    if (source && Installed() == source) Install(std::make_shared<SystemCounter>());
}

}  // namespace os
