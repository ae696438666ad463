// The machine's clock as the process's clock: what opening the machine
// through the driver stand-in does to os::Sleep and the performance counter.
#include "iodriver/MachineClock.h"

#include <gtest/gtest.h>

#include "iodriver/Service.h"
#include "os/Clock.h"
#include "sim/testing/MachineFixture.h"

namespace {

// A minimal board with one processor group is enough for the clock.
const char* kBoard = "[board]\nname Clock Board\n[processor]\ngroups 1\n";

// A counter source of 1000 ticks per second that moves by one on each read, installed before the
// machine opens to check that it is kept.
class StepCounter : public os::PerformanceCounterSource {
public:
    i64 Frequency() const override { return 1000; }
    i64 Count() override { return ++now; }
    i64 now = 0;
};

class MachineClockTest : public sim::testing::MachineFixture {
protected:
    void SetUp() override {
        // Resets the shared machine first, so one left open by an earlier test cannot change the
        // clock.
        iodriver::ResetSharedMachineForTesting();
        CreateMachine(kBoard);
        ASSERT_TRUE(machine);
    }
    void TearDown() override {
        iodriver::ResetSharedMachineForTesting();
        // Drops any counter source a test installed.
        os::SetPerformanceCounterSource(nullptr);
    }
    static i64 Frequency() {
        i64 f = 0;
        os::QueryPerformanceFrequency(&f);
        return f;
    }
    static i64 Count() {
        i64 c = 0;
        os::QueryPerformanceCounter(&c);
        return c;
    }
};

TEST_F(MachineClockTest, OpeningTheMachineRunsSleepsAndTheCounterOnItsTime) {
    ASSERT_TRUE(iodriver::SharedMachine(false));
    const u64 start = machine->Now();
    // 3000 ms is 3,000,000,000 ns of machine time.
    os::Sleep(3000);  // no wall-clock wait: the machine is three seconds later
    EXPECT_EQ(machine->Now() - start, 3000000000u);

    // A frequency of 1,000,000,000 means the counter counts machine nanoseconds.
    EXPECT_EQ(Frequency(), 1000000000);
    const i64 first = Count();
    EXPECT_EQ(static_cast<u64>(first), machine->Now());
    // Each counter read moves the machine on by ReadStepNs, so two reads in a row differ by
    // exactly that.
    EXPECT_EQ(Count() - first, static_cast<i64>(iodriver::MachineClock::ReadStepNs));

    iodriver::ResetSharedMachineForTesting();
    EXPECT_EQ(Frequency(), 10000000) << "the system's clock is back";
}

TEST_F(MachineClockTest, AClockInstalledBeforeStays) {
    auto own = std::make_shared<StepCounter>();
    os::SetPerformanceCounterSource(own);
    ASSERT_TRUE(iodriver::SharedMachine(false));
    EXPECT_EQ(Frequency(), 1000);
    iodriver::ResetSharedMachineForTesting();
    // The source installed before opening is still the one in place after the reset.
    EXPECT_EQ(os::GetPerformanceCounterSource(), own);
}

}  // namespace
