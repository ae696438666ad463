/*
 * Checks processor-group topology and thread placement by group affinity against a fake Hardware
 * with two groups. Group 0 has four processors and group 1 has two, so processor numbers run 0 to
 * 3 in group 0 and 4 to 5 in group 1. Each fixture test registers that hardware in SetUp. TearDown
 * undoes the registration, the missing-functions switch and any affinity, because all three are
 * process-wide.
 */
#include "os/Threads.h"

#include <gtest/gtest.h>

#include "os/DeviceIo.h"
#include "os/Error.h"

namespace {

// Two groups: four processors, then two.
class TwoGroups : public os::Hardware {
public:
    bool PortIn(u16, u8, u32&) override { return false; }
    bool PortOut(u16, u8, u32) override { return false; }
    bool Cpuid(u32, u32, u32*) override { return false; }
    bool ProcessorGroups(std::vector<u32>& perGroup) override {
        perGroup = {4, 2};
        return true;
    }
};

class ThreadsTest : public ::testing::Test {
protected:
    void SetUp() override { os::RegisterHardware(&hardware); }
    void TearDown() override {
        os::RegisterHardware(nullptr);
        os::SetGroupFunctionsMissingForTesting(false);
        os::ResetAffinityForTesting();
    }
    TwoGroups hardware;
};

TEST_F(ThreadsTest, TopologyComesFromTheHardware) {
    EXPECT_EQ(os::ProcessorGroupCounts(), (std::vector<u32>{4, 2}));
    std::vector<u32> groups;
    ASSERT_TRUE(os::FindGetProcessorGroups());
    // The lookup returns a callable, and invoking it fills one entry per group.
    EXPECT_TRUE(os::FindGetProcessorGroups()(groups));
    EXPECT_EQ(groups.size(), 2u);
}

TEST_F(ThreadsTest, ThreadRunsOnTheProcessorOfItsGroupAffinity) {
    auto start = os::FindStartThreadWithGroupAffinity();
    ASSERT_TRUE(start);
    // A mask bit picks a processor within its group, and numbers are global. For example {0x2, 1}
    // is bit 1 of group 1, so 4 + 1 = 5, and {0x6, 0} sets bits 1 and 2 and runs on 1. A bit past
    // the group's size ({0x4, 1} in a two-processor group), the missing group 2 or an empty mask
    // each fail with ERROR_INVALID_PARAMETER.
    struct Case {
        os::GroupAffinity affinity;
        bool ok;
        u32 processor;
    } cases[] = {
        {{0x1, 0}, true, 0}, {{0x8, 0}, true, 3}, {{0x2, 1}, true, 5}, {{0x6, 0}, true, 1},
        {{0x4, 1}, false, 0}, {{0x1, 2}, false, 0}, {{0x0, 0}, false, 0},
    };
    for (const auto& c : cases) {
        u32 seen = 999;
        auto thread = start(c.affinity, [&seen] { seen = os::GetCurrentProcessorNumber(); });
        EXPECT_EQ(static_cast<bool>(thread), c.ok) << c.affinity.Mask << "/" << c.affinity.Group;
        if (!thread) {
            EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
            continue;
        }
        EXPECT_TRUE(thread->Join());
        // A thread can be joined only once; the second Join reports false.
        EXPECT_FALSE(thread->Join());
        EXPECT_EQ(seen, c.processor);
    }
    // The started threads' affinities leave the calling thread untouched, so it stays on processor
    // 0.
    EXPECT_EQ(os::GetCurrentProcessorNumber(), 0u);
}

TEST_F(ThreadsTest, ThreadAffinityOverridesTheProcessAffinity) {
    // The process affinity, bit 2 of group 0, applies to threads created afterwards, so a plain
    // std::thread runs on processor 2.
    ASSERT_TRUE(os::SetProcessGroupAffinity({0x4, 0}));
    u32 inOther = 99;
    std::thread([&] { inOther = os::GetCurrentProcessorNumber(); }).join();
    EXPECT_EQ(inOther, 2u);
    // A thread affinity on the calling thread takes precedence: bit 0 of group 1 is processor 4.
    // An invalid mask, bit 4 in a four-processor group, fails and leaves the thread on 4.
    ASSERT_TRUE(os::SetThreadGroupAffinity({0x1, 1}));
    EXPECT_EQ(os::GetCurrentProcessorNumber(), 4u);
    EXPECT_FALSE(os::SetThreadGroupAffinity({0x10, 0}));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(os::GetCurrentProcessorNumber(), 4u);
}

TEST_F(ThreadsTest, LookupsCanBeMissing) {
    os::SetGroupFunctionsMissingForTesting(true);
    EXPECT_FALSE(os::FindGetProcessorGroups());
    EXPECT_FALSE(os::FindStartThreadWithGroupAffinity());
}

// With no hardware registered there is a single group with at least one processor.
TEST(ThreadsWithoutHardware, OneGroupOfTheVersionRecordsCount) {
    auto groups = os::ProcessorGroupCounts();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_GE(groups[0], 1u);
}

}  // namespace
