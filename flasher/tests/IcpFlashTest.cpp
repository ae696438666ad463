// Read, erase, program, verify and the lock check against the LED
// microcontroller's core, on a simulated board that gives the SMBus probe
// and the AAFT table.
#include "flasher/Icpflash.h"

#include <gtest/gtest.h>

#include "flasher/tests/FlasherFixture.h"
#include "flasher/tests/IcpTestBoard.h"

namespace flashertest {
namespace {

std::string Marks(char mark, int n) { return std::string(static_cast<size_t>(n), mark); }

// These are the IDs a part in ICP mode answers. A locked or silent part gives 0xFF bytes instead,
// as the later cases show.
const std::string kIds = "Company ID: 0x000000DA, Device ID: 0x00260050\n";
// 36 marks is the count the ProgressMarks table gives for 18432 bytes.
const std::string kErased = "Erasing:     " + Marks('E', 36) + "\n";

class IcpFlashTest : public FlasherFixture {
protected:
    void SetUp() override {
        FlasherFixture::SetUp();
        MakeBoard(spec);
        board = std::make_unique<IcpTestBoard>();
    }
    void TearDown() override {
        board.reset();
        FlasherFixture::TearDown();
    }

    // The image of `size` bytes in ImageBuffer, the board chosen as the flow
    // does, and the pins initialised.
    std::vector<u8> Prepare(u32 size, const wchar_t* model = L"Bracken Velo") {
        // A version 1.4 image of `size` bytes goes into ImageBuffer and ImageSize. Prepare(0)
        // leaves only the pins set up.
        const auto image = sim::LedMcuFirmwareImage(1, 4, size);
        std::copy(image.begin(), image.end(), ImageBuffer);
        ImageSize = size;
        EXPECT_TRUE(SelectPinBackend(model));
        IcpPinOps.Init();
        return image;
    }
    u32 RstOps() const {
        u32 n = 0;
        // Log entries starting with 'R' are the RST line changes counted in the entry cases.
        for (const auto& op : board->log) n += op[0] == 'R';
        return n;
    }

    BoardSpec spec;
    std::unique_ptr<IcpTestBoard> board;
};

TEST(ProgressMarks, MarksPer512BytesAndOneAtTheEnd) {
    // There is one mark per full 512 bytes, plus one at Finish for bytes left over once a mark has
    // been made. So 511 bytes give none, 513 and 1000 give two, and 1025 gives three. The newline
    // comes even with no marks.
    const struct {
        u32 total;
        u32 marks;
    } cases[] = {{0, 0}, {511, 0}, {512, 1}, {513, 2}, {1000, 2}, {1024, 2}, {1025, 3}, {18432, 36}};
    for (const auto& c : cases) {
        os::ConsoleCapture capture;
        TProgressMarks marks('P', c.total);
        for (u32 i = 0; i < c.total; ++i) marks.After(i);
        marks.Finish();
        EXPECT_EQ(marks.Count(), c.marks) << c.total;
        EXPECT_EQ(capture.Text(os::STD_OUTPUT_HANDLE), Marks('P', static_cast<int>(c.marks)) + "\n") << c.total;
    }
}

TEST_F(IcpFlashTest, ProgramsVerifiesAndFindsTheIndicators) {
    const auto image = Prepare(1000);
    ASSERT_TRUE(IcpProgramFlash());
    // 1000 bytes give two marks. The default board has a dual-BIOS record and the Bracken Velo
    // model a push-pull channel, so both indicator lines appear.
    EXPECT_EQ(Out(), "Enter ICP mode.\n" + kIds + kErased + "Programming: PP\nVerifying:   VV\n"
                     "Dual BIOS Supported\nLED Channel PIN Set Push-pull\nExit ICP mode.\nProgram done.\n");
    const auto flash = board->Flash();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
    EXPECT_EQ(flash[1000], 0xFF);
    EXPECT_EQ(flash[DualBiosIndicatorAddress], 1);
    EXPECT_EQ(flash[PushPullIndicatorAddress], 1);
    // The expected checksum is the 16-bit wrapping sum of the image bytes.
    u16 sum = 0;
    for (u8 b : image) sum = static_cast<u16>(sum + b);
    EXPECT_EQ(ProgramChecksum, sum);
    EXPECT_TRUE(FlashChanged);
    EXPECT_FALSE(sim::LedMcuInIcp(board->mcu));
    EXPECT_EQ(board->contentions, 0u);

    capture->Clear();
    IcpPinOps.Init();
    EXPECT_EQ(IcpCheckLock(), 0);
    // The lock check re-enters ICP mode, returns 0 for an unlocked part and leaves the firmware
    // running.
    EXPECT_EQ(Out(), "\n\nEnter ICP mode.\n" + kIds + "MCU is not locked.\nFlash successful.\n");
    EXPECT_TRUE(sim::LedMcuFirmwareRuns(board->mcu));
}

TEST_F(IcpFlashTest, AWholeFlashImageCarriesTheIndicatorsItself) {
    auto image = Prepare(sim::kLedMcuFlashSize);
    ASSERT_TRUE(IcpProgramFlash());
    // An image covering the whole flash holds the indicator cells, so they are set in ImageBuffer
    // itself. The flash must equal the image with both cells at 1.
    image[DualBiosIndicatorAddress] = 1;
    image[PushPullIndicatorAddress] = 1;
    EXPECT_EQ(board->Flash(), image);
    EXPECT_NE(Out().find("Programming: " + Marks('P', 36) + "\nVerifying:   " + Marks('V', 36) + "\n"),
              std::string::npos);
    EXPECT_EQ(ImageBuffer[DualBiosIndicatorAddress], 1);
}

TEST_F(IcpFlashTest, NoIndicatorsWithoutDualBiosOrPushPull) {
    // Empty firmware means no AAFT table and no dual-BIOS record, and the Arca model gets no
    // push-pull line. Both cells stay erased at 0xFF.
    spec.firmware = "";
    MakeBoard(spec);
    const auto image = Prepare(600, L"Bracken Arca");
    ASSERT_TRUE(IcpProgramFlash());
    EXPECT_EQ(board->Flash()[DualBiosIndicatorAddress], 0xFF);
    EXPECT_EQ(board->Flash()[PushPullIndicatorAddress], 0xFF);
    EXPECT_EQ(Out().find("Dual BIOS"), std::string::npos);
}

TEST_F(IcpFlashTest, ABlankCheckFailureStartsANewPassWithANewEntry) {
    board->mcu.faults.blankCheckFailsOnce = 1;
    Prepare(1000);
    ASSERT_TRUE(IcpProgramFlash());
    // The failed blank check cuts the erase marks short, and the pass restarts from a fresh entry.
    // The part is therefore erased twice and entered twice.
    EXPECT_TRUE(Out().starts_with("Enter ICP mode.\n" + kIds + "Erasing:     " +
                                  "Erase error: address=0x00000010, value=0x0000007F\nEnter ICP mode.\n" + kIds +
                                  kErased + "Programming: PP\n"))
        << Out();
    EXPECT_EQ(board->mcu.erases, 2u);
    EXPECT_EQ(board->mcu.entries, 2u);
}

TEST_F(IcpFlashTest, AVerifyFailingEveryPassGivesUpAfterFive) {
    board->mcu.faults.verifyFailsAlways = 1;
    const auto image = Prepare(1000);
    EXPECT_FALSE(IcpProgramFlash());
    // The part reads the first word with its low bit flipped. Each of the MaxFailedPasses passes
    // erases, programs and fails at that word.
    const std::string line = FormatText("Verify error: address=0x00000000, value: 0x%08X != 0x%08X\n",
                                        image[0] ^ 1, image[0]);
    const std::string pass = "Enter ICP mode.\n" + kIds + kErased + "Programming: PP\nVerifying:   " + line;
    std::string all;
    for (int i = 0; i < MaxFailedPasses; ++i) all += pass;
    EXPECT_EQ(Out(), all);
    // The flash was written, so FlashChanged is set even though the run failed, and the part is
    // left out of ICP mode.
    EXPECT_TRUE(FlashChanged);
    EXPECT_FALSE(sim::LedMcuInIcp(board->mcu));
}

TEST_F(IcpFlashTest, APartThatNeverAnswersItsIdIsGivenUpAfterTenEntries) {
    board->mcu.faults.idUnanswered = 1;
    board->logging = true;
    Prepare(1000);
    EXPECT_FALSE(IcpProgramFlash());
    std::string all;
    // A silent part reads as all ones in both IDs. After MaxFailedEntries tries the entry is given
    // up and nothing is written.
    for (int i = 0; i < MaxFailedEntries; ++i) all += "Enter ICP mode.\nCompany ID: 0x000000FF, Device ID: 0x00FF00FF\n";
    EXPECT_EQ(Out(), all + "Enter ICP mode fail.\n");
    EXPECT_FALSE(FlashChanged);
    // The first entry is the long one (27 RST changes), the nine others short
    // (3); each exit changes RST 3 times.
    EXPECT_EQ(RstOps(), 27 + 9 * 3 + 10 * 3u);
}

TEST_F(IcpFlashTest, RunningFirmwareKeepsTheLongEntry) {
    board->mcu.faults.idUnanswered = 1;
    board->logging = true;
    UseLoopback();
    // A two-byte register 0 makes the SMBus probe before each entry succeed, so all ten entries
    // are the long 27-change kind: 10 * 27 + 10 * 3 = 300.
    SetRegister(0x00, {1, 2});
    Prepare(1000);
    // The trace is cleared after Prepare, so the log holds only the ten reads of register 0 made
    // by the flash run.
    machine->ClearTrace();
    EXPECT_FALSE(IcpProgramFlash());
    EXPECT_EQ(RstOps(), 10 * 27 + 10 * 3u);
    std::string probes;
    for (int i = 0; i < MaxFailedEntries; ++i) probes += probes.empty() ? "R00" : " R00";
    EXPECT_EQ(SmbusLog(), probes);
}

TEST_F(IcpFlashTest, LockedAfterTheRun) {
    board->mcu.faults.lockAfterRun = 1;
    Prepare(1000);
    ASSERT_TRUE(IcpProgramFlash());
    capture->Clear();
    IcpPinOps.Init();
    // The part locks once its firmware has run. The re-entry reads company 0xFF, and the check
    // returns 1 and prints a banner of '#' art.
    EXPECT_EQ(IcpCheckLock(), 1);
    const std::string out = Out();
    EXPECT_TRUE(out.starts_with("\n\nEnter ICP mode.\nCompany ID: 0x000000FF, Device ID: 0x00260050\nMCU is locked.\n"));
    EXPECT_NE(out.find("########    ###"), std::string::npos);
}

TEST_F(IcpFlashTest, LockCheckWithoutAnAnswerTriesFiveTimes) {
    board->mcu.faults.idUnanswered = 1;
    Prepare(0);
    // With no answer the lock check makes five entries, not MaxFailedEntries, and still returns 1.
    EXPECT_EQ(IcpCheckLock(), 1);
    const std::string out = Out();
    size_t entries = 0;
    // ++at moves past each match so that the same line is not counted twice.
    for (size_t at = 0; (at = out.find("Enter ICP mode.\n", at)) != std::string::npos; ++at) ++entries;
    EXPECT_EQ(entries, 5u);
    EXPECT_NE(out.find("Enter ICP mode fail.\n"), std::string::npos);
}

TEST_F(IcpFlashTest, AnIndicatorThatDoesNotReadOneFailsWithoutANewPass) {
    board->mcu.faults.verifyFailsAlways = 1;
    board->mcu.faults.weakCellAddress = DualBiosIndicatorAddress;
    Prepare(1000);
    // The dual-BIOS indicator reads 0x00. The run reports it, still prints the push-pull line and
    // exits, then returns false without another pass, so there is one erase.
    EXPECT_FALSE(IcpProgramFlash());
    EXPECT_NE(Out().find("Verifying:   VV\nVerify error: Dual BIOS Indicator(0x37F0) = 0x00\n"
                         "LED Channel PIN Set Push-pull\nExit ICP mode.\nProgram done.\n"),
              std::string::npos);
    EXPECT_EQ(board->mcu.erases, 1u);
}

TEST_F(IcpFlashTest, EraseOnlyStopsAfterTheBlankCheck) {
    // A 4000-byte image is already in the flash, and the erase-only run must blank it.
    board->LoadFlash(sim::LedMcuFirmwareImage(1, 2, 4000));
    Prepare(0);
    EraseOnly = true;
    ASSERT_TRUE(IcpProgramFlash());
    EXPECT_EQ(Out(), "Enter ICP mode.\n" + kIds + kErased + "Exit ICP mode.\nErase done.\n");
    EXPECT_TRUE(sim::LedMcuFlashBlank(board->mcu));
    // Nothing is programmed, so the checksum stays 0.
    EXPECT_EQ(ProgramChecksum, 0);
}

TEST_F(IcpFlashTest, ReadCopiesTheWholeFlash) {
    const auto image = sim::LedMcuFirmwareImage(1, 2, sim::kLedMcuFlashSize);
    board->LoadFlash(image);
    Prepare(0);
    ASSERT_TRUE(IcpReadFlash());
    // The whole flash lands in ImageBuffer with 36 'R' marks. Nothing is written, and the firmware
    // runs again after the exit.
    EXPECT_TRUE(std::equal(image.begin(), image.end(), ImageBuffer));
    EXPECT_EQ(Out(), "Enter ICP mode.\n" + kIds + "Reading:   " + Marks('R', 36) + "\nExit ICP mode.\nRead done.\n");
    EXPECT_FALSE(FlashChanged);
    EXPECT_TRUE(sim::LedMcuFirmwareRuns(board->mcu));
}

TEST_F(IcpFlashTest, ReadRefusesAPartThatDoesNotGiveItsCompany) {
    // A locked part answers company 0xFF. The read is refused, but the exit and the closing line
    // still come.
    board->mcu.locked = 1;
    Prepare(0);
    EXPECT_FALSE(IcpReadFlash());
    EXPECT_EQ(Out(), "Enter ICP mode.\nCompany ID: 0x000000FF, Device ID: 0x00260050\nRead flash error!\n"
                     "Exit ICP mode.\nRead done.\n");
}

}  // namespace
}  // namespace flashertest
