/*
 * Local wall time and sleeping, each optionally replaced by a test hook kept behind one mutex. A
 * caller copies the hook out under the lock and calls it after releasing the lock, so a hook that
 * itself sets or resets hooks cannot deadlock. Without hooks, time comes from the system clock
 * broken down by localtime_r, and sleeping goes to the performance counter source.
 */
#include "os/Clock.h"

#include <chrono>
#include <ctime>
#include <mutex>

#include "os/PerformanceCounter.h"

namespace os {
namespace {

std::mutex hookLock;
std::function<LocalTime()> clockHook;
std::function<void(u32)> sleepHook;

LocalTime SystemLocalTime() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    // Only the milliseconds within the current second are kept: 1234567 ms since the epoch gives
    // 567.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    ::localtime_r(&secs, &tm);
    LocalTime t;
    // struct tm counts years from 1900 and months from 0, so tm_year 124 and tm_mon 0 become 2024
    // and 1.
    t.Year = static_cast<u16>(tm.tm_year + 1900);
    t.Month = static_cast<u16>(tm.tm_mon + 1);
    t.DayOfWeek = static_cast<u16>(tm.tm_wday);
    t.Day = static_cast<u16>(tm.tm_mday);
    t.Hour = static_cast<u16>(tm.tm_hour);
    t.Minute = static_cast<u16>(tm.tm_min);
    t.Second = static_cast<u16>(tm.tm_sec);
    // The remainder keeps the sign of a time before the epoch, so a negative value is clamped to
    // 0.
    t.Milliseconds = static_cast<u16>(ms < 0 ? 0 : ms);
    return t;
}

}  // namespace

LocalTime GetLocalTime() {
    std::function<LocalTime()> hook;
    {
        std::lock_guard<std::mutex> lock(hookLock);
        hook = clockHook;
    }
    return hook ? hook() : SystemLocalTime();
}

void Sleep(u32 ms) {
    std::function<void(u32)> hook;
    {
        std::lock_guard<std::mutex> lock(hookLock);
        hook = sleepHook;
    }
    if (hook) {
        hook(ms);
        return;
    }
    GetPerformanceCounterSource()->Sleep(ms);
}

void SetClockForTesting(std::function<LocalTime()> clock) {
    std::lock_guard<std::mutex> lock(hookLock);
    clockHook = std::move(clock);
}

void SetSleepForTesting(std::function<void(u32)> sleep) {
    std::lock_guard<std::mutex> lock(hookLock);
    sleepHook = std::move(sleep);
}

void ResetClockForTesting() {
    std::lock_guard<std::mutex> lock(hookLock);
    clockHook = nullptr;
    sleepHook = nullptr;
}

}  // namespace os
