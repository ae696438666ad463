// hwtool end to end: the program on a machine created in a fresh sysroot.
#include <gtest/gtest.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "os/testing/RunCommand.h"
#include "os/testing/ScopedSysroot.h"
#include "sim/Machine.h"
#include "sim/testing/MachineFixture.h"

namespace {

// Tests below depend on these entries: port 0x80 holds 0x12, five bytes are set at 0x100, and the
// page at 0x10000 fails. There is also a PCI function at bus 0, device 31, function 3, MSR 0x10
// starting at 0x1000 and stepping 0x100, and a processor count the MSR cases expect to be 4.
const char* kBoard = R"(
[board]
name Hwtool Board
[processor]
groups 2 2
[memory]
ram 0x0 0x10000
fail 0x10000 0x1000
bytes 0x100 48 65 6C 6C 6F
[pci 00:1f.3]
id 0x10B9 0x1573
class 0x0C0500
[msr]
msr 0x10 0x1000 step 0x100
[ports]
byte 0x80 0x12
)";

using os::testing::CommandRun;

class HwtoolTest : public ::testing::Test {
protected:
    // sysroot is a member, so it is built before SetUp runs, and the machine is made in that fresh
    // sysroot.
    void SetUp() override { ASSERT_TRUE(sim::testing::MakeMachine(kBoard, "hwtool")); }

    // Runs hwtool with `args`; standard output and error together.
    CommandRun Hwtool(const std::string& args) {
        // Standard error is merged into run.out, so failure texts and normal output are checked in
        // one string.
        return os::testing::RunCommand(std::string(HWTOOL_PATH) + " " + args, os::testing::Output::StdoutAndStderr);
    }

    os::testing::ScopedSysroot sysroot;
};

// The cases share one machine and run in order. The write of 0x5a must precede "port read 128 8"
// (128 is 0x80), which expects 0x5A.
TEST_F(HwtoolTest, ReadsAndWritesThroughTheDriver) {
    struct Case {
        const char* args;
        const char* out;
    } cases[] = {
        {"port read 0x80", "0x12\n"},
        {"port write 0x80 0x5a", ""},
        {"port read 128 8", "0x5A\n"},
        {"pci read 0 31 3 0 32", "0x157310B9\n"},
        {"pci read 0 0x1f 3 2 16", "0x1573\n"},
        {"pci write 0 31 3 0x40 0x12345678 32", ""},
        {"pci read 0 5 0 0 32", "0xFFFFFFFF\n"},
        {"mem write 0x200 0xBEEF 16", ""},
        {"msr read 0x10", "0x0000000000001000\n"},
        {"msr read 0x10 4", "0x0000000000001300\n"},
    };
    for (const auto& c : cases) {
        CommandRun run = Hwtool(c.args);
        EXPECT_EQ(run.status, 0) << c.args << ": " << run.out;
        EXPECT_EQ(run.out, c.out) << c.args;
    }
    CommandRun dump = Hwtool("mem read 0x100 5");
    EXPECT_EQ(dump.status, 0);
    // The dump shows offset 0 followed by the hex bytes, and a text column that the next check
    // searches.
    EXPECT_NE(dump.out.find("0 48 65 6C 6C 6F"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("Hello"), std::string::npos);
    dump = Hwtool("mem read 0x200 2");
    // The earlier 16-bit write of 0xBEEF at 0x200 is stored low byte first, so the dump shows EF
    // BE.
    EXPECT_NE(dump.out.find("EF BE"), std::string::npos) << dump.out;
}

TEST_F(HwtoolTest, FailuresSayWhyAndExitNonZero) {
    struct Case {
        const char* args;
        const char* text;
    } cases[] = {
        {"mem read 0x10000 16", "memory read failed: The device does not work."},
        {"mem write 0x10000 1", "memory write failed"},
        {"port read 0x10000", "bad port '0x10000'"},
        {"port read 0xZZ", "bad port"},
        {"port read 0x80 12", "bad width '12'"},
        {"pci read 0 32 0 0", "bad device"},
        {"pci write 0 0 0 0x100 1", "need PCI Express"},
        {"msr read 0x99", "MSR read failed"},
        {"msr read 0x10 5", "there is no processor 5 (the machine has 4)"},
        {"msr read 0x10 0", "there is no processor 0"},
        {"mem read 0 0", "the length is 0"},
        // An empty value is no value: never "all" or "the default".
        {"msr read 0x10 ''", "CPU: an empty value is not allowed"},
        {"port read 0x80 ''", "WIDTH: an empty value is not allowed"},
        {"script ''", "TEXT: an empty value is not allowed"},
        {"script --file ''", "--file: an empty value is not allowed"},
    };
    for (const auto& c : cases) {
        CommandRun run = Hwtool(c.args);
        EXPECT_NE(run.status, 0) << c.args;
        EXPECT_NE(run.out.find(c.text), std::string::npos) << c.args << ": " << run.out;
    }
    // A missing command at the top or second level exits non-zero because each level requires one
    // subcommand.
    EXPECT_NE(Hwtool("").status, 0);
    EXPECT_NE(Hwtool("port").status, 0);
}

// A word that names no command where one is required is named, with the
// commands of that level; with no word at all the commands are listed too.
// Help and the arguments of real commands are taken as before.
TEST_F(HwtoolTest, UnknownCommandIsNamedWithTheCommandsThere) {
    // This order follows the order in which main registers the command families.
    const std::string top = "the commands are: port, pci, mem, msr, tables, script, smbus\n";
    struct Case {
        const char* args;
        std::string said;
    } cases[] = {
        {"frob", "hwtool: unknown command \"frob\"; " + top},
        {"--debug frob 1", "hwtool: unknown command \"frob\"; " + top},
        {"", "hwtool: a command is required; " + top},
        {"smbus reed 0xD4 0 2", "hwtool smbus: unknown command \"reed\"; the commands are: detect, read, write\n"},
        {"smbus --bogus reed", "hwtool smbus: unknown command \"reed\"; the commands are: detect, read, write\n"},
        {"port smbus", "hwtool port: unknown command \"smbus\"; the commands are: read, write\n"},
        {"pci", "hwtool pci: a command is required; the commands are: read, write\n"},
    };
    for (const Case& c : cases) {
        CommandRun run = Hwtool(c.args);
        EXPECT_NE(run.status, 0) << c.args;
        EXPECT_EQ(run.out, c.said + "Run with --help for more information.\n") << c.args;
    }
    CommandRun help = Hwtool("smbus --help");
    EXPECT_EQ(help.status, 0) << help.out;
    EXPECT_NE(help.out.find("Subcommands:\n  detect"), std::string::npos) << help.out;
    // A positional beyond WIDTH is refused and named. The next line checks that the same command
    // without it still works.
    CommandRun extra = Hwtool("port read 0x80 8 9");
    EXPECT_NE(extra.status, 0);
    EXPECT_NE(extra.out.find("not expected: 9"), std::string::npos) << extra.out;
    EXPECT_EQ(Hwtool("port read 0x80 8").out, "0x12\n");
}

TEST_F(HwtoolTest, DamagedMachineFailsAndPointsToBoardsim) {
    // Cutting the machine's state file to 100 bytes damages it. Each command family here,
    // including tables and script, must then exit 1 with the driver message.
    ASSERT_EQ(::truncate(sim::Machine::StatePath().c_str(), 100), 0);
    for (const char* args : {"port read 0x80", "tables", "script 'ADD 1 1'"}) {
        CommandRun run = Hwtool(args);
        EXPECT_EQ(run.status, 1) << args;
        EXPECT_NE(run.out.find("hwtool: the I/O driver could not be loaded (`boardsim show`"), std::string::npos)
            << args << ": " << run.out;
    }
}

TEST_F(HwtoolTest, ScriptPrintsValueMessageAndOutput) {
    struct Case {
        std::string args;
        int status;
        std::string out;
    } cases[] = {
        {"script 'ADD 0x100 0x2C'", 0,
         "value: 0x0000012C\nmessage: Add (0x100, 0x2C) = 0x0000012C\noutput:\n"},
        {"script 'Local0=i(0x80); DIV 1 0'", 1, "value: 0x00000012\nmessage: Command fail!\noutput:\n"},
        {"script ' '", 0, "value: none\nmessage: \noutput:\n"},
    };
    for (const auto& c : cases) {
        CommandRun run = Hwtool(c.args);
        EXPECT_EQ(run.status, c.status) << c.args << ": " << run.out;
        EXPECT_EQ(run.out, c.out) << c.args;
    }
    // DMEM's dump goes to the interpreter's output lines, printed after "output:".
    CommandRun dump = Hwtool("script 'DMEM 0x100 5'");
    EXPECT_EQ(dump.status, 0) << dump.out;
    EXPECT_NE(dump.out.find("value: none\n"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("output:\n"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("48 65 6C 6C 6F"), std::string::npos) << dump.out;
    EXPECT_NE(Hwtool("script --file /nonexistent/script.txt").status, 0);
}

// A script file is read only when it is a regular file of at most 1 MB.
TEST_F(HwtoolTest, ScriptFileThatIsNoScriptIsRefusedAtOnce) {
    const std::string fifo = sysroot.Path() + "/script.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CommandRun run = Hwtool("script --file " + fifo);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("cannot read the script file"), std::string::npos) << run.out;

    const std::string large = sysroot.Path() + "/large.txt";
    // One byte over 1 << 20 is the smallest file that hits the size limit.
    std::ofstream(large) << std::string((1u << 20) + 1, ';');
    run = Hwtool("script --file " + large);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("larger than the 1 MB a script may have"), std::string::npos) << run.out;
}

// A lock word left set in the machine file (a copy made while a process held
// the lock, put back) names a process that is gone: the lock is taken over.
TEST_F(HwtoolTest, LockLeftByAProcessThatIsGoneIsTakenOver) {
    {
        // The block closes the machine before hwtool runs, so the left-over lock word is the only
        // holder it meets.
        auto m = sim::Machine::Open();
        ASSERT_TRUE(m);
        sim::testing::LeaveLockToAProcessThatIsGone(*m);
    }
    CommandRun run = Hwtool("port read 0x80");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "0x12\n");
}

TEST_F(HwtoolTest, SysrootOpenToOthersIsRefused) {
    // 0757 makes the sysroot writable by others. The mode is put back right after the run, before
    // any check, so the fixture can clean up whatever the expectations find.
    ASSERT_EQ(::chmod(sysroot.Path().c_str(), 0757), 0);
    CommandRun run = Hwtool("port read 0x80");
    ::chmod(sysroot.Path().c_str(), 0700);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("may be written by others (mode 0757)"), std::string::npos) << run.out;
}

}  // namespace
