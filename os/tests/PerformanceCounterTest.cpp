/*
 * Tests the performance counter queries: with no source installed they report 10000000 ticks per
 * second and a count that never goes back, and an installed source answers both queries until null
 * is installed in its place.
 */
#include "os/PerformanceCounter.h"

#include <gtest/gtest.h>

namespace {

class StepCounter : public os::PerformanceCounterSource {
public:
    i64 Frequency() const override { return 1000; }
    // Each call adds 7 to now, so the first query after installing reads 107 and the next reads
    // 114.
    i64 Count() override { return now += 7; }
    i64 now = 100;
};

TEST(PerformanceCounter, SystemCounterGrowsAtItsFrequency) {
    i64 frequency = 0, first = 0, second = 0;
    ASSERT_TRUE(os::QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency, 10000000);
    os::QueryPerformanceCounter(&first);
    os::QueryPerformanceCounter(&second);
    EXPECT_GE(second, first);
}

TEST(PerformanceCounter, InstalledSourceAnswersUntilRemoved) {
    auto source = std::make_shared<StepCounter>();
    os::SetPerformanceCounterSource(source);
    i64 frequency = 0, count = 0;
    os::QueryPerformanceFrequency(&frequency);
    os::QueryPerformanceCounter(&count);
    EXPECT_EQ(frequency, 1000);
    EXPECT_EQ(count, 107);
    os::QueryPerformanceCounter(&count);
    EXPECT_EQ(count, 114);

    os::SetPerformanceCounterSource(nullptr);
    os::QueryPerformanceFrequency(&frequency);
    EXPECT_EQ(frequency, 10000000);
    EXPECT_EQ(source->now, 114);
}

}  // namespace
