// Tolvane's flow, run in this process on a simulated board: the pins wired
// to the LED microcontroller's core (the test board), the SMBus device 0xD4
// a loopback register file, everything else the machine's.
#include "flasher/Tolvane.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "flasher/Icpflash.h"
#include "flasher/tests/FlasherFixture.h"
#include "flasher/tests/IcpTestBoard.h"
#include "lighting/Nv51.h"
#include "os/Objects.h"

namespace flashertest {
namespace {

// The banner every run prints first: a line of 70 dashes, the title line ending in "\n\r", then 70
// dashes again. Whole-output expectations start with it.
const std::string kBanner = std::string(70, '-') + "\n   Tolvane v0.0.0\n\r" + std::string(70, '-') + "\n";
// The identification line printed after each "Enter ICP mode." in the expected output, once for
// the programming session and once for the lock check's session.
const std::string kIds = "Company ID: 0x000000DA, Device ID: 0x00260050\n";
// The start of the line printed under a failure message such as "MCU is locked.". The stop-signal
// tests check that it is absent, since a stop is not reported with this line.
const std::string kFail = std::string(16, ' ') + "########    ###";

// Gives n copies of mark for progress lines: Marks('E', 36) is the full erase line, one mark per
// 512 bytes of the 18432-byte flash (18432 / 36 = 512).
std::string Marks(char mark, int n) { return std::string(static_cast<size_t>(n), mark); }

class TolvaneFlowTest : public FlasherFixture {
protected:
    // Each test gets a fresh IcpTestBoard once the fixture is up, so its counters (inits,
    // restores, log, mcu) start at zero and count only this test's runs.
    void SetUp() override {
        FlasherFixture::SetUp();
        board = std::make_unique<IcpTestBoard>();
    }
    // The board goes before the fixture's own teardown, so it lets go of the pin operations first,
    // the same order the stop-signal test keeps when it replaces a board.
    void TearDown() override {
        board.reset();
        FlasherFixture::TearDown();
    }

    // Builds the machine from spec and connects the loopback register file, then clears the trace,
    // so Trace() and OnlyPciReads() see only what the run itself did.
    void MakeRunBoard(const BoardSpec& spec = BoardSpec {}) {
        MakeBoard(spec);
        UseLoopback();
        machine->ClearTrace();
    }
    // Runs TolvaneMain in this process with argv[0] set to the sysroot's bin/Tolvane; argv points
    // into args, which lives until the call returns. The stop request is cleared first, or a stop
    // caught by an earlier run could end this one.
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), sysroot.Path() + "/bin/Tolvane");
        std::vector<const char*> argv;
        for (const auto& a : args) argv.push_back(a.c_str());
        ClearStopRequest();  // a new run
        return TolvaneMain(static_cast<int>(argv.size()), argv.data());
    }
    // Writes bytes to sysroot/name, truncating any file already there, and returns the path. An
    // empty vector leaves an empty file, as the "File is empty" case needs.
    std::string WriteImage(const std::vector<u8>& bytes, const char* name = "fw.bin") {
        const std::string path = sysroot.Path() + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // True only when the run touched the machine through PCI reads alone. An empty trace gives
    // false, so a run that did nothing does not count as a scan.
    bool OnlyPciReads() const {
        for (const auto& e : machine->Trace())
            if (e.op != sim::Op::PciRead) return false;
        return !machine->Trace().empty();
    }

    std::unique_ptr<IcpTestBoard> board;
};

// No arguments and "/?" both end with 0, while a missing file ends with 1. The trace is cleared
// only once, and it stays empty across all three runs.
TEST_F(TolvaneFlowTest, UsageAndMissingFileTouchNoHardware) {
    MakeRunBoard();
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(Out(), kBanner + "\nUsage:\n     Tolvane /File=filename\n");
    capture->Clear();
    EXPECT_EQ(Run({"/FILE=fw.bin", "/?"}), 0);
    capture->Clear();
    // The lowercase "/file=" is accepted just as "/FILE=" is.
    EXPECT_EQ(Run({"/file=" + sysroot.Path() + "/missing.bin"}), 1);
    EXPECT_EQ(Out(), kBanner + "Can't find input file " + sysroot.Path() + "/missing.bin\n"
                     "Result: failed, flash unchanged.\n");
    EXPECT_TRUE(machine->Trace().empty());
}

// A subsystem vendor other than the maker's leaves the scan with no board of the maker, so the run
// ends with 1 before any pin is initialised.
TEST_F(TolvaneFlowTest, AnotherMakersBoardIsRefusedAfterThePciScanAlone) {
    BoardSpec other;
    other.subsystemVendor = 0xB00C;
    MakeRunBoard(other);
    EXPECT_EQ(Run({"/READ", "/FILE=dump.bin"}), 1);
    EXPECT_EQ(Out(), kBanner + "\nThis utility is not for this platform!\nResult: failed, flash unchanged.\n");
    EXPECT_TRUE(OnlyPciReads());
    EXPECT_EQ(board->inits, 0u);
}

// Both images fail after the board's name and BIOS version are printed and before any ICP entry,
// so inits, the pin log and the part's entry count stay zero. The size message puts the flash at
// 18432 bytes, so DefaultFlashSize + 1 is 18433.
TEST_F(TolvaneFlowTest, ImagesThatCannotBeProgrammedAreRefusedBeforeTheLink) {
    MakeRunBoard();
    const struct {
        std::vector<u8> image;
        std::string message;
    } cases[] = {
        {std::vector<u8>(DefaultFlashSize + 1, 0x11), "File too large: %s (18433 bytes; the flash holds 18432)"},
        {{}, "File is empty: %s"},
    };
    // Each case rewrites the same fw.bin, and the expected message gets the path through
    // FormatText's %s.
    for (const auto& c : cases) {
        const std::string path = WriteImage(c.image);
        capture->Clear();
        EXPECT_EQ(Run({"/FILE=" + path}), 1);
        const std::string expected = kBanner + "Project Name = Bracken Velo\nBIOS Version = P1.05\n" +
                                     FormatText(c.message.c_str(), path.c_str()) + "\nResult: failed, flash unchanged.\n";
        EXPECT_EQ(Out(), expected);
    }
    EXPECT_EQ(board->inits, 0u);
    EXPECT_TRUE(board->log.empty());
    EXPECT_EQ(board->mcu.entries, 0u);
}

// A name thousands of characters long (in nested folders) is shown whole in
// every line that names the file.
TEST_F(TolvaneFlowTest, LongFileNamesAreShownWhole) {
    MakeRunBoard();
    std::string folder = sysroot.Path();
    // Makes fifteen folders, 'a' to 'o', each adding "/" and 200 letters: 15 × 201 = 3015
    // characters on top of the sysroot path, which the size check below relies on.
    for (char c = 'a'; c < 'p'; ++c) folder += "/" + std::string(200, c);
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    ASSERT_GT(folder.size(), 3000u);
    const std::string fw = folder + "/fw.bin", large = folder + "/large.bin", dump = folder + "/dump.bin";
    std::ofstream(fw, std::ios::binary) << std::string(600, '\x11');
    std::ofstream(large, std::ios::binary) << std::string(DefaultFlashSize + 1, '\x11');
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"/FILE=" + fw}, "\nReading file: " + fw + "...600...ok.\n"},
        {{"/FILE=" + large}, "\nFile too large: " + large + " (18433 bytes; the flash holds 18432)\n"},
        {{"/READ", "/FILE=" + dump}, "\nWriting file: " + dump + "...18432...ok.\n"},
    };
    for (const auto& c : cases) {
        // The whole name would flood the failure text, so its last 10 characters are enough to
        // tell the cases apart.
        SCOPED_TRACE(c.args.back().substr(c.args.back().size() - 10));
        capture->Clear();
        // The loopback is connected again before each of the three runs, as MakeRunBoard did for
        // the first one.
        UseLoopback();
        // The exit code differs by case (the large file fails), so only the line naming the file
        // is checked, wherever it appears in the output.
        Run(c.args);
        EXPECT_NE(Out().find(c.line), std::string::npos) << Out();
    }
}

TEST_F(TolvaneFlowTest, IntelRunProgramsConfiguresAndReleasesThePins) {
    MakeRunBoard();
    // The image is 1000 bytes, as "Reading file: ...1000...ok." in the expected output shows.
    const auto image = sim::LedMcuFirmwareImage(1, 4, 1000);
    const std::string path = WriteImage(image);
    ASSERT_EQ(Run({"/file=" + path}), 0);
    // The expected checksum is the byte sum kept in 16 bits and printed with %X. For example, 1000
    // bytes of 0xFF would give 255000 mod 65536 = 58392, printed as E418.
    u16 sum = 0;
    for (u8 b : image) sum = static_cast<u16>(sum + b);
    // Two ICP sessions: the first erases, programs, verifies, sets both indicators and leaves; the
    // second only checks the lock. The checksum line then ends the output.
    EXPECT_EQ(Out(), kBanner + "Project Name = Bracken Velo\nBIOS Version = P1.05\n"
                     "Reading file: " + path + "...1000...ok.\n"
                     "Enter ICP mode.\n" + kIds + "Erasing:     " + Marks('E', 36) + "\n"
                     "Programming: PP\nVerifying:   VV\nDual BIOS Supported\nLED Channel PIN Set Push-pull\n"
                     "Exit ICP mode.\nProgram done.\n"
                     "\n\nEnter ICP mode.\n" + kIds + "MCU is not locked.\nFlash successful.\n" +
                     FormatText("\nCheckSum: %X\n", sum));
    // The controller's configuration over SMBus after the lock check passed. On this Intel board
    // register 0x03 gets 1, where the AMD test writes 0.
    EXPECT_EQ(SmbusLog(), "R00 W61[00] R61 W61[00] R61 W03[01] R03 W32[01] W12[ff,00,00,05] W30[12] R30");

    const auto flash = board->Flash();
    // The image lands at the start of the flash, and both indicator bytes are 1, matching the
    // "Dual BIOS Supported" and "Push-pull" lines.
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
    EXPECT_EQ(flash[DualBiosIndicatorAddress], 1);
    EXPECT_EQ(flash[PushPullIndicatorAddress], 1);
    EXPECT_EQ(board->mcu.locked, 0);
    // One restore of the pins plus AllReleased means the pins end as the run found them.
    EXPECT_EQ(board->restores, 1u);
    EXPECT_TRUE(board->AllReleased());
    EXPECT_TRUE(sim::LedMcuFirmwareRuns(board->mcu));
    EXPECT_EQ(board->contentions, 0u);
}

TEST_F(TolvaneFlowTest, TheMakersBoardIsCheckedBeforeAnyOtherAccess) {
    MakeRunBoard();
    const std::string path = WriteImage(sim::LedMcuFirmwareImage(1, 4, 600));
    ASSERT_EQ(Run({"/FILE=" + path}), 0);
    const auto trace = machine->Trace();
    ASSERT_FALSE(trace.empty());
    // Counts the leading PCI reads; the first entry after them must be the board check.
    size_t firstOther = 0;
    while (firstOther < trace.size() && trace[firstOther].op == sim::Op::PciRead) ++firstOther;
    // Something other than PCI reads must exist before that entry is indexed.
    ASSERT_LT(firstOther, trace.size());
    EXPECT_EQ(trace[firstOther].op, sim::Op::BoardCheck);
    // The scan stopped at the board's first function of the maker.
    EXPECT_EQ(trace[firstOther - 1].address, sim::PciAddress(0, 0, 0, 0x2C));
}

TEST_F(TolvaneFlowTest, OtherProcessorsSetTheTimerRecord) {
    BoardSpec amd;
    amd.intel = false;
    amd.name = "Bracken Arca";
    amd.firmware = "";
    MakeRunBoard(amd);
    // Register 0x51 holds five known bytes. The run reads it and writes it back with only bytes 1
    // and 2 changed, so 11,22,33,44,55 becomes 11,03,20,44,55, and then reads it again.
    SetRegister(0x51, {0x11, 0x22, 0x33, 0x44, 0x55});
    const std::string path = WriteImage(sim::LedMcuFirmwareImage(1, 4, 700));
    ASSERT_EQ(Run({"/FILE=" + path}), 0);
    EXPECT_EQ(SmbusLog(), "R00 W61[00] R61 W61[00] R61 W03[00] R03 R51 W51[11,03,20,44,55] R51");
    // This board prints no dual-BIOS line.
    EXPECT_EQ(Out().find("Dual BIOS"), std::string::npos);
}

TEST_F(TolvaneFlowTest, ALockedPartFailsWithTheFlashChanged) {
    MakeRunBoard();
    // The part locks itself once the run is done, so the lock check in the second ICP session
    // fails.
    board->mcu.faults.lockAfterRun = 1;
    const std::string path = WriteImage(sim::LedMcuFirmwareImage(1, 4, 600));
    EXPECT_EQ(Run({"/FILE=" + path}), 1);
    const std::string out = Out();
    EXPECT_NE(out.find("MCU is locked.\n" + kFail), std::string::npos);
    // A failure after the erase reports "flash changed"; here the result line follows "\n\r".
    EXPECT_TRUE(out.ends_with("\n\rResult: failed, flash changed.\n"));
    EXPECT_EQ(out.find("CheckSum"), std::string::npos);
    // After R00 and one W61/R61 pair the run stops: no configuration and no checksum follow.
    EXPECT_EQ(SmbusLog(), "R00 W61[00] R61") << "no configuration after a failed lock check";
    EXPECT_TRUE(board->AllReleased());
}

TEST_F(TolvaneFlowTest, AFailedReadBackStillPrintsTheChecksumAndFails) {
    MakeRunBoard();
    sim::Fault f;
    f.op = sim::Op::MemWrite;
    // Register r's bytes sit at LoopbackData + r × 32, so faulting memory writes over offsets
    // 0x60..0x7F keeps W03 from landing, and the read-back R03 differs.
    f.first = LoopbackData + 0x03 * 32;
    f.last = f.first + 31;
    ASSERT_TRUE(machine->AddFault(f));
    const std::string path = WriteImage(sim::LedMcuFirmwareImage(1, 4, 600));
    EXPECT_EQ(Run({"/FILE=" + path}), 1);
    const std::string out = Out();
    EXPECT_NE(out.find("\nCMD_CPU_TYPE data not match. \n" + kFail), std::string::npos);
    // The checksum line is still printed before the failure result.
    EXPECT_NE(out.find("\nCheckSum: "), std::string::npos);
    EXPECT_TRUE(out.ends_with("\nResult: failed, flash changed.\n"));
}

TEST_F(TolvaneFlowTest, EraseOnlyConfiguresNothing) {
    MakeRunBoard();
    // An old 3000-byte image sits in the flash, so the erase has something to clear.
    board->LoadFlash(sim::LedMcuFirmwareImage(1, 2, 3000));
    ASSERT_EQ(Run({"/eo"}), 0);
    // Erase only still makes the lock check's second ICP entry, and the checksum of no image bytes
    // is 0.
    EXPECT_TRUE(Out().ends_with("Exit ICP mode.\nErase done.\n\n\nEnter ICP mode.\n" + kIds +
                                "MCU is not locked.\nFlash successful.\n\nCheckSum: 0\n"));
    // Only the probe R00 is sent; erase only configures nothing.
    EXPECT_EQ(SmbusLog(), "R00");
    EXPECT_TRUE(sim::LedMcuFlashBlank(board->mcu));
}

TEST_F(TolvaneFlowTest, ReadWritesTheWholeFlashIntoTheFile) {
    MakeRunBoard();
    const auto image = sim::LedMcuFirmwareImage(1, 2, sim::kLedMcuFlashSize);
    board->LoadFlash(image);
    // The existing 3-byte file must be replaced whole by the 18432-byte dump.
    const std::string dump = WriteImage({1, 2, 3}, "dump.bin");  // an existing file is replaced
    ASSERT_EQ(Run({"/READ", "/FILE=" + dump}), 0);
    std::ifstream in(dump, std::ios::binary);
    const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, image);
    EXPECT_TRUE(Out().ends_with("Read done.\nWriting file: " + dump + "...18432...ok.\n"));
    EXPECT_TRUE(board->AllReleased());
    // A read makes no SMBus transfer to the controller.
    EXPECT_EQ(SmbusLog(), "");

    capture->Clear();
    // Without /FILE= the read still runs, then creating a file with the empty name fails and the
    // run ends with 1.
    EXPECT_EQ(Run({"/READ"}), 1);
    EXPECT_TRUE(Out().ends_with("Read done.\nCannot create file: \nResult: failed, flash unchanged.\n"));
}

TEST_F(TolvaneFlowTest, InfoReadsTheVersionTouchesNoPinAndWaitsForAKey) {
    MakeRunBoard();
    // Register 0x00 answers 1, 4, which is printed as "Firmware Version: 1.4".
    SetRegister(0x00, {1, 4});
    int keys = 0;
    // Each console read returns 'x' and counts itself, so the run must read exactly one key.
    os::SetConsoleInputForTesting([&] { return ++keys, 'x'; });
    EXPECT_EQ(Run({"/INFO"}), 0);
    EXPECT_EQ(Out(), kBanner + "Project Name = Bracken Velo\nBIOS Version = P1.05\n"
                     "\nFirmware Version: 1.4\nPress any key to continue . . . \n");
    EXPECT_EQ(keys, 1);
    // /INFO neither initialises nor restores the pins.
    EXPECT_EQ(board->inits + board->restores, 0u);
    EXPECT_TRUE(board->log.empty());

    capture->Clear();
    // With an empty register the version line says the controller did not answer, and the exit
    // code is still 0.
    SetRegister(0x00, {});
    EXPECT_EQ(Run({"/INFO"}), 0);
    EXPECT_NE(Out().find("\nFirmware Version: the controller did not answer\n"), std::string::npos);
}

// A signal with its default action for the life of the object (the test
// runner may have started this process with some of them ignored).
class DefaultAction {
public:
    // Installs handler (SIG_DFL unless one is given) with an empty mask and no flags, keeping the
    // old disposition in previous_.
    explicit DefaultAction(int signal, void (*handler)(int) = SIG_DFL) : signal_(signal) {
        struct sigaction action {};
        action.sa_handler = handler;
        ::sigaction(signal_, &action, &previous_);
    }
    // Puts back the disposition found at construction, whatever the run set in the meantime.
    ~DefaultAction() { ::sigaction(signal_, &previous_, nullptr); }
    // Copies are deleted because two objects restoring the same saved action would each put it
    // back.
    DefaultAction(const DefaultAction&) = delete;
    DefaultAction& operator=(const DefaultAction&) = delete;

private:
    int signal_;
    struct sigaction previous_ {};
};

// Reads the current handler of signal without changing it, since the new action passed is null.
void (*HandlerOf(int signal))(int) {
    struct sigaction action {};
    ::sigaction(signal, nullptr, &action);
    return action.sa_handler;
}

// phase is stored as a u8, so the enum is cast before comparing.
bool InPhase(const sim::LedMcuState& s, sim::IcpPhase phase) { return s.phase == static_cast<u8>(phase); }

// A stop signal that comes while the job drives the pins ends the job where
// it comes, as a failure: the burst it cuts is ended, ICP mode is left, the
// pins are given back, and the signal's default action is back afterwards.
// The signal is raised from inside a pin operation at one point of the
// protocol (as an outside signal could come there).
TEST_F(TolvaneFlowTest, AStopSignalEndsTheJobWhereItComes) {
    // The 1000-byte image is written once and reused by every case; only the board's flash is
    // reloaded per case.
    const auto image = sim::LedMcuFirmwareImage(1, 4, 1000);
    const std::string fw = WriteImage(image);
    const std::string dump = sysroot.Path() + "/dump.bin";
    const std::string stopped = "Result: failed, flash changed.\n";
    // Each case names its point by the part's state. The expected marks fit one per 512 bytes
    // passed: erase only stopped at 9000 shows 17 E's, and a read stopped at 2600 shows 5 R's.
    struct Case {
        const char* what;
        int signal;
        std::vector<std::string> args;
        // Called after each pin operation with the part's state; the first time it holds, the
        // signal is raised.
        std::function<bool(const sim::LedMcuState&)> at;
        std::string ending;  // the output's end
    } cases[] = {
        {"programming", SIGTERM, {"/FILE=" + fw},
         [](const sim::LedMcuState& s) { return InPhase(s, sim::IcpPhase::WriteBurst) && s.address == 700; },
         "Erasing:     " + Marks('E', 36) + "\nProgramming: P\nStopped by SIGTERM.\n" + stopped},
        {"blank check", SIGINT, {"/FILE=" + fw},
         [](const sim::LedMcuState& s) {
             // A read burst after the single erase is the blank check; at 1100 bytes two erase
             // marks show (1100 / 512 = 2).
             return InPhase(s, sim::IcpPhase::ReadBurst) && s.erases == 1 && s.address == 1100;
         },
         kIds + "Erasing:     EE\nStopped by SIGINT.\n" + stopped},
        {"verify", SIGHUP, {"/FILE=" + fw},
         [](const sim::LedMcuState& s) {
             // A read burst after programming is the verify; at 600 bytes one V shows.
             return InPhase(s, sim::IcpPhase::ReadBurst) && s.programmed && s.address == 600;
         },
         "Programming: PP\nVerifying:   V\nStopped by SIGHUP.\n" + stopped},
        {"lock check", SIGTERM, {"/FILE=" + fw}, [](const sim::LedMcuState& s) { return s.entries == 2; },
         "Program done.\n\n\nEnter ICP mode.\n" + kIds + "Stopped by SIGTERM.\n" + stopped},
        {"erase only", SIGINT, {"/EO"},
         [](const sim::LedMcuState& s) { return InPhase(s, sim::IcpPhase::ReadBurst) && s.address == 9000; },
         "Erasing:     " + Marks('E', 17) + "\nStopped by SIGINT.\n" + stopped},
        {"flash read", SIGTERM, {"/READ", "/FILE=" + dump},
         [](const sim::LedMcuState& s) { return InPhase(s, sim::IcpPhase::ReadBurst) && s.address == 2600; },
         "Reading:   RRRRR\nExit ICP mode.\nRead done.\nStopped by SIGTERM.\nResult: failed, flash unchanged.\n"},
        // The flash read whole: no dump takes the file's place.
        {"flash read, leaving ICP mode", SIGHUP, {"/READ", "/FILE=" + dump},
         [](const sim::LedMcuState& s) { return InPhase(s, sim::IcpPhase::Off) && s.entries == 1; },
         "Reading:   " + Marks('R', 36) + "\nExit ICP mode.\nRead done.\nStopped by SIGHUP.\n"
         "Result: failed, flash unchanged.\n"},
    };
    // The machine is built once. Each case gets its own board holding an old 3000-byte image, a
    // reconnected loopback, and the signal's default action for the case's length.
    MakeRunBoard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        board.reset();  // the old board lets go of the pin operations first
        board = std::make_unique<IcpTestBoard>();
        board->LoadFlash(sim::LedMcuFirmwareImage(1, 2, 3000));
        UseLoopback();
        // The default action is in place before the run, and HandlerOf below checks that the run
        // has put SIG_DFL back while dfl still holds.
        const DefaultAction dfl(c.signal);
        bool raised = false;
        // raised limits the signal to once per case, raised from inside the board's pin operation
        // where an outside signal could arrive.
        board->afterOp = [&] {
            if (!raised && c.at(board->mcu)) {
                raised = true;
                std::raise(c.signal);
            }
        };
        capture->Clear();
        EXPECT_EQ(Run(c.args), 1);
        EXPECT_TRUE(raised);
        EXPECT_TRUE(Out().ends_with(c.ending)) << Out();
        // A stop must be reported only by its "Stopped by" line, never as an error.
        EXPECT_EQ(Out().find("error"), std::string::npos) << "no error line for the stop";
        EXPECT_EQ(Out().find(kFail), std::string::npos);
        EXPECT_FALSE(sim::LedMcuInIcp(board->mcu));
        // RST at 1 means the controller was left out of reset.
        EXPECT_EQ(board->mcu.rst, 1) << "RST released";
        EXPECT_EQ(board->restores, 1u);
        EXPECT_TRUE(board->AllReleased());
        EXPECT_EQ(HandlerOf(c.signal), SIG_DFL);
    }
    // Neither read case leaves a dump: one stops mid-read, the other after the read but before any
    // file is written.
    EXPECT_FALSE(std::filesystem::exists(dump));
}

// Of two stop signals the first is the one the run ends for and names.
TEST_F(TolvaneFlowTest, TheFirstOfTwoStopSignalsIsNamed) {
    MakeRunBoard();
    const std::string fw = WriteImage(sim::LedMcuFirmwareImage(1, 4, 1000));
    // Both signals get their default action, so neither is ignored and both reach the run.
    const DefaultAction term(SIGTERM), hup(SIGHUP);
    bool raised = false;
    board->afterOp = [&] {
        if (!raised && InPhase(board->mcu, sim::IcpPhase::WriteBurst)) {
            raised = true;
            // Both signals are raised within one pin operation, SIGTERM first, and the output must
            // name SIGTERM.
            std::raise(SIGTERM);
            std::raise(SIGHUP);
        }
    };
    EXPECT_EQ(Run({"/FILE=" + fw}), 1);
    EXPECT_TRUE(Out().ends_with("\nStopped by SIGTERM.\nResult: failed, flash changed.\n")) << Out();
}

// A signal the flasher was started with ignored (as nohup starts it) stays
// ignored: the job runs to its end.
TEST_F(TolvaneFlowTest, AnIgnoredSignalDoesNotStopTheJob) {
    MakeRunBoard();
    const std::string fw = WriteImage(sim::LedMcuFirmwareImage(1, 4, 1000));
    // SIGHUP is ignored as nohup leaves it; the run must keep it ignored and go on to its end.
    const DefaultAction ignored(SIGHUP, SIG_IGN);
    bool raised = false;
    board->afterOp = [&] {
        if (!raised && InPhase(board->mcu, sim::IcpPhase::WriteBurst)) {
            raised = true;
            std::raise(SIGHUP);
        }
    };
    EXPECT_EQ(Run({"/FILE=" + fw}), 0);
    EXPECT_TRUE(raised);
    EXPECT_TRUE(Out().ends_with("Flash successful.\n\nCheckSum: " + FormatText("%X", ProgramChecksum) + "\n"));
    // The ignored disposition is still in place after the run.
    EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
}

// True while the record under nv51::IncompleteFlashRecord exists.
bool FlashRecordedIncomplete() { return os::RecordExists(nv51::IncompleteFlashRecord); }

// The record of an incomplete flash is there from before a job first drives
// the pins (a Tolvane killed from then on may leave the controller held in
// reset) until the whole job has passed, the controller's configuration
// included, so a job that ends before (stopped or failing anywhere after its
// erase, also after its verify, or erase only) leaves it for the next update
// to see. A part that locks itself after a verified flash takes it away:
// another flash would lock it again. A job that never erased, its pins given
// back, leaves the record as it found it.
TEST_F(TolvaneFlowTest, TheFlashIsRecordedIncompleteUntilTheWholeJobHasPassed) {
    const std::string fw = WriteImage(sim::LedMcuFirmwareImage(1, 4, 1000));
    // Builds a fault that raises SIGTERM after every pin operation at which `at` holds, not only
    // the first.
    const auto stopWhen = [](std::function<bool(const sim::LedMcuState&)> at) {
        return [at](sim::LedMcuState& s) {
            if (at(s)) std::raise(SIGTERM);
        };
    };
    // After the verify: ICP mode left, the lock check's entry not made yet.
    const auto verified = [](const sim::LedMcuState& s) {
        return s.erases == 1 && s.entries == 1 && InPhase(s, sim::IcpPhase::Off);
    };
    // Each case gives the fault applied after every pin operation, whether the record exists
    // before the run, the exit code, whether the record must exist after, and an optional setup
    // step.
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::function<void(sim::LedMcuState&)> fault;  // after every pin operation
        bool recordedBefore;
        int exitCode;
        bool recordedAfter;
        std::function<void()> prepare = nullptr;  // before the run
    } cases[] = {
        {"passed", {"/FILE=" + fw}, nullptr, false, 0, false},
        {"passed over an earlier job's record", {"/FILE=" + fw}, nullptr, true, 0, false},
        {"erase only", {"/EO"}, nullptr, false, 0, true},
        {"stopped while programming", {"/FILE=" + fw},
         stopWhen([](const sim::LedMcuState& s) { return InPhase(s, sim::IcpPhase::WriteBurst) && s.address == 500; }),
         false, 1, true},
        {"stopped after the verify", {"/FILE=" + fw}, stopWhen(verified), false, 1, true},
        {"stopped in the lock check", {"/FILE=" + fw},
         stopWhen([](const sim::LedMcuState& s) { return s.entries == 2; }), false, 1, true},
        {"a verify failing every pass", {"/FILE=" + fw},
         [](sim::LedMcuState& s) {
             // The verify fails on every pass at byte 0x20, so the job fails after its erase and
             // leaves the record.
             s.faults.verifyFailsAlways = 1;
             s.faults.weakCellAddress = 0x20;
         },
         false, 1, true},
        {"an indicator that does not program", {"/FILE=" + fw},
         [](sim::LedMcuState& s) {
             s.faults.verifyFailsAlways = 1;
             // Same as above, with the failing cell at the dual-BIOS indicator's address.
             s.faults.weakCellAddress = DualBiosIndicatorAddress;
         },
         false, 1, true},
        {"a blank check failing every pass", {"/FILE=" + fw},
         [](sim::LedMcuState& s) { s.faults.blankCheckFailsOnce = 1; }, false, 1, true},
        {"a configuration read-back that differs", {"/FILE=" + fw}, nullptr, false, 1, true,
         [this] {
             SetRegister(CMD_CPU_TYPE, {0x00});  // the writes of 1 do not reach it
             sim::Fault f;
             f.op = sim::Op::MemWrite;
             // This uses the same slot arithmetic as the read-back test: CMD_CPU_TYPE × 32 into
             // the loopback data.
             f.first = LoopbackData + CMD_CPU_TYPE * 32;
             f.last = f.first + 31;
             ASSERT_TRUE(machine->AddFault(f));
         }},
        {"the part locked after a verified flash", {"/FILE=" + fw},
         [](sim::LedMcuState& s) { s.faults.lockAfterRun = 1; }, true, 1, false},
        {"never entered", {"/FILE=" + fw}, [](sim::LedMcuState& s) { s.faults.idUnanswered = 1; }, false, 1, false},
        {"never entered, an earlier record", {"/FILE=" + fw},
         [](sim::LedMcuState& s) { s.faults.idUnanswered = 1; }, true, 1, true},
        {"stopped in the entry", {"/FILE=" + fw},
         stopWhen([](const sim::LedMcuState& s) {
             // The stop comes during the first entry's pattern, before any erase, so the record is
             // absent after just as it was before.
             return s.entries == 0 && s.entry == static_cast<u8>(sim::IcpEntry::Pattern);
         }),
         false, 1, false},
    };
    MakeRunBoard();
    // One SIGTERM default action covers every case.
    const DefaultAction dfl(SIGTERM);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        board.reset();
        board = std::make_unique<IcpTestBoard>();
        board->LoadFlash(sim::LedMcuFirmwareImage(1, 2, 3000));
        UseLoopback();
        // Drops the machine fault a previous case's prepare added; prepare runs after this, so its
        // own fault stays.
        machine->ClearFaults();
        if (c.prepare) c.prepare();
        // The record's starting state must be set; failing to create or remove it ends the case.
        ASSERT_TRUE(c.recordedBefore ? os::CreateRecord(nv51::IncompleteFlashRecord)
                                     : os::RemoveRecord(nv51::IncompleteFlashRecord));
        bool driven = false, recordedWhileDriven = false, erased = false, recordedAtErase = false;
        // The record is sampled at the first pin operation and at the first operation after the
        // part counts an erase, with the case's fault applied between the two samples.
        board->afterOp = [&] {
            if (!driven) {
                driven = true;
                recordedWhileDriven = FlashRecordedIncomplete();
            }
            if (c.fault) c.fault(board->mcu);
            if (!erased && board->mcu.erases > 0) {
                erased = true;
                recordedAtErase = FlashRecordedIncomplete();
            }
        };
        capture->Clear();
        EXPECT_EQ(Run(c.args), c.exitCode) << Out();
        EXPECT_TRUE(driven);
        EXPECT_TRUE(recordedWhileDriven) << "made before the pins are driven";
        // Only cases that reached an erase check that the record existed before it.
        if (erased) {
            EXPECT_TRUE(recordedAtErase) << "made before the erase";
        }
        EXPECT_EQ(FlashRecordedIncomplete(), c.recordedAfter) << Out();
    }
    machine->ClearFaults();
}

// A record that cannot be made (a folder stands in its place) fails the job
// before the pins are driven.
TEST_F(TolvaneFlowTest, NothingIsDrivenWithoutTheRecord) {
    MakeRunBoard();
    board->LoadFlash(sim::LedMcuFirmwareImage(1, 2, 3000));
    const std::vector<u8> before = board->Flash();
    const std::string fw = WriteImage(sim::LedMcuFirmwareImage(1, 4, 1000));
    // A folder at the record's file path makes the record impossible to create.
    const std::string record = os::ObjectPath(nv51::IncompleteFlashRecord, ".record");
    ASSERT_TRUE(std::filesystem::create_directories(record));
    // Both a programming job and erase only must be refused the same way.
    for (const std::string& job : {"/FILE=" + fw, std::string("/EO")}) {
        SCOPED_TRACE(job);
        capture->Clear();
        UseLoopback();
        EXPECT_EQ(Run({job}), 1);
        EXPECT_TRUE(Out().ends_with("\nCannot record the flash as incomplete: Access was refused. " + record +
                                    " is a folder, and only a regular file serves as a record.\n"
                                    "Result: failed, flash unchanged.\n"))
            << Out();
        EXPECT_EQ(board->inits, 0u) << "no pin driven";
        EXPECT_EQ(board->mcu.entries, 0u);
        // The flash must be byte for byte what it was.
        EXPECT_EQ(board->Flash(), before);
    }
}

// What stands under the image's name when it is opened (a FIFO put there
// after the existence check, a folder, a device) is refused at once: the
// open waits for no writer, with the ICP link held.
TEST_F(TolvaneFlowTest, AnImageThatIsNoFileIsRefusedWithoutWaiting) {
    const std::string fifo = sysroot.Path() + "/fifo.bin", folder = sysroot.Path() + "/folder.bin";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    for (const std::string& name : {fifo, folder, std::string("/dev/null")}) {
        SCOPED_TRACE(name);
        capture->Clear();
        // The read runs on another thread, so an open that blocks on the FIFO cannot hang the
        // test; it gets 30 seconds.
        auto read = std::async(std::launch::async, [&] { return ReadImageFile(name); });
        if (read.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // The open waits for a writer: one comes and goes, so the test ends.
            ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << "the open of the image waited";
        }
        EXPECT_FALSE(read.get());
        // A FIFO, a folder and a device are all refused with the same "File not found" line.
        EXPECT_EQ(Out(), "File not found: " + name + "\n");
    }
}

// No IcpTestBoard here, so pin access goes to the machine itself, and argv[0] is the bare program
// name.
class TolvaneRealPinsTest : public FlasherFixture {
protected:
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), "Tolvane");
        std::vector<const char*> argv;
        for (const auto& a : args) argv.push_back(a.c_str());
        ClearStopRequest();  // a new run
        return TolvaneMain(static_cast<int>(argv.size()), argv.data());
    }
};

// An AMD board whose super-I/O the run does not recognise: /EO fails with "ICP interface not
// supported!" after the BIOS version line.
TEST_F(TolvaneRealPinsTest, AnUnknownSuperIoIsNotSupported) {
    BoardSpec amd;
    amd.intel = false;
    amd.name = "Bracken Arca";
    MakeBoard(amd);
    EXPECT_EQ(Run({"/EO"}), 1);
    EXPECT_TRUE(Out().ends_with("BIOS Version = P1.05\nICP interface not supported!\nResult: failed, flash unchanged.\n"));
    std::vector<u32> indexWrites;
    // Collects every value written to port 0x2E, in order; the equality below pins these five
    // writes as all the probe makes before giving up.
    for (const auto& e : machine->Trace())
        if (e.op == sim::Op::PortWrite && e.address == 0x2E) indexWrites.push_back(static_cast<u32>(e.value));
    EXPECT_EQ(indexWrites, (std::vector<u32> {0x87, 0x87, 0x21, 0x20, 0xAA}));
}

}  // namespace
}  // namespace flashertest
