/*
 * Checks that the testing hooks swap in a fixed clock and a counting sleep, and that resetting
 * them brings back the real clock and the real sleep.
 */
#include "os/Clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, TestClockAndSleepReplaceTheRealOnes) {
    os::LocalTime fixed;
    fixed.Year = 2024;
    fixed.Month = 7;
    fixed.Day = 31;
    fixed.Milliseconds = 42;
    os::SetClockForTesting([&] { return fixed; });
    u32 slept = 0;
    os::SetSleepForTesting([&](u32 ms) { slept += ms; });

    EXPECT_EQ(os::GetLocalTime().Year, 2024);
    EXPECT_EQ(os::GetLocalTime().Milliseconds, 42);
    os::Sleep(60000);
    EXPECT_EQ(slept, 60000u);

    os::ResetClockForTesting();
    const os::LocalTime now = os::GetLocalTime();
    EXPECT_GE(now.Year, 2000);
    EXPECT_GE(now.Month, 1);
    EXPECT_LE(now.Month, 12);
    EXPECT_LT(now.Milliseconds, 1000);
    // Sleep(0) keeps the real sleep short; `slept` staying at 60000 shows the hook is gone.
    os::Sleep(0);
    EXPECT_EQ(slept, 60000u);
}

}  // namespace
