/*
 * Tests how TProcessor counts processor groups and reads an MSR on a chosen processor, both
 * directly and through TReadWrite's current processor. When the machine has several groups, a
 * 1-based processor number becomes a group and a one-bit mask, and the read logs a line on the
 * debug console. With a single group the read runs on the calling thread and logs nothing. The
 * board's MSR 0x10 rises by 0x100 per processor, so each value shows where the read ran.
 */
#include "driver/Processor.h"

#include "driver/tests/DriverFixture.h"

namespace {

using drivertest::DriverTest;

class ProcessorTest : public DriverTest {
protected:
    TReadWrite* Rw() { return TReadWrite::Instance(); }
    std::string ConsoleOf(const std::function<void()>& body) {
        TDebugConsole::Instance(true);
        ::testing::internal::CaptureStderr();
        body();
        return ::testing::internal::GetCapturedStderr();
    }
    // MSR 0x10 as the board gives it on a 0-based processor: processor 4 gives 0x1000 + 4 × 0x100
    // = 0x1400.
    static u64 Tsc(u32 processor) { return 0x1000 + processor * 0x100; }
};

TEST_F(ProcessorTest, MsrReadsOnTwoGroups) {
    TProcessor* p = TProcessor::Instance();
    // "groups 4 2" on the board gives two groups, holding 4 and 2 processors.
    EXPECT_EQ(p->GroupCount, 2u);
    EXPECT_EQ(p->ProcessorCount, 6u);
    // Processor 4 is bit 3 of group 0, while processor 6 is the second processor of group 1, hence
    // num=2 and mask 0x2.
    struct Case {
        u32 cpu;
        const char* line;
    } cases[] = {
        {1, "CPU num=1,Group=0,Mask=0x0000000000000001\n"},
        {4, "CPU num=4,Group=0,Mask=0x0000000000000008\n"},
        {6, "CPU num=2,Group=1,Mask=0x0000000000000002\n"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Rw()->SetCurrentCpu(c.cpu, false));
        u64 value = 0;
        EXPECT_EQ(ConsoleOf([&] { value = Rw()->ReadMsr(0x10); }), c.line);
        // Processor numbers are 1-based while Tsc takes a 0-based index, hence the minus one.
        EXPECT_EQ(value, Tsc(c.cpu - 1)) << c.cpu;
    }
    // Processors 0 and 7 lie outside 1..6 and read 0, like the MSR the board lacks.
    EXPECT_EQ(p->ReadMsrOnCpu(0x10, 0), 0u);
    EXPECT_EQ(p->ReadMsrOnCpu(0x10, 7), 0u);
    EXPECT_EQ(p->ReadMsrOnCpu(0x99, 2), 0u);  // an MSR the processor lacks
}

TEST_F(ProcessorTest, ProcessorNumbersOutsideTheMachineAreRefused) {
    ASSERT_TRUE(Rw()->SetCurrentCpu(3, true));
    // Refused numbers leave the current processor at 3.
    EXPECT_FALSE(Rw()->SetCurrentCpu(0, false));
    EXPECT_FALSE(Rw()->SetCurrentCpu(7, false));
    EXPECT_EQ(Rw()->GetCurrentCpu(), 3u);
    EXPECT_EQ(Rw()->ReadMsrLocal(0x10), Tsc(2));  // this thread now runs on processor 3
}

TEST_F(ProcessorTest, OneGroupReadsOnTheCallingThread) {
    std::string board = drivertest::kBoard;
    // "groups 4 2" is exactly 10 characters; the new board has a single group of six processors.
    board.replace(board.find("groups 4 2"), 10, "groups 6");
    CreateMachine(board, "one-group");
    iodriver::ResetSharedMachineForTesting();
    ASSERT_EQ(TProcessor::Instance()->GroupCount, 1u);
    ASSERT_TRUE(Rw()->SetCurrentCpu(5, true));
    u64 value = 0;
    // With one group no thread is made and no line is logged, yet the read still lands on
    // processor 5.
    EXPECT_EQ(ConsoleOf([&] { value = Rw()->ReadMsr(0x10); }), "");  // no thread, no line
    EXPECT_EQ(value, Tsc(4));
}

TEST_F(ProcessorTest, MissingGroupFunctionsGiveZero) {
    os::SetGroupFunctionsMissingForTesting(true);
    TProcessor* p = TProcessor::Instance();
    // Without the group functions the group count is 0 and reads give 0, while the processor count
    // still comes from the version record.
    EXPECT_EQ(p->GroupCount, 0u);
    EXPECT_EQ(p->ProcessorCount, 6u);
    EXPECT_EQ(Rw()->ReadMsr(0x10), 0u);
}

TEST_F(ProcessorTest, SingleProcessorRecordsButDoesNotPin) {
    // With a single processor every SetCurrentCpu returns false, and the current processor stays
    // 1.
    SetVersion([](os::VersionConfig& v) { v.ProcessorCount = 1; });
    EXPECT_FALSE(Rw()->SetCurrentCpu(1, false));
    EXPECT_EQ(Rw()->GetCurrentCpu(), 1u);
    EXPECT_FALSE(Rw()->SetCurrentCpu(2, false));
    EXPECT_EQ(Rw()->GetCurrentCpu(), 1u);
}

TEST_F(ProcessorTest, ReadsFollowARecreatedReadWrite) {
    ASSERT_TRUE(Rw()->SetCurrentCpu(5, false));
    EXPECT_EQ(Rw()->ReadMsr(0x10), Tsc(4));
    TReadWrite::Release();
    // The choice of processor goes away with the released object.
    EXPECT_EQ(Rw()->ReadMsr(0x10), Tsc(0));  // a new object starts on processor 1
}

TEST(CpuGroupAffinityTest, SixtyFourBitMasks) {
    os::GroupAffinity a;
    std::vector<u32> groups = {64, 64};
    // Two groups of 64 cover processors 1..128. Processor 64 is the top bit of group 0 and 65 is
    // bit 0 of group 1, while 0 and 129 are refused.
    ASSERT_TRUE(CpuGroupAffinity(64, groups, a));
    EXPECT_EQ(a.Group, 0);
    EXPECT_EQ(a.Mask, 0x8000000000000000ull);
    ASSERT_TRUE(CpuGroupAffinity(65, groups, a));
    EXPECT_EQ(a.Group, 1);
    EXPECT_EQ(a.Mask, 1u);
    EXPECT_FALSE(CpuGroupAffinity(0, groups, a));
    EXPECT_FALSE(CpuGroupAffinity(129, groups, a));
}

}  // namespace
