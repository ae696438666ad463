// The semaphore around every attempt: other processes, a holder that dies,
// threads of one process, and transfers that never get as far as waiting.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "os/testing/SemaphoreHolder.h"
#include "smbus/tests/SmbusFixture.h"

namespace smbustest {
namespace {

using Clock = std::chrono::steady_clock;

// Measures on the steady clock, so the elapsed seconds cannot jump with changes to the wall clock.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class SmbusSemaphoreTest : public SmbusFixture {
protected:
    // Zeroes the four latch ports the recorder scripts read, so each test starts from the same
    // statuses and sets only the ones it needs.
    void SetUp() override {
        SmbusFixture::SetUp();
        MakeBoard(kRecorderBoard);
        for (u16 port : {ClearPort, WaitPort, NextPort, CountPort}) machine->SetPortByte(port, 0);
    }
};

const u8 kData[] = {0x11, 0x22, 0x33, 0x44};

TEST_F(SmbusSemaphoreTest, AnotherProcessHoldingItFailsTheTransferAfterAboutThreeSeconds) {
    // The holder takes the semaphore before the bus object is built, so the transfer meets it
    // already held.
    os::testing::SemaphoreHolder holder(TSMBus::SemaphoreName, 5000);
    ASSERT_TRUE(holder.Holding());
    UseDefinitions({Recorder()});
    TSMBus bus;
    machine->ClearTrace();
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(bus.WriteSmbusBlock(0xD4, kData, 0x11, 4));
    const double waited = SecondsSince(start);
    // The window around three seconds allows for scheduling delay; a transfer that gave up without
    // waiting would land below 2.9.
    EXPECT_GE(waited, 2.9);
    EXPECT_LT(waited, 4.5);
    EXPECT_TRUE(machine->Trace().empty()) << "the hardware is not touched";
}

TEST_F(SmbusSemaphoreTest, AKilledHolderBlocksNothing) {
    os::testing::SemaphoreHolder holder(TSMBus::SemaphoreName, 60000);
    ASSERT_TRUE(holder.Holding());
    UseDefinitions({Recorder()});
    TSMBus bus;
    // The holder dies while still holding; the write must succeed well inside the three-second
    // wait, so a dead holder does not keep the hardware locked.
    holder.Kill();
    const Clock::time_point start = Clock::now();
    EXPECT_TRUE(bus.WriteSmbusBlock(0xD4, kData, 0x11, 4));
    EXPECT_LT(SecondsSince(start), 2.0);
}

TEST_F(SmbusSemaphoreTest, WithoutADetectedControllerEveryTransferFailsAtOnce) {
    // The semaphore is held elsewhere: a transfer that waited would take 3 s.
    os::testing::SemaphoreHolder holder(TSMBus::SemaphoreName, 60000);
    ASSERT_TRUE(holder.Holding());
    TSMBusCfg cfg = Recorder();
    // With this Detect script the recorder definition is not chosen, which the assertion on
    // GetSMBusCfg below requires.
    cfg.Detect = L"Sub(1,0)";
    UseDefinitions({cfg});
    TSMBus bus;
    ASSERT_EQ(bus.GetSMBusCfg(), nullptr);
    machine->ClearTrace();
    const Clock::time_point start = Clock::now();
    i32 count = 4;
    u8 buffer[32];
    u32 base = 0;
    EXPECT_FALSE(bus.WriteSmbusBlock(0xD4, kData, 0x11, 4));
    EXPECT_FALSE(bus.WriteSmbusBlock(0xD4, kData, 0x11, 0));
    EXPECT_FALSE(bus.ReadSmbusBlock(0xD4, buffer, 0x11, &count, 32));
    EXPECT_FALSE(bus.ProbeBase(0, &base));
    // Under one second for all four calls shows none of them waited on the held semaphore; the
    // unchanged count and the empty trace show the read left the caller's count alone and no call
    // reached the hardware.
    EXPECT_LT(SecondsSince(start), 1.0);
    EXPECT_EQ(count, 4);
    EXPECT_TRUE(machine->Trace().empty());
}

// Two threads share the process's object; each attempt runs whole, never
// interleaved with the other thread's.
TEST_F(SmbusSemaphoreTest, ThreadsOfOneProcessTakeTurnsByAttempt) {
    UseDefinitions({Recorder()});
    // Both threads use the single shared object, so their attempts contend for the same semaphore.
    TSMBus* bus = TSMBus::Instance();
    // A count of 2 makes each read announce two bytes, giving the two get steps of the read
    // pattern below.
    machine->SetPortByte(CountPort, 2);
    machine->ClearTrace();
    constexpr int kRounds = 15;
    int failures = 0;
    std::thread writer([&] {
        for (int i = 0; i < kRounds; ++i) failures += bus->WriteSmbusBlock(0xD4, kData, 0x11, 1) ? 0 : 1;
    });
    int readFailures = 0;
    for (int i = 0; i < kRounds; ++i) {
        i32 count = 2;
        u8 buffer[2];
        readFailures += bus->ReadSmbusBlock(0xD4, buffer, 0x11, &count, 2) ? 0 : 1;
    }
    writer.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(readFailures, 0);

    // Markers of a whole write: 1 2 3 0x10 0x11 0x12 9 0xC 5 6 3 0xF; of a
    // whole read: 1 2 3 0x10 0x11 0x12 4 6 8 9 0xB 0xA 0xB 3 0xF.
    const std::vector<u32> write = {1, 2, 3, 0x10, 0x11, 0x12, 9, 0xC, 5, 6, 3, 0xF};
    const std::vector<u32> read = {1, 2, 3, 0x10, 0x11, 0x12, 4, 6, 8, 9, 0xB, 0xA, 0xB, 3, 0xF};
    // Walks the markers attempt by attempt: at position 6 a write has 9 (offset) and a read has 4
    // (start-read), which picks the pattern that must follow whole; any interleaving breaks the
    // match.
    const std::vector<u32> markers = Written(*machine, 0x80);
    size_t pos = 0;
    int writes = 0, reads = 0;
    while (pos < markers.size()) {
        const bool isWrite = pos + 6 < markers.size() && markers[pos + 6] == 9;
        const std::vector<u32>& attempt = isWrite ? write : read;
        ASSERT_LE(pos + attempt.size(), markers.size());
        ASSERT_TRUE(std::equal(attempt.begin(), attempt.end(), markers.begin() + static_cast<long>(pos)))
            << "an attempt was interleaved at marker " << pos;
        pos += attempt.size();
        (isWrite ? writes : reads)++;
    }
    // Every attempt matched exactly once, so all 15 writes and 15 reads ran as uninterrupted
    // blocks.
    EXPECT_EQ(writes, kRounds);
    EXPECT_EQ(reads, kRounds);
}

}  // namespace
}  // namespace smbustest
