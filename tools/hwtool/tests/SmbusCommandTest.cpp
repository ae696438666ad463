// hwtool smbus: detection and the refusals of the transfer commands, end to
// end on a machine created in a fresh sysroot.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "os/testing/RunCommand.h"
#include "os/testing/ScopedSysroot.h"
#include "sim/Machine.h"
#include "sim/Profile.h"
#include "sim/testing/MachineFixture.h"

namespace {

using os::testing::CommandRun;

// A board with one SMBus-class PCI function (class 0x0C0500) at 00:1f.4; bit 0 of its I/O BAR 4
// value 0xEFA1 marks I/O space and is no part of the address, which is why detect reports base
// 0xEFA0.
const char* kPchBoard = R"(
[board]
name Hwtool SMBus Board
[processor]
groups 1
[pci 00:00.0]
id 0x8086 0x2F10
[pci 00:1f.4]
id 0x8086 0x7A23
class 0x0C0500
word 0x04 0x0001
bar 4 0x0000EFA1 32
)";

// A board with no PCI section at all, so detection finds no SMBus controller.
const char* kBareBoard = R"(
[board]
name Hwtool Bare Board
[processor]
groups 1
)";

// Every test gets its own sysroot; Hwtool merges stdout and stderr into out, so refusal text can
// be compared whole.
class HwtoolSmbusTest : public ::testing::Test {
protected:
    CommandRun Hwtool(const std::string& args) {
        return os::testing::RunCommand(std::string(HWTOOL_PATH) + " " + args, os::testing::Output::StdoutAndStderr);
    }
    os::testing::ScopedSysroot sysroot;
};

TEST_F(HwtoolSmbusTest, DetectNamesTheDefinitionsAndTheBase) {
    // Creates the simulated machine in this test's sysroot, where hwtool then finds it.
    ASSERT_TRUE(sim::testing::MakeMachine(kPchBoard, "hwtool"));
    CommandRun run = Hwtool("smbus detect");
    // Detection on a board with a controller exits 0 and prints only these lines.
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "SMBus controller: Intel Alder Lake\nDIMM controller: Haswell - E\nbase: 0xEFA0\n");
}

// Each shipped board with a register-file slave at 0xB0 on its SMBus.
TEST_F(HwtoolSmbusTest, ShippedBoardsDetectTheirHostAndCarryTransfers) {
    // Each case pairs a shipped profile with its whole detect output; one of them reports a second
    // base as well.
    struct Case {
        const char* profile;
        const char* detect;
    } cases[] = {
        {"bracken-velo", "SMBus controller: Intel Cannon Lake\nDIMM controller: none\nbase: 0xEFA0\n"},
        {"bracken-tarn", "SMBus controller: Intel ICH7/ICH8/ICH9/ICH10\nDIMM controller: Haswell - E\nbase: 0x0C00\n"},
        {"bracken-arca", "SMBus controller: AMD Promontory\nDIMM controller: none\nbase: 0x0B00\nbase 2: 0x0B20\n"},
        {"quillon-b5", "SMBus controller: Intel Alder Lake\nDIMM controller: none\nbase: 0xEFA0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        sim::Profile profile, slave;
        std::string error;
        ASSERT_TRUE(sim::Profile::Load(c.profile, profile, error)) << error;
        // A one-device profile is parsed only for its device, which is appended so every shipped
        // board carries the same responder at address 0xB0.
        ASSERT_TRUE(sim::Profile::Parse("[smbus-register-file]\naddress 0xB0\n", "slave", slave, error)) << error;
        profile.devices.push_back(slave.devices.at(0));
        // The machine is built from the edited profile, not from the profile name, so the added
        // slave exists.
        ASSERT_TRUE(sim::Machine::Create(profile, &error)) << error;

        CommandRun run = Hwtool("smbus detect");
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(run.out, c.detect);
        // A block write to command 0x30 with bytes 1, 0x22 and 255; decimal and hex both parse,
        // and success prints nothing.
        run = Hwtool("smbus write 0xB0 0x30 1 0x22 255");
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(run.out, "");
        // COUNT only goes to the host's count register: the device's own
        // count decides how many bytes come back.
        for (const char* count : {"3", "0", "32"}) {
            // Counts 0 and 32 are accepted here; 33 is a usage error in BadArgumentsSayWhy.
            run = Hwtool(std::string("smbus read 0xB0 0x30 ") + count);
            EXPECT_EQ(run.status, 0) << count << ": " << run.out;
            EXPECT_EQ(run.out, "0x01 0x22 0xff\n") << count;
        }
        run = Hwtool("smbus read 0xC0 0x30 3");  // nobody answers there
        // An address nobody acknowledges gives exit status 1 and a one-line reason.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "hwtool: the SMBus read failed\n");
    }
}

// Detect still exits 0 when it finds nothing; only the transfers are refused.
TEST_F(HwtoolSmbusTest, WithoutAControllerTransfersAreRefused) {
    ASSERT_TRUE(sim::testing::MakeMachine(kBareBoard, "hwtool"));
    CommandRun run = Hwtool("smbus detect");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "SMBus controller: none\nDIMM controller: none\n");
    // A read and a write are both refused, each with status 1 and the same message.
    for (const char* args : {"smbus read 0xD4 0 2", "smbus write 0xD4 0x30 1 2"}) {
        run = Hwtool(args);
        EXPECT_EQ(run.status, 1) << args;
        EXPECT_EQ(run.out, "hwtool: no SMBus controller was detected on this machine\n") << args;
    }
}

// A base that the built-in definitions refuse: detect says so and why, and
// fails, since no transfer can start; a transfer says why it cannot start.
// Software can set the base to 0 (through the PCI command); 0xFFF0 is put
// into the register past its write mask, as a register that is unset reads.
TEST_F(HwtoolSmbusTest, ARefusedBaseIsSaidWithWhy) {
    // Each case names the base as detect prints it, the reason text, and how that base is put in
    // place on a freshly created machine.
    struct Case {
        const char* base;
        const char* why;
        std::function<void(sim::Machine&)> set;
    } cases[] = {
        {"0x0000", "no controller decodes an I/O base of 0",
         [&](sim::Machine&) {
             // Offset 0x20 of the PCI header is BAR 4; writing 0x0001 keeps the I/O flag and
             // leaves the base 0.
             CommandRun run = Hwtool("pci write 0 0x1f 4 0x20 0x0001 32");
             EXPECT_EQ(run.status, 0) << run.out;
         }},
        {"0xFFF0", "an I/O base from 0xFFF0 up is what an absent or unset base register reads as",
         [](sim::Machine& machine) { EXPECT_TRUE(machine.PokePci(0, 0x1f, 4, 0x20, 4, 0xFFF1)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        sim::Profile profile;
        std::string error;
        ASSERT_TRUE(sim::Profile::Load("bracken-velo", profile, error)) << error;
        // The machine object stays alive for the rest of the iteration, so the second case's poke
        // has a machine to act on.
        auto machine = sim::Machine::Create(profile, &error);
        ASSERT_TRUE(machine) << error;
        c.set(*machine);

        CommandRun run = Hwtool("smbus detect");
        // A refused base makes detect itself fail, yet it still prints what it found, so the text
        // is searched for rather than compared whole.
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.out.find(std::string("SMBus controller: Intel Cannon Lake\nDIMM controller: none\nbase: ") +
                               c.base + " (refused: " + c.why + ")\n"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("hwtool: no SMBus transfer can start: the base found is refused\n"), std::string::npos)
            << run.out;
        // transfer[0] is 'r' for the read and 'w' for the write, which picks the word in the
        // expected message.
        for (const char* transfer : {"read 0xD4 0 2", "write 0xD4 0x30 1"}) {
            run = Hwtool(std::string("smbus ") + transfer);
            EXPECT_EQ(run.status, 1) << transfer;
            EXPECT_EQ(run.out, std::string("hwtool: the SMBus ") + (transfer[0] == 'r' ? "read" : "write") +
                                   " failed: no transfer can start, since base " + c.base + " is refused (" + c.why +
                                   ")\n")
                << transfer;
        }
    }
}

// With --debug the library's debug console tells why an SMBUS.INI beside
// the program was ignored (here a link) and the built-in definitions used;
// without it the run says nothing of it.
TEST_F(HwtoolSmbusTest, DebugTellsWhyAnIniFileWasIgnored) {
    ASSERT_TRUE(sim::testing::MakeMachine(kPchBoard, "hwtool"));
    // bin holds the program and SMBUS.INI side by side inside the sysroot.
    const std::string bin = sysroot.Path() + "/bin", ini = bin + "/SMBUS.INI";
    std::filesystem::create_directories(bin);
    std::filesystem::create_hard_link(HWTOOL_PATH, bin + "/hwtool");  // SMBUS.INI is looked for beside the program
    // The INI file's content lives outside bin; only a symbolic link to it sits beside the
    // program.
    std::ofstream(sysroot.Path() + "/mine.ini") << "[SMBUS1]\nName=Mine\n";
    std::filesystem::create_symlink(sysroot.Path() + "/mine.ini", ini);
    // Runs the linked program, not HWTOOL_PATH, so the INI looked for is the one in bin.
    const auto run = [&](const std::string& args) {
        return os::testing::RunCommand(bin + "/hwtool " + args, os::testing::Output::StdoutAndStderr);
    };
    const std::string detected = "SMBus controller: Intel Alder Lake\nDIMM controller: Haswell - E\nbase: 0xEFA0\n";
    // Without --debug the ignored INI leaves no trace: the output is exactly the detection lines.
    CommandRun plain = run("smbus detect");
    EXPECT_EQ(plain.status, 0) << plain.out;
    EXPECT_EQ(plain.out, detected);
    CommandRun debug = run("--debug smbus detect");
    EXPECT_EQ(debug.status, 0) << debug.out;
    // The debug console names the ignored file and gives its reason in brackets.
    EXPECT_NE(debug.out.find("Ignore IniFile ... [" + ini + ": a symbolic link, not a regular file]\n"), std::string::npos)
        << debug.out;
    // It also reports that the built-in definitions were read instead.
    EXPECT_NE(debug.out.find("Read TSMBusCfg ... [TSMBusCfg]\n"), std::string::npos) << debug.out;
    EXPECT_NE(debug.out.find(detected), std::string::npos) << debug.out;
    // --help must list the --debug option.
    EXPECT_NE(run("--help").out.find("--debug"), std::string::npos);
}

TEST_F(HwtoolSmbusTest, BadArgumentsSayWhy) {
    ASSERT_TRUE(sim::testing::MakeMachine(kBareBoard, "hwtool"));
    // Builds a write with 33 data bytes, one more than a block holds.
    std::string tooMany = "smbus write 0xD4 0";
    for (int i = 0; i < 33; ++i) tooMany += " 1";
    // Each case is one value just past its range: an address above a byte, command 256, count 33,
    // byte 0x100 and 33 block bytes.
    struct Case {
        std::string args;
        const char* text;
    } cases[] = {
        {"smbus read 0x1D4 0 2", "bad device address '0x1D4'"},
        {"smbus read 0xD4 256 2", "bad command '256'"},
        {"smbus read 0xD4 0 33", "bad count '33'"},
        {"smbus write 0xD4 0 0x100", "bad byte '0x100'"},
        {tooMany, "at most 32 bytes go in one block"},
    };
    for (const Case& c : cases) {
        CommandRun run = Hwtool(c.args);
        EXPECT_EQ(run.status, 1) << c.args;
        // The reason is searched for within the output rather than compared whole.
        EXPECT_NE(run.out.find(c.text), std::string::npos) << c.args << ": " << run.out;
    }
}

// A block write carries at least one byte: without one it is a usage error,
// and nothing reaches the bus.
TEST_F(HwtoolSmbusTest, AWriteWithoutDataIsRefusedAndSendsNothing) {
    // The trace is cleared after the machine is built, so any entry afterwards comes from the
    // hwtool run.
    auto machine = sim::testing::MakeMachine(kPchBoard, "hwtool");
    ASSERT_TRUE(machine);
    machine->ClearTrace();
    CommandRun run = Hwtool("smbus write 0x50 0x00");
    // Any non-zero status is accepted for this usage error.
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.out.find("BYTE is required"), std::string::npos) << run.out;
    EXPECT_TRUE(machine->Trace().empty()) << "the machine was not touched";
}

// Transfers that fail because their semaphore cannot be made say what stands
// in the way of its lock file.
TEST_F(HwtoolSmbusTest, ASemaphoreThatCannotBeMadeIsSaid) {
    namespace fs = std::filesystem;
    ASSERT_TRUE(sim::testing::MakeMachine(kPchBoard, "hwtool"));
    const std::string objects = sysroot.Path() + "/objects";
    // The semaphore's name, its backslash written as %5C, is the lock file's name under objects.
    const std::string lock = objects + "/Global%5CNORVIK_SMBUS_CONTROLLER";
    // Each case plants something in the way of the lock file and gives the explanation that must
    // end the message.
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::string said;
    } cases[] = {
        {"a folder at the lock file", [&] { fs::create_directories(lock); },
         lock + " is a folder, and only a regular file serves as a lock file."},
        {"the objects folder a link",
         [&] {
             // The first case's folder is still there, so objects is removed before a link to
             // another folder takes its place.
             fs::remove_all(objects);
             fs::create_directory(sysroot.Path() + "/elsewhere");
             fs::create_directory_symlink(sysroot.Path() + "/elsewhere", objects);
         },
         objects + " is a symbolic link, and nothing below the sysroot is opened through a link."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The plant is made before both transfers, which must each fail with status 1 and the same
        // explanation.
        c.plant();
        for (const char* transfer : {"read 0xD4 0 2", "write 0xD4 0x30 1"}) {
            CommandRun run = Hwtool(std::string("smbus ") + transfer);
            EXPECT_EQ(run.status, 1) << transfer;
            // The fixed refusal text comes before the case's explanation in both messages.
            EXPECT_EQ(run.out, std::string("hwtool: the SMBus ") + (transfer[0] == 'r' ? "read" : "write") +
                                   " failed: its semaphore Global\\NORVIK_SMBUS_CONTROLLER could not be created: "
                                   "Access was refused. " +
                                   c.said + "\n")
                << transfer;
        }
    }
}

}  // namespace
