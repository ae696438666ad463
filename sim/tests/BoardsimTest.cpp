// The staged boardsim program, run in a private sysroot.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "os/testing/RunCommand.h"
#include "os/testing/ScopedSysroot.h"
#include "sim/Device.h"
#include "sim/Machine.h"
#include "sim/Smbus.h"
#include "sim/testing/MachineFixture.h"

namespace {

using os::testing::CommandRun;

// Single-quotes the staged path and leaves the args for the shell. With empty args, only the
// program itself is run.
CommandRun Boardsim(const std::string& args) {
    return os::testing::RunCommand(std::string("'") + BOARDSIM_PATH + "' " + args, os::testing::Output::StdoutAndStderr);
}

// Parses the output without throwing. Output that isn't JSON comes back as a discarded value,
// which callers test with is_discarded.
nlohmann::json Json(const std::string& args) {
    CommandRun r = Boardsim(args);
    EXPECT_EQ(r.status, 0) << r.out;
    return nlohmann::json::parse(r.out, nullptr, false);
}

// Each test gets a fresh sysroot of its own for as long as it runs.
class BoardsimTest : public ::testing::Test {
protected:
    os::testing::ScopedSysroot sysroot_;
};

TEST_F(BoardsimTest, CreateDefaultAndShowAsJson) {
    CommandRun r = Boardsim("create");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Bracken Velo"), std::string::npos);
    auto j = Json("show --json");
    ASSERT_FALSE(j.is_discarded());
    EXPECT_EQ(j["profile"], "bracken-velo");
    EXPECT_EQ(j["board"]["subsystemVendor"], 0xC0DE);
    EXPECT_EQ(j["processor"]["vendor"], "intel");
    bool smbus = false;
    // Finds the function at 00:1f.4 and checks that its class is 0x0C0500 and its subsystem vendor
    // is the board's 0xC0DE. If the function is missing, smbus stays false.
    for (const auto& f : j["pci"])
        if (f["address"] == "00:1f.4") smbus = f["class"] == 0x0C0500 && f["subsystemVendor"] == 0xC0DE;
    EXPECT_TRUE(smbus);
    EXPECT_EQ(j["traceEntries"], 0);  // showing makes no requests

    r = Boardsim("show");
    EXPECT_EQ(r.status, 0);
    // The text form lists a function by its address, followed by vendor:device in hex.
    EXPECT_NE(r.out.find("00:1f.4  8086:A3E2"), std::string::npos) << r.out;
}

TEST_F(BoardsimTest, CreateFromAnotherProfileAndListProfiles) {
    ASSERT_EQ(Boardsim("create --profile bracken-arca").status, 0);
    EXPECT_EQ(Json("show --json")["processor"]["vendor"], "amd");
    CommandRun r = Boardsim("profiles");
    EXPECT_EQ(r.status, 0);
    // profiles marks the profile that create takes when none is given.
    EXPECT_NE(r.out.find("bracken-velo (default)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("quillon-b5"), std::string::npos);
}

TEST_F(BoardsimTest, FailuresSayWhyAndExitNonZero) {
    struct Case {
        const char* args;
        const char* message;
    } cases[] = {
        {"show", "no simulated machine"},
        {"create --profile no-such-board", "no profile named"},
        {"create --profile /nonexistent/x.profile", "cannot read profile"},
    };
    // Before any create there is no machine to show. The other two cases fail while loading the
    // profile, one by name and one by path.
    for (const auto& c : cases) {
        CommandRun r = Boardsim(c.args);
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << ": " << r.out;
    }
    ASSERT_EQ(Boardsim("create").status, 0);
    // Each of these is refused with a message starting 'boardsim: ': config offset 0x1000, a
    // malformed PCI address, a write to mem 0xFEC00000, CPU 99, port value 0x100, an unknown set
    // target, an unknown fault, the reversed range 5-1, a count of 0 and width 3.
    const char* bad[] = {"set pci 00:1f.4 0x1000 1", "set pci zz 0 1", "set mem 0xFEC00000 1",
                         "set msr 0x10 1 --cpu 99", "set port 0x80 0x100", "set frobnicate 1",
                         "fault add nonsense", "fault add mem-read --range 5-1", "fault add port-read --count 0",
                         "set pci 00:1f.4 010 1 --width 3"};
    for (const char* args : bad) {
        CommandRun r = Boardsim(args);
        EXPECT_NE(r.status, 0) << args;
        EXPECT_NE(r.out.find("boardsim: "), std::string::npos) << args << ": " << r.out;
    }
    // A BIOS record of 63 good bytes and one bad one, the bad one quoted as typed.
    auto biosInfoWith = [](const std::string& last) {
        std::string args = "set bios-info";
        for (int i = 0; i < 63; ++i) args += " 00";
        return args + " " + last;
    };
    // Options given to a fault kind that doesn't take them, and a misspelt action, are named in
    // the message.
    const Case worded[] = {
        {"fault add mem-read --pci 00:1f.4", "--pci goes with pci-read and pci-write only"},
        {"fault add port-read --pci 00:1f.4", "--pci goes with pci-read and pci-write only"},
        {"fault add port-read --device smbus --code nak", "--device and --code go with device faults only"},
        {"fault ad port-read", "unknown fault action 'ad' (add, clear or list)"},
    };
    for (const auto& c : worded) {
        CommandRun r = Boardsim(c.args);
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << ": " << r.out;
    }
    // A byte must be exactly two hex digits. A non-hex pair, a 0x prefix, three digits and a sign
    // are each refused and quoted back.
    for (const char* last : {"zz", "0x1", "100", "-1"}) {
        CommandRun r = Boardsim(biosInfoWith(last));
        EXPECT_NE(r.status, 0) << last;
        EXPECT_NE(r.out.find("bad byte '" + std::string(last) + "' (two hex digits)"), std::string::npos) << r.out;
    }
    // The hex digits may be in either case, so fF is taken.
    EXPECT_EQ(Boardsim(biosInfoWith("fF")).status, 0);
    // Every fault add above was refused, so the list is empty.
    EXPECT_EQ(Json("fault list --json").size(), 0u);  // nothing refused was stored
}

// A word that names no command is named, with the commands there; with no
// word at all they are listed too. Help is as before.
TEST_F(BoardsimTest, UnknownCommandIsNamedWithTheCommands) {
    // This exact text is printed for both an unknown and a missing command, with the pointer to
    // help on the next line.
    const std::string commands = "the commands are: create, show, set, fault, trace, profiles, dump-smbios\n";
    struct Case {
        const char* args;
        std::string said;
    } cases[] = {
        {"shwo", "boardsim: unknown command \"shwo\"; " + commands},
        {"shwo --json", "boardsim: unknown command \"shwo\"; " + commands},
        {"", "boardsim: a command is required; " + commands},
    };
    for (const Case& c : cases) {
        // With an empty args string only the program's path runs, so no command word reaches it.
        CommandRun r = Boardsim(c.args);
        EXPECT_NE(r.status, 0) << c.args;
        // The whole output is compared, so any extra line would fail the check.
        EXPECT_EQ(r.out, c.said + "Run with --help for more information.\n") << c.args;
    }
    CommandRun help = Boardsim("--help");
    EXPECT_EQ(help.status, 0) << help.out;
    // --help exits 0 and lists create first under Subcommands.
    EXPECT_NE(help.out.find("Subcommands:\n  create"), std::string::npos) << help.out;
}

// An empty value never stands for "all" or "the default".
TEST_F(BoardsimTest, EmptyValuesAreRefused) {
    ASSERT_EQ(Boardsim("create").status, 0);
    struct Case {
        const char* args;
        const char* option;
    } cases[] = {
        {"fault add mem-read --at ''", "--at"},       {"fault add mem-read --range ''", "--range"},
        {"fault add pci-read --pci ''", "--pci"},     {"create --profile ''", "--profile"},
        {"trace --last ''", "--last"},                {"set cpuid 7 1 2 3 4 --sub ''", "--sub"},
        {"dump-smbios ''", "FILE"},
    };
    // Each empty value is named by its option, or by FILE for the dump's positional argument.
    for (const auto& c : cases) {
        CommandRun r = Boardsim(c.args);
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_NE(r.out.find(std::string(c.option) + ": an empty value is not allowed"), std::string::npos)
            << c.args << ": " << r.out;
    }
    // None of the refused commands stored a fault, and the refused create --profile '' left the
    // default machine in place.
    EXPECT_EQ(Json("fault list --json").size(), 0u);
    EXPECT_EQ(Json("show --json")["profile"], "bracken-velo");
}

// Eight creates at once take turns: each succeeds, none deletes another's tables.
TEST_F(BoardsimTest, CreatesAtOnceAllSucceed) {
    // The shell starts eight creates in the background, waits on each pid, and prints how many
    // exited non-zero.
    CommandRun r = os::testing::RunCommand(
        "for i in 1 2 3 4 5 6 7 8; do '" + std::string(BOARDSIM_PATH) +
            "' create --profile quillon-b5 >/dev/null 2>&1 & pids=\"$pids $!\"; done; "
            "failed=0; for p in $pids; do wait $p || failed=$((failed+1)); done; echo $failed",
        os::testing::Output::StdoutAndStderr);
    EXPECT_EQ(r.out, "0\n");
    // The machine left at the end must still open and read back as the profile they all created.
    EXPECT_EQ(Json("show --json")["profile"], "quillon-b5");
}

// A lock word left set in the machine file (copied while a process held the
// lock, then put back) names a process that is gone: show takes it over.
TEST_F(BoardsimTest, ShowTakesOverALockLeftByAProcessThatIsGone) {
    ASSERT_EQ(Boardsim("create").status, 0);
    {
        // m lives in a scope of its own, so it is released before show runs.
        auto m = sim::Machine::Open();
        ASSERT_TRUE(m);
        sim::testing::LeaveLockToAProcessThatIsGone(*m);
    }
    EXPECT_EQ(Json("show --json")["lockRecoveries"], 1);
}

// The dump is written through a temporary file made exclusively: a link
// planted where a temporary file might go is never written through.
TEST_F(BoardsimTest, DumpNeverWritesThroughAPlantedLink) {
    ASSERT_EQ(Boardsim("create").status, 0);
    const std::string victim = sysroot_.Path() + "-victim";
    std::ofstream(victim) << "precious";
    const std::string dump = sysroot_.Path() + "-dump.bin";
    // The link sits at the dump path plus .tmp and points at the victim file, which lies outside
    // the sysroot.
    ASSERT_EQ(::symlink(victim.c_str(), (dump + ".tmp").c_str()), 0);
    CommandRun r = Boardsim("dump-smbios '" + dump + "'");
    EXPECT_EQ(r.status, 0) << r.out;
    std::ifstream in(victim);
    // The victim must still read precious, and the dump must exist with more than 0x20 bytes, so
    // it was written somewhere other than through the link.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
    struct stat st {};
    ASSERT_EQ(::stat(dump.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 0x20);
    ::unlink((dump + ".tmp").c_str());
    ::unlink(dump.c_str());
    ::unlink(victim.c_str());
}

TEST_F(BoardsimTest, ShowNamesADamagedRegistryStore) {
    ASSERT_EQ(Boardsim("create").status, 0);
    std::ofstream(sysroot_.Path() + "/registry.txt") << "key =HKEY_LOCAL_MACHINE\\Software\nbroken\n";
    CommandRun r = Boardsim("show");
    // A damaged registry store is reported by show, and the exit status still stays 0.
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Registry   damaged: " + sysroot_.Path() + "/registry.txt line 2"), std::string::npos)
        << r.out;
}

TEST_F(BoardsimTest, SysrootOfOthersIsRefused) {
    ASSERT_EQ(Boardsim("create").status, 0);
    ASSERT_EQ(::chmod(sysroot_.Path().c_str(), 0777), 0);
    // Runs while the sysroot is mode 0777. The mode goes back to 0700 right after, before any
    // check can stop the test.
    CommandRun r = Boardsim("show");
    ::chmod(sysroot_.Path().c_str(), 0700);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("boardsim: the sysroot " + sysroot_.Path() + " may be written by others (mode 0777)"),
              std::string::npos)
        << r.out;
}

TEST_F(BoardsimTest, SetChangesTheMachineOtherProcessesSee) {
    ASSERT_EQ(Boardsim("create").status, 0);
    // Each set changes the machine, and a Machine opened in this test process then reads the
    // change back.
    ASSERT_EQ(Boardsim("set pci 00:1f.4 0x2C 0xB00C --width 2").status, 0);
    ASSERT_EQ(Boardsim("set mem 0x1000 0x11223344 --width 4").status, 0);
    ASSERT_EQ(Boardsim("set msr 0x10 42 --cpu 3").status, 0);
    ASSERT_EQ(Boardsim("set port 0x80 0x5A").status, 0);
    ASSERT_EQ(Boardsim("set cpuid 7 1 2 3 4 --sub 0").status, 0);
    ASSERT_EQ(Boardsim("set top-of-memory 0x10000000").status, 0);
    ASSERT_EQ(Boardsim("set bios-info none").status, 0);

    auto m = sim::Machine::Open();
    ASSERT_TRUE(m);
    u32 v = 0;
    // The arguments are bus, device, function, offset and width, so this reads the 2-byte word at
    // 0x2C.
    ASSERT_TRUE(m->PciRead(0, 0x1F, 4, 0x2C, 2, v));
    EXPECT_EQ(v, 0xB00Cu);
    ASSERT_TRUE(m->MemRead(0x1000, &v, 4, 4));
    EXPECT_EQ(v, 0x11223344u);
    u64 msr = 0;
    ASSERT_TRUE(m->MsrRead(3, 0x10, msr));
    EXPECT_EQ(msr, 42u);
    // The MSR set with --cpu 3 leaves CPU 2's copy unchanged.
    ASSERT_TRUE(m->MsrRead(2, 0x10, msr));
    EXPECT_NE(msr, 42u);
    ASSERT_TRUE(m->PortRead(0x80, 1, v));
    EXPECT_EQ(v, 0x5Au);
    sim::CpuidRegs r;
    ASSERT_TRUE(m->Cpuid(7, 0, r));
    // set cpuid takes eax, ebx, ecx and edx in that order, so edx holds 4.
    EXPECT_EQ(r.edx, 4u);
    ASSERT_TRUE(m->TopOfMemoryBelow4G(v));
    EXPECT_EQ(v, 0x10000000u);
    u8 rec[64];
    // set bios-info none removes the record, so reading it fails.
    EXPECT_FALSE(m->BiosInfo(rec, 64));
}

TEST_F(BoardsimTest, FaultsAndTrace) {
    ASSERT_EQ(Boardsim("create").status, 0);
    // The pci-read rule fires once because of --count 1. The mem-read rule has no count and keeps
    // firing.
    ASSERT_EQ(Boardsim("fault add pci-read --pci 00:1f.4 --count 1").status, 0);
    ASSERT_EQ(Boardsim("fault add mem-read --range 0x1000-0x1FFF").status, 0);
    auto faults = Json("fault list --json");
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[0]["op"], "pci-read");
    // first holds 00:1f.4 at offset 0, as PciAddress packs it.
    EXPECT_EQ(faults[0]["first"], sim::PciAddress(0, 0x1F, 4, 0));

    auto m = sim::Machine::Open();
    ASSERT_TRUE(m);
    u32 v = 0;
    // The first read is failed by the one-shot rule, and the second reaches the device.
    EXPECT_FALSE(m->PciRead(0, 0x1F, 4, 0, 4, v));
    EXPECT_TRUE(m->PciRead(0, 0x1F, 4, 0, 4, v));
    EXPECT_FALSE(m->MemRead(0x1800, &v, 4, 4));

    // Each failed request is followed by the entry of the rule that failed it.
    auto trace = Json("trace --json");
    // Five entries: the failed pci-read and its fault, the good pci-read, then the failed mem-read
    // and its fault.
    ASSERT_EQ(trace.size(), 5u);
    EXPECT_EQ(trace[0]["op"], "pci-read");
    EXPECT_EQ(trace[0]["failed"], true);
    EXPECT_EQ(trace[1]["op"], "fault");
    EXPECT_EQ(trace[1]["event"], "pci-read");
    // The dword at offset 0 is device << 16 | vendor, so 0xA3E2 and 0x8086 give 0xA3E28086, the
    // pair that show prints as 8086:A3E2.
    EXPECT_EQ(trace[2]["value"], 0xA3E28086u);
    EXPECT_EQ(trace[3]["length"], 4);
    // --last 2 prints only the mem-read and its fault entry, and --clear then empties the trace.
    CommandRun text = Boardsim("trace --last 2 --clear");
    EXPECT_NE(text.out.find("mem-read"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("fault"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("pci-read"), std::string::npos) << text.out;
    EXPECT_EQ(Json("trace --json").size(), 0u);

    ASSERT_EQ(Boardsim("fault clear").status, 0);
    EXPECT_EQ(Json("fault list --json").size(), 0u);
    // The Machine opened before fault clear sees the rules gone, and the same address now reads.
    EXPECT_TRUE(m->MemRead(0x1800, &v, 4, 4));
}

// The default board with a register-file slave on its SMBus.
std::string WriteBoardWithSlave(const std::string& dir) {
    // Copies the default profile and appends a register-file slave at 0xB0 whose register 0x10
    // holds 11 22.
    std::ifstream in(std::string(BOARDSIM_PROFILES) + "/bracken-velo.profile");
    std::stringstream text;
    text << in.rdbuf() << "\n[smbus-register-file]\naddress 0xB0\nregister 0x10 11 22\n";
    // The profile is written into whatever dir is passed, which is the test's sysroot.
    const std::string path = dir + "/velo-slave.profile";
    std::ofstream(path) << text.str();
    return path;
}

TEST_F(BoardsimTest, SmbusHostsAndSlavesAreShownSetAndFaulted) {
    ASSERT_EQ(Boardsim("create --profile " + WriteBoardWithSlave(sysroot_.Path())).status, 0);
    auto shown = Json("show --json");
    nlohmann::json host, slave;
    for (const auto& d : shown["devices"]) {
        if (d["name"] == "smbus-pch") host = d["state"];
        if (d["name"] == "smbus-register-file") slave = d["state"];
    }
    ASSERT_TRUE(host.is_object() && slave.is_object()) << shown.dump(2);
    EXPECT_EQ(host["i/o base"], "0xEFA0");
    // The host lists each slave on bus 0 by 8-bit address and instance: the controller at 0xD4 and
    // the added slave at 0xB0.
    EXPECT_EQ(host["slaves on bus 0"], "0xD4 led-controller#0, 0xB0 smbus-register-file#0");
    EXPECT_EQ(slave["register 0x10"], "11 22");
    // The text lists a model's items in the order the model gives them.
    CommandRun text = Boardsim("show");
    // Finds three of the host's items in the text, whose order must follow the model's.
    size_t function = text.out.find("  function  00:1f.4"), base = text.out.find("  i/o base  0xEFA0"),
           status = text.out.find("  SMBHSTSTS  0x00");
    EXPECT_TRUE(function < base && base < status) << text.out;

    // Stores three bytes in register 0x10, which the block read below returns as count 3.
    ASSERT_EQ(Boardsim("set smbus-register-file register 0x10 AA BB CC").status, 0);
    ASSERT_EQ(Boardsim("set smbus-pch busy-reads 0").status, 0);
    struct Bad {
        const char* args;
        const char* message;
    } bad[] = {
        {"set smbus-register-file register 0x10 XYZ", "takes: register C"},
        {"set smbus-pch busy-reads", "takes: busy-reads N"},
        {"set smbus-pch busy-reads 1 --instance 1", "no [smbus-pch] #1"},
        {"fault add device --device smbus --code frob", "(no-answer, nak, wrong-count, bus-error)"},
        {"fault add device --device nothing --code nak", "unknown device 'nothing'"},
    };
    for (const auto& b : bad) {
        CommandRun r = Boardsim(b.args);
        EXPECT_NE(r.status, 0) << b.args;
        EXPECT_NE(r.out.find(b.message), std::string::npos) << b.args << ": " << r.out;
    }

    auto m = sim::Machine::Open();
    ASSERT_TRUE(m);
    std::vector<u8> data(8);
    u8 count = 0;
    // Asks for up to 8 bytes, and count receives the number the slave gave.
    ASSERT_EQ(sim::SmbusBus(*m, 0).BlockRead(0xB0, 0x10, data.data(), 8, count), sim::SmbusStatus::Ok);
    EXPECT_EQ(count, 3);  // what `set` stored

    // The command and count bytes pass; the first data byte is refused.
    ASSERT_EQ(Boardsim("fault add device --device smbus --code nak --at 0xB0 --skip 2 --count 1").status, 0);
    auto faults = Json("fault list --json");
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0]["deviceName"], "smbus");
    EXPECT_EQ(faults[0]["codeName"], "nak");
    EXPECT_EQ(faults[0]["skip"], 2);
    // Clears the trace so the checks below see only this write's entries.
    m->ClearTrace();
    const u8 bytes[] = {1, 2};
    // The write is refused at its first data byte, 0x1, so the whole write returns Nak.
    EXPECT_EQ(sim::SmbusBus(*m, 0).BlockWrite(0xB0, 0x10, bytes, 2), sim::SmbusStatus::Nak);
    text = Boardsim("trace");
    EXPECT_NE(text.out.find("device  0xB0 smbus#0 start"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("smbus#0 write w1 = 0x10"), std::string::npos);
    // The refused byte is marked NOT ACKNOWLEDGED, and the fault entry that refused it follows.
    EXPECT_NE(text.out.find("= 0x1  NOT ACKNOWLEDGED"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("fault  0xB0 smbus#0 nak"), std::string::npos) << text.out;
}

// The ICP link: the nets and pins in show, the part's and the nets' faults,
// a trace that keeps one model's events.
TEST_F(BoardsimTest, NetsPinsAndTheirFaults) {
    ASSERT_EQ(Boardsim("create --profile quillon-ts6").status, 0);
    auto shown = Json("show --json");
    // quillon-ts6 has three nets, RST, CLK and DAT at indexes 0, 1 and 2. DAT idles at level 1,
    // and the controller listens on it.
    ASSERT_EQ(shown["nets"].size(), 3u);
    EXPECT_EQ(shown["nets"][2]["name"], "DAT");
    EXPECT_EQ(shown["nets"][2]["level"], 1);
    EXPECT_EQ(shown["nets"][2]["listener"], "led-controller #0");
    nlohmann::json superio, controller;
    for (const auto& d : shown["devices"]) {
        if (d["name"] == "superio") superio = d["state"];
        if (d["name"] == "led-controller") controller = d["state"];
    }
    EXPECT_EQ(superio["chip"], "0x62C5");
    EXPECT_EQ(superio["CLK"], "device 0x09, registers 0xF0/0xF1, mask 0x20: input, reads 1, open-drain");
    EXPECT_EQ(controller["icp"], "off");
    const std::string text = Boardsim("show").out;
    EXPECT_NE(text.find("  DAT  1  host lets go, device lets go; 0 changes, 0 contentions; heard by led-controller #0"),
              std::string::npos) << text;

    // A net fault takes a net index, with 2 being DAT. The verify rule takes a flash byte's
    // address in --value.
    ASSERT_EQ(Boardsim("fault add device --device nets --code stuck-low --at 2").status, 0);
    ASSERT_EQ(Boardsim("fault add device --device led-controller --code verify --value 0x10 --count 1").status, 0);
    auto faults = Json("fault list --json");
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[0]["codeName"], "stuck-low");
    EXPECT_EQ(faults[1]["codeName"], "verify");
    // stuck-high is not among the nets' codes, so it is refused.
    EXPECT_NE(Boardsim("fault add device --device nets --code stuck-high").status, 0);

    // --keep takes a comma-separated list of model names. show names the kept models, an unknown
    // name is refused, and 'all' empties the list.
    ASSERT_EQ(Boardsim("trace --keep smbus,led-controller").status, 0);
    EXPECT_NE(Boardsim("show").out.find("(keeping only smbus led-controller)"), std::string::npos);
    EXPECT_NE(Boardsim("trace --keep nosuchmodel").status, 0);
    ASSERT_EQ(Boardsim("trace --keep all").status, 0);
    EXPECT_EQ(Json("show --json")["traceKeeps"].size(), 0u);
}

// A device fault that could never fire is refused with what the model takes
// there, and nothing is stored.
TEST_F(BoardsimTest, DeviceFaultsThatCouldNeverFireAreRefusedWithTheLimit) {
    ASSERT_EQ(Boardsim("create").status, 0);
    const std::string add = "fault add device ";
    // Each message ends with what the model takes at that place; the register text is shared by
    // every refused register.
    const std::string registers = "(a register of the controller's map: 0x00, 0x03, 0x11-0x18, 0x30-0x32, 0x51, 0x61)";
    const std::string flashByte = "(the address of the flash byte that programs wrong: at most 0x47FF)";
    const std::string devices =
        "(the devices that take faults: smbus, smbus-pch, smbus-ich, smbus-amd, led-controller, strip, nets)";
    struct Case {
        std::string args;
        std::string message;
    } cases[] = {
        {"--device nets --code stuck-low --at 99", "bad address '99' (a net, at most 2: 0 RST, 1 CLK, 2 DAT)"},
        {"--device nets --code stuck-low --range 3-9", "bad range '3-9' (a net, at most 2: 0 RST, 1 CLK, 2 DAT)"},
        {"--device smbus --code nak --at 0x1B0", "bad address '0x1B0' (the slave's address in the 8-bit form: at most 0xFF)"},
        {"--device smbus --code nak --at 0x1FFFFFFFFFFFFFFFF",
         "bad address '0x1FFFFFFFFFFFFFFFF' (decimal or 0x hex; the slave's address in the 8-bit form: at most 0xFF)"},
        {"--device led-controller --code ignore-writes --at 0x62", "bad address '0x62' " + registers},
        {"--device led-controller --code no-answer --at 0x40", "bad address '0x40' " + registers},
        {"--device led-controller --code wrong-count --range 0x19-0x2F --value 1", "bad range '0x19-0x2F' " + registers},
        {"--device led-controller --code lock --at 5",
         "bad address '5' (no address: the part's ICP faults are taken at each entry into ICP mode)"},
        {"--device led-controller --code verify", "--code verify needs --value " + flashByte},
        {"--device led-controller --code verify --value 0x4800", "bad value '0x4800' " + flashByte},
        {"--device 200 --code 1 --at COM3",
         "bad address 'COM3' (decimal or 0x hex; the port's number, 3 for COM3: 1 to 255)"},
        {"--device strip --code silent --at 256", "bad address '256' (the port's number, 3 for COM3: 1 to 255)"},
        {"--device led-controller --code lock --at 0",
         "bad address '0' (no address: the part's ICP faults are taken at each entry into ICP mode)"},
        {"--device smbus-pch --code busy --at 0x10000", "bad address '0x10000' (the host's I/O base, a port: at most 0xFFFF)"},
        // Codes and devices the models do not list.
        {"--device nets --code 7 --at 1", "unknown fault code '7' (stuck-low)"},
        {"--device smbus --code 42 --at 0xD4", "unknown fault code '42' (no-answer, nak, wrong-count, bus-error)"},
        {"--device led-controller --code 99 --at 0x30",
         "unknown fault code '99' (no-answer, ignore-writes, wrong-count, blank-check, verify, no-id, lock)"},
        {"--device nets --at 1", "a device fault needs --code (stuck-low)"},
        {"--device 999 --code 1", "unknown device '999' " + devices},
        {"--device firmware --code 1", "device 'firmware' takes no faults " + devices},
        {"--code 1", "a device fault needs --device " + devices},
    };
    // Each refused add exits 1 with exactly one line: the message after 'boardsim: '. A number
    // that cannot be read, such as COM3 or one past 64 bits, adds 'decimal or 0x hex'.
    for (const Case& c : cases) {
        CommandRun r = Boardsim(add + c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.out, "boardsim: " + c.message + "\n") << c.args;
    }
    // No refused add left a rule behind.
    EXPECT_EQ(Json("fault list --json").size(), 0u);
    // These are taken: net 2, a slave range that starts within 0xFF though it ends past it, a
    // register range that contains 0x61, the last flash byte 0x47FF, codes given with no address,
    // port 3, and the host's I/O base.
    for (const char* args : {"--device nets --code stuck-low --at 2", "--device smbus --code nak --range 0xF0-0x1FF",
                             "--device led-controller --code ignore-writes --range 0x60-0x70",
                             "--device led-controller --code verify --value 0x47FF",
                             "--device led-controller --code blank-check", "--device 200 --code 1 --at 3",
                             "--device smbus-pch --code busy --at 0xEFA0", "--device led-controller --code 23"}) {
        EXPECT_EQ(Boardsim(add + args).status, 0) << args;
    }
}

// `fault list` gives every rule's addresses, also "any address".
TEST_F(BoardsimTest, FaultListShowsTheAddressesOfEveryRule) {
    ASSERT_EQ(Boardsim("create").status, 0);
    // A rule with no address or range shows 'any address', one with no count shows 'always', and
    // --count 2 shows '2 more times'.
    for (const char* args : {"port-read", "mem-read --range 0x1000-0x1FFF", "device --device nets --code stuck-low --at 0",
                             "device --device led-controller --code no-answer --at 0x61 --count 2"}) {
        ASSERT_EQ(Boardsim(std::string("fault add ") + args).status, 0) << args;
    }
    EXPECT_EQ(Boardsim("fault list").out,
              "port-read at any address, always, fired 0\n"
              "mem-read at 0x1000-0x1FFF, always, fired 0\n"
              "device nets stuck-low at 0x0, always, fired 0\n"
              "device led-controller no-answer at 0x61, 2 more times, fired 0\n");
}

// The help of `fault` names every device model that takes faults, with each
// of its codes.
TEST_F(BoardsimTest, FaultHelpNamesEveryDeviceAndItsCodes) {
    const std::string help = Boardsim("fault --help").out;
    // Every code of every model from AllDeviceModels must appear in the help. The model's name is
    // checked inside the code loop, so a model with no codes is not required to appear.
    for (const sim::DeviceModel* model : sim::AllDeviceModels()) {
        for (const sim::NamedCode& code : model->FaultCodes()) {
            EXPECT_NE(help.find(model->Name()), std::string::npos) << model->Name();
            EXPECT_NE(help.find(code.name), std::string::npos) << model->Name() << " " << code.name;
        }
    }
}

}  // namespace
