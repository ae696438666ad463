#include "os/PerformanceCounter.h"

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

std::shared_ptr<PerformanceCounterSource>& Installed() {
    static std::shared_ptr<PerformanceCounterSource> source = std::make_shared<SystemCounter>();
    return source;
}

}  // namespace

void PerformanceCounterSource::Sleep(u32 ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::shared_ptr<PerformanceCounterSource> GetPerformanceCounterSource() {
    std::lock_guard<std::mutex> lock(sourceLock);
    return Installed();
}

void SetPerformanceCounterSource(std::shared_ptr<PerformanceCounterSource> source) {
    std::lock_guard<std::mutex> lock(sourceLock);
    Installed() = source ? std::move(source) : std::make_shared<SystemCounter>();
}

bool QueryPerformanceFrequency(i64* frequency) {
    *frequency = GetPerformanceCounterSource()->Frequency();
    return true;
}

bool QueryPerformanceCounter(i64* count) {
    *count = GetPerformanceCounterSource()->Count();
    return true;
}

bool SetPerformanceCounterSourceIfSystem(std::shared_ptr<PerformanceCounterSource> source) {
    std::lock_guard<std::mutex> lock(sourceLock);
    if (!source || !dynamic_cast<SystemCounter*>(Installed().get())) return false;
    Installed() = std::move(source);
    return true;
}

void RemovePerformanceCounterSource(const std::shared_ptr<PerformanceCounterSource>& source) {
    std::lock_guard<std::mutex> lock(sourceLock);
    if (source && Installed() == source) Installed() = std::make_shared<SystemCounter>();
}

}  // namespace os
