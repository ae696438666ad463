// The ICP link's bits, bytes, words and sequences, seen on the test board's
// lines and on its virtual clock.
#include "flasher/Icplink.h"

#include <gtest/gtest.h>

#include "flasher/Flasherstate.h"
#include "flasher/tests/IcpTestBoard.h"

namespace flashertest {
namespace {

// The host's words and codes and the part's are written down on both sides
// of the link; they must agree.
static_assert(ICP_ENTRY_PATTERN == sim::ICP_ENTRY_PATTERN && ICP_ENTRY_WORD == sim::ICP_ENTRY_WORD &&
              ICP_EXIT_WORD == sim::ICP_EXIT_WORD && ICP_CMD_READ == sim::ICP_CMD_READ &&
              ICP_CMD_READ_CID == sim::ICP_CMD_READ_CID && ICP_CMD_READ_DID == sim::ICP_CMD_READ_DID &&
              ICP_CMD_PROGRAM == sim::ICP_CMD_PROGRAM && ICP_CMD_MASS_ERASE == sim::ICP_CMD_MASS_ERASE &&
              ICP_MASS_ERASE_ADDRESS == sim::ICP_MASS_ERASE_ADDRESS && ICP_COMPANY_ID == sim::kLedMcuCompanyId &&
              ICP_DEVICE_ID == sim::kLedMcuDeviceId);

class IcpLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFlasherState();
        board.logging = true;
    }
    void TearDown() override { ResetFlasherState(); }

    IcpTestBoard board;
};

TEST_F(IcpLinkTest, ByteAndWordGoOutMostSignificantBitFirst) {
    IcpWriteByte(0xA5);
    EXPECT_EQ(board.LogText(),
              "D1 C1 C0 D0 C1 C0 D1 C1 C0 D0 C1 C0 D0 C1 C0 D1 C1 C0 D0 C1 C0 D1 C1 C0");
    board.log.clear();
    IcpSendCommand(IcpCommandWord(0, ICP_CMD_PROGRAM));
    std::string bits;
    for (const auto& op : board.log)
        if (op[0] == 'D') bits += op[1];
    EXPECT_EQ(bits, "000000000000000000100001");
    EXPECT_EQ(board.log.back(), "C0");
}

TEST_F(IcpLinkTest, ReadByteSamplesWhileTheClockIsHigh) {
    IcpPinOps.Init();
    board.log.clear();
    EXPECT_EQ(IcpReadByte(), 0xFF) << "the pull-up";
    EXPECT_EQ(board.LogText().substr(0, 11), "I C1 r C0 C");
    // DAT held low by the host's last level is not what a read sees: the
    // host lets go of it first.
    IcpPinOps.SetDat(0);
    EXPECT_EQ(IcpReadByte(), 0xFF);
}

TEST_F(IcpLinkTest, WaitsRunOnTheCounterAndCostNoWallClock) {
    const u64 start = board.now;
    DelayMicroseconds(0);
    EXPECT_EQ(board.now, start) << "no counter read at all";
    DelayMicroseconds(120000);
    EXPECT_GE(board.now - start, 120000000u);
    EXPECT_LE(board.now - start, 120000000u + 3 * kStepNs);
}

TEST_F(IcpLinkTest, EntryAndExitTiming) {
    IcpPinOps.Init();
    u64 start = board.now;
    IcpEnterLong();
    // 20 + 120 + 25 x 10 ms of waits, and the pattern on RST.
    EXPECT_GE(board.now - start, 390000000u);
    std::string pattern;
    for (const auto& op : board.log)
        if (op[0] == 'R') pattern += op[1];
    EXPECT_EQ(pattern, "0" "10101011100001110010110110");
    IcpSendEntryCommand();
    EXPECT_TRUE(sim::LedMcuInIcp(board.mcu));

    board.log.clear();
    start = board.now;
    IcpExit();
    IcpSendExitCommand();
    EXPECT_GE(board.now - start, (5 + 5 + 10 + 10 + 350) * 1000000u);
    EXPECT_FALSE(sim::LedMcuInIcp(board.mcu));
    EXPECT_EQ(board.Level(sim::LedMcuPin::Rst), 1);
    EXPECT_EQ(board.Level(sim::LedMcuPin::Clk), 1);

    board.log.clear();
    start = board.now;
    IcpEnterShort();
    EXPECT_EQ(board.LogText(), "D0 C0 R0 R1 R0");
    EXPECT_GE(board.now - start, 25020000u);
    IcpSendEntryCommand();
    EXPECT_TRUE(sim::LedMcuInIcp(board.mcu));
    EXPECT_EQ(board.contentions, 0u);
}

}  // namespace
}  // namespace flashertest
