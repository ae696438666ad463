#pragma once
// Local wall-clock time and sleeping, both replaceable by tests.
#include <functional>

#include "base/Types.h"

namespace os {

// The local time broken down as the system's time record does.
struct LocalTime {
    u16 Year = 0;
    u16 Month = 0;      // 1..12
    u16 DayOfWeek = 0;  // 0 Sunday .. 6 Saturday
    u16 Day = 0;        // 1..31
    u16 Hour = 0;
    u16 Minute = 0;
    u16 Second = 0;
    u16 Milliseconds = 0;
};

LocalTime GetLocalTime();

// Lets `ms` milliseconds pass for the calling thread on the process's clock
// (os/PerformanceCounter.h): real time, or the simulated machine's virtual
// time when the I/O driver stand-in installed the machine's clock.
void Sleep(u32 ms);

// Tests: replace the clock or the sleep (an empty function restores the
// real one); ResetClockForTesting restores both.
void SetClockForTesting(std::function<LocalTime()> clock);
void SetSleepForTesting(std::function<void(u32)> sleep);
void ResetClockForTesting();

}  // namespace os
