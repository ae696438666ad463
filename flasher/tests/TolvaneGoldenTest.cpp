// Tolvane, the program itself, against the simulated machine of the shipped
// boards: its console output checked whole against the files in golden/, its
// exit code, and afterwards the machine: the flash, the lock, the controller
// answering with the image's version, the pins and the SMBus steps as the
// machine's trace shows them.
//
// NORVIK_UPDATE_GOLDEN=1 writes the outputs as the new golden files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <functional>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

#include "flasher/Tolvane.h"
#include "lighting/Nv51.h"
#include "os/Files.h"
#include "os/Objects.h"
#include "os/Semaphore.h"
#include "os/testing/RunCommand.h"
#include "os/testing/ScopedFolder.h"
#include "sim/Device.h"
#include "sim/LedController.h"
#include "sim/Nets.h"
#include "sim/Smbus.h"
#include "sim/SuperIo.h"
#include "sim/testing/ControllerWatch.h"
#include "sim/testing/MachineFixture.h"

extern char** environ;

namespace {

using Bytes = std::vector<u8>;

constexpr u16 kSmbusKind = u16(sim::DeviceKind::Smbus);
constexpr u16 kControllerKind = u16(sim::DeviceKind::LedController);
constexpr u8 kController = 0xD4;

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The transfers to the controller in the trace, one word each: "W61[00]" a
// block write of register 0x61, "R61" a block read, "-" a transfer the
// controller did not answer.
std::string SmbusSteps(const std::vector<sim::TraceEntry>& trace) {
    std::string steps, step;
    bool inTransfer = false, reading = false;
    std::vector<u8> written;
    char text[8];
    for (const sim::TraceEntry& e : trace) {
        if (e.op != sim::Op::Device || e.device != kSmbusKind || e.address != kController) continue;
        switch (e.code) {
        case sim::SMBUS_EVENT_START:
            if (e.failed) {
                step = "-";
            } else if (e.value) {
                reading = true;  // a repeated start: the read of the command written
            } else {
                inTransfer = true;
                reading = false;
                written.clear();
            }
            break;
        case sim::SMBUS_EVENT_WRITE: written.push_back(u8(e.value)); break;
        case sim::SMBUS_EVENT_STOP:
            if (inTransfer && !written.empty()) {
                std::snprintf(text, sizeof text, "%c%02X", reading ? 'R' : 'W', written[0]);
                step = text;
                if (!reading) {
                    step += "[";
                    for (size_t i = 2; i < written.size(); ++i) {
                        std::snprintf(text, sizeof text, "%s%02x", i > 2 ? "," : "", written[i]);
                        step += text;
                    }
                    step += "]";
                }
            }
            if (!step.empty()) steps += (steps.empty() ? "" : " ") + step;
            step.clear();
            inTransfer = false;
            break;
        default: break;
        }
    }
    return steps;
}

// Tolvane started in `folder` with its output going into `outPath`, and the
// default action for the signals a test sends it (a test runner may have
// started this process with some of them ignored). Killed at the end when
// still running.
class TolvaneChild {
public:
    // Its output into the file `outPath`, or, when `outFd` is given, into
    // that descriptor. The stop signals start with their default action, or
    // SIGPIPE ignored when `pipeIgnored` (as some parents start programs).
    // Its input from /dev/null, or from `inFd` when given.
    TolvaneChild(const std::string& folder, const std::vector<std::string>& args, const std::string& outPath,
                 int outFd = -1, bool pipeIgnored = false, int inFd = -1) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        if (inFd >= 0) posix_spawn_file_actions_adddup2(&actions, inFd, 0);
        else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, 1);
        else posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t defaults, none;
        sigemptyset(&defaults);
        for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&defaults, signal);
        if (pipeIgnored) sigdelset(&defaults, SIGPIPE);
        // An ignored signal stays ignored in the child.
        struct sigaction ignore {}, before {};
        ignore.sa_handler = SIG_IGN;
        if (pipeIgnored) ::sigaction(SIGPIPE, &ignore, &before);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        std::vector<std::string> line = {TOLVANE_PATH};
        line.insert(line.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : line) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, TOLVANE_PATH, &actions, &attr, argv.data(), environ) != 0) pid_ = -1;
        if (pipeIgnored) ::sigaction(SIGPIPE, &before, nullptr);
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~TolvaneChild() {
        if (Running()) ::kill(pid_, SIGKILL);
        Wait();
    }
    TolvaneChild(const TolvaneChild&) = delete;
    TolvaneChild& operator=(const TolvaneChild&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running() {
        if (pid_ <= 0 || reaped_) return false;
        reaped_ = ::waitpid(pid_, &status_, WNOHANG) == pid_;
        return !reaped_;
    }
    // The exit code; -1 when it did not exit normally (a signal ended it).
    int Wait() {
        if (pid_ > 0 && !reaped_) reaped_ = ::waitpid(pid_, &status_, 0) == pid_;
        return reaped_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool reaped_ = false;
};

class TolvaneGoldenTest : public sim::testing::MachineFixture {
protected:
    // A shipped board; the trace keeps only the SMBus's events.
    void Board(const std::string& profileName) {
        sim::Profile profile;
        std::string error;
        ASSERT_TRUE(sim::Profile::Load(profileName, profile, error)) << error;
        machine = sim::Machine::Create(profile, &error);
        ASSERT_TRUE(machine) << error;
        ASSERT_TRUE(machine->KeepInTrace({kSmbusKind}));
        ASSERT_TRUE(std::filesystem::create_directories(Dir()) || std::filesystem::is_directory(Dir()));
    }
    std::string Dir() const { return sysroot.Path() + "/run"; }

    Bytes WriteImage(u32 size) {
        const Bytes image = sim::LedMcuFirmwareImage(1, 4, size);
        std::ofstream(Dir() + "/fw.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        return image;
    }

    // Tolvane in the run folder; `input` is what the console gives it to read.
    int Run(const std::string& args, const std::string& input = "") { return RunIn(Dir(), args, input); }
    int RunIn(const std::string& folder, const std::string& args, const std::string& input = "") {
        const std::string line = "cd " + Quoted(folder) + " && printf " + Quoted(input) + " | " +
                                 Quoted(TOLVANE_PATH) + " " + args;
        const os::testing::CommandRun run = os::testing::RunCommand(line);
        out = run.out;
        return run.status;
    }
    std::string Boardsim(const std::string& args) {
        const auto run = os::testing::RunCommand(Quoted(BOARDSIM_PATH) + " " + args, os::testing::Output::StdoutAndStderr);
        EXPECT_EQ(run.status, 0) << args << ": " << run.out;
        return run.out;
    }
    // What boardsim shows of the controller after a run that left `flash`.
    void ExpectShown(const Bytes& flash, const char* version, const char* locked) {
        sim::LedMcuState expected {};
        std::copy(flash.begin(), flash.end(), expected.flash);
        const std::string shown = Boardsim("show");
        for (const std::string& line : {"  version  " + std::string(version) + "\n",
                                       "  flash  " + sim::LedMcuFlashText(expected) + "\n",
                                       "  locked  " + std::string(locked) + "\n", std::string("  icp  off\n")})
            EXPECT_NE(shown.find(line), std::string::npos) << line << shown;
    }

    void ExpectGolden(const std::string& name) {
        const std::string path = std::string(GOLDEN_DIR) + "/" + name + ".txt";
        if (const char* update = std::getenv("NORVIK_UPDATE_GOLDEN"); update && *update == '1') {
            std::ofstream(path, std::ios::binary) << out;
            return;
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        std::stringstream golden;
        golden << in.rdbuf();
        EXPECT_EQ(out, golden.str()) << "golden file " << path;
    }

    sim::LedControllerState Controller() const {
        sim::Machine::Guard g(*machine);
        return *machine->State<sim::LedControllerState>(kControllerKind);
    }
    Bytes Flash() const {
        const sim::LedControllerState st = Controller();
        return Bytes(st.mcu.flash, st.mcu.flash + sim::kLedMcuFlashSize);
    }
    // The flash a run leaves: the image, the indicator bytes it programs, the rest erased.
    static Bytes Programmed(const Bytes& image, bool dualBios, bool pushPull) {
        Bytes flash(sim::kLedMcuFlashSize, 0xFF);
        std::copy(image.begin(), image.end(), flash.begin());
        if (dualBios) flash[0x37F0] = 1;
        if (pushPull) flash[0x37F1] = 1;
        return flash;
    }
    // The controller's version, read over the SMBus as a host would; empty
    // when it does not answer.
    Bytes Version() const {
        sim::Machine::Guard g(*machine);
        u8 bytes[sim::kSmbusBlockMax] = {};
        u8 count = 0;
        const auto status = sim::SmbusBus(*machine, Controller().bus).BlockRead(kController, 0x00, bytes, sizeof bytes, count);
        return status == sim::SmbusStatus::Ok ? Bytes(bytes, bytes + std::min<u8>(count, 2)) : Bytes {};
    }
    std::string Steps() const { return SmbusSteps(machine->Trace()); }
    // Every job ends with RST released and the pins as Tolvane found them.
    void ExpectPinsReleased() const {
        for (const sim::NetInfo& n : sim::Nets(*machine)) {
            EXPECT_FALSE(n.hostDrives) << sim::NetName(n.net);
            EXPECT_EQ(n.level, 1) << sim::NetName(n.net);
            EXPECT_EQ(n.contentions, 0u) << sim::NetName(n.net);
        }
    }

    // The pins as boardsim shows them: the section of the pads or the
    // super-I/O, and each net's level and drivers (without its counts).
    std::string PinsShown() {
        std::istringstream show(Boardsim("show"));
        std::string pins, line;
        bool inPins = false, inNets = false;
        while (std::getline(show, line)) {
            if (line.empty()) inPins = inNets = false;
            if (line == "Nets") inNets = true;
            if (line.starts_with("pch-pads ") || line.starts_with("superio ")) inPins = true;
            if (inNets) pins += line.substr(0, line.find(';')) + "\n";
            if (inPins) pins += line + "\n";
        }
        return pins;
    }

    // Sends the signal once the controller's state is `reached`, so Tolvane
    // meets it at that point of its job. False when Tolvane ended before.
    bool SignalWhen(TolvaneChild& child, int signal, bool (*reached)(const sim::LedMcuState&)) {
        return sim::testing::ActWhenController(
            *machine, reached, [&] { return child.Running(); }, [&] { return ::kill(child.Pid(), signal) == 0; });
    }

    std::string out;
};

TEST_F(TolvaneGoldenTest, IntelBoard) {
    Board("bracken-velo");
    const Bytes image = WriteImage(1000);
    ASSERT_EQ(Run("/file=fw.bin"), 0) << out;
    ExpectGolden("intel-bracken-velo");
    EXPECT_EQ(Flash(), Programmed(image, true, true));
    EXPECT_EQ(Controller().mcu.locked, 0);
    EXPECT_EQ(Steps(), "- W61[00] R61 W61[00] R61 W03[01] R03 W32[01] W11[ff,40,00] W30[11] R30")
        << "the first probe meets the part held in reset";
    EXPECT_EQ(Version(), (Bytes {1, 4}));
    ExpectShown(Programmed(image, true, true), "1.4 (260)", "no");
    ExpectPinsReleased();
}

// The AMD boards: the super-I/O's two chips, and chip 0x62C5's other wiring.
struct AmdBoard {
    const char* profile;
    bool dualBios, pushPull;
    const char* lighting;  // the default lighting's SMBus steps
};

void PrintTo(const AmdBoard& c, std::ostream* os) { *os << c.profile; }

class TolvaneOnAmdBoard : public TolvaneGoldenTest, public ::testing::WithParamInterface<AmdBoard> {};

TEST_P(TolvaneOnAmdBoard, ProgramsThroughTheSuperIo) {
    const AmdBoard& c = GetParam();
    Board(c.profile);
    const Bytes image = WriteImage(1000);
    ASSERT_EQ(Run("/file=fw.bin"), 0) << out;
    ExpectGolden(std::string("amd-") + c.profile);
    EXPECT_EQ(Flash(), Programmed(image, c.dualBios, c.pushPull));
    EXPECT_EQ(Controller().mcu.locked, 0);
    // The AMD host's definition sends an unanswered transfer once more.
    EXPECT_EQ(Steps(), "- - W61[00] R61 W61[00] R61 W03[00] R03 " + std::string(c.lighting) +
                           " R51 W51[00,03,20,00,00] R51");
    EXPECT_EQ(Version(), (Bytes {1, 4}));
    ExpectPinsReleased();
    ExpectShown(Programmed(image, c.dualBios, c.pushPull), "1.4 (260)", "no");
    sim::Machine::Guard g(*machine);
    EXPECT_EQ(machine->State<sim::SuperIoState>(u16(sim::DeviceKind::SuperIo))->entered, 0)
        << "the chip left its extended function mode";
}

INSTANTIATE_TEST_SUITE_P(Boards, TolvaneOnAmdBoard,
                         ::testing::Values(AmdBoard {"quillon-ts6", true, true, "W32[01] W14[ff,00,80,03] W30[14] R30"},
                                           AmdBoard {"quillon-basis-lt", false, false, "W32[01] W15[05] W30[15] R30"},
                                           AmdBoard {"bracken-arca", false, false,
                                                     "W32[01] W12[00,00,ff,02] W30[12] R30"}),
                         [](const ::testing::TestParamInfo<AmdBoard>& info) {
                             std::string name = info.param.profile;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

// Faults of the part, the nets and the controller, set as a user sets them.
enum class FlashAfter { Programmed, Unchanged, NotTheImage };
struct FaultRun {
    const char* golden;
    const char* fault;  // boardsim's arguments after "fault add device"
    int exitCode;
    FlashAfter flash;
    u8 locked;
    Bytes version;      // what the controller answers afterwards
    const char* steps;  // the SMBus steps, when they tell something
};

void PrintTo(const FaultRun& c, std::ostream* os) { *os << c.golden; }

class TolvaneWithAFault : public TolvaneGoldenTest, public ::testing::WithParamInterface<FaultRun> {};

TEST_P(TolvaneWithAFault, EndsAsTheFaultMakesIt) {
    const FaultRun& c = GetParam();
    Board("bracken-velo");
    const Bytes image = WriteImage(1000);
    const Bytes before = Flash();
    Boardsim(std::string("fault add device ") + c.fault);
    ASSERT_EQ(Run("/file=fw.bin"), c.exitCode) << out;
    ExpectGolden(c.golden);
    if (c.steps) {
        EXPECT_EQ(Steps(), c.steps);
    }
    switch (c.flash) {
    case FlashAfter::Programmed: EXPECT_EQ(Flash(), Programmed(image, true, true)); break;
    case FlashAfter::Unchanged: EXPECT_EQ(Flash(), before); break;
    case FlashAfter::NotTheImage: EXPECT_NE(Flash(), Programmed(image, true, true)); break;
    }
    EXPECT_EQ(Controller().mcu.locked, c.locked);
    EXPECT_EQ(Version(), c.version);
    for (const sim::NetInfo& n : sim::Nets(*machine)) EXPECT_FALSE(n.hostDrives) << sim::NetName(n.net);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TolvaneWithAFault,
    ::testing::Values(
        FaultRun {"blank-check-first-pass", "--device led-controller --code blank-check --count 1", 0,
                  FlashAfter::Programmed, 0, {1, 4}, "- R00 W61[00] R61 W61[00] R61 W03[01] R03 W32[01] W11[ff,40,00] W30[11] R30"},
        FaultRun {"verify-five-passes", "--device led-controller --code verify --value 0x20", 1,
                  FlashAfter::NotTheImage, 0, {1, 4}, "- R00 R00 R00 R00"},
        // A probe before each of the ten entries; after the first the old firmware answers.
        FaultRun {"no-device-id", "--device led-controller --code no-id", 1, FlashAfter::Unchanged, 0, {1, 2},
                  "- R00 R00 R00 R00 R00 R00 R00 R00 R00"},
        // No configuration after a failed lock check.
        FaultRun {"locked-after-run", "--device led-controller --code lock", 1, FlashAfter::Programmed, 1, {1, 4},
                  "- W61[00] R61"},
        FaultRun {"dat-stuck-low", "--device nets --code stuck-low --at 2", 1, FlashAfter::Unchanged, 0, {1, 2},
                  "- R00 R00 R00 R00 R00 R00 R00 R00 R00"},
        FaultRun {"rpd-ignores-writes", "--device led-controller --code ignore-writes --at 0x61", 1,
                  FlashAfter::Programmed, 0, {1, 4}, "- W61[00] R61 W61[00] R61 W03[01] R03 W32[01] W11[ff,40,00] W30[11] R30"}),
    [](const ::testing::TestParamInfo<FaultRun>& info) {
        std::string name = info.param.golden;
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

TEST_F(TolvaneGoldenTest, ReadDumpsTheFlashByteForByte) {
    Board("bracken-velo");
    ASSERT_EQ(Run("/READ /FILE=dump.bin"), 0) << out;
    ExpectGolden("read");
    std::ifstream in(Dir() + "/dump.bin", std::ios::binary);
    const Bytes dump((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(dump, Flash());
    EXPECT_EQ(Steps(), "");
    EXPECT_EQ(Version(), (Bytes {1, 2}));
    ExpectPinsReleased();
}

TEST_F(TolvaneGoldenTest, InfoReadsTheVersionAndWaitsForAKey) {
    Board("bracken-velo");
    ASSERT_EQ(Run("/INFO", "x"), 0) << out;
    ExpectGolden("info");
    EXPECT_EQ(Steps(), "R00");
    EXPECT_EQ(sim::Nets(*machine)[0].changes, 0u) << "no pin touched";
}

TEST_F(TolvaneGoldenTest, EraseOnly) {
    Board("bracken-velo");
    ASSERT_EQ(Run("/eo"), 0) << out;
    ExpectGolden("erase-only");
    EXPECT_EQ(Flash(), Bytes(sim::kLedMcuFlashSize, 0xFF));
    EXPECT_EQ(Steps(), "-");
    EXPECT_EQ(Version(), Bytes {}) << "no firmware: no answer";
    ExpectPinsReleased();
}

// The staged images on the board `boardsim create` makes by default, run as
// Velarin's update dialog runs Tolvane: from bin/, with the image's bare name.
// The board's 1.2 goes to 1.4, then back to 1.2 with the older image.
TEST_F(TolvaneGoldenTest, ShippedImagesOnTheDefaultBoard) {
    Boardsim("create");
    const struct {
        const char* file;
        const char* version;
    } runs[] = {{"NV51_0104.bin", "1.4 (260)"}, {"NV51_0102.bin", "1.2 (258)"}};
    for (const auto& r : runs) {
        Bytes image;
        ASSERT_TRUE(os::ReadWholeFile(std::string(STAGE_BIN) + "/" + r.file, image)) << r.file;
        ASSERT_EQ(RunIn(STAGE_BIN, std::string("/file=") + r.file), 0) << out;
        EXPECT_NE(out.find("Project Name = Bracken Velo\n"), std::string::npos) << out;
        EXPECT_NE(out.find(std::string("Reading file: ") + r.file + "..." + std::to_string(image.size()) + "...ok.\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("MCU is not locked.\nFlash successful.\n"), std::string::npos) << out;
        ExpectShown(Programmed(image, true, true), r.version, "no");
    }
}

// A dump is never put in the place of a FIFO, device or folder the name
// already stands for (as /dev/null would have been).
TEST_F(TolvaneGoldenTest, ReadRefusesANameThatIsNotAFile) {
    Board("bracken-velo");
    ASSERT_EQ(::mkfifo((Dir() + "/fifo").c_str(), 0600), 0);
    ASSERT_TRUE(std::filesystem::create_directory(Dir() + "/folder"));
    for (const std::string name : {"fifo", "folder"}) {
        EXPECT_EQ(Run("/READ /FILE=" + name), 1) << out;
        EXPECT_NE(out.find("Read done.\nCannot create file: " + name + "\nResult: failed, flash unchanged.\n"),
                  std::string::npos)
            << out;
    }
    EXPECT_TRUE(std::filesystem::is_fifo(Dir() + "/fifo"));
    EXPECT_TRUE(std::filesystem::is_empty(Dir() + "/folder"));
    ExpectPinsReleased();
}

// The dump goes where a tool writing to a named file puts it: into the file
// a link stands for, keeping an existing file's permission bits; what is
// not a regular file is refused, also behind a link, and so is a link into
// the sysroot, with the folder it reached (the machine's file stays as it
// was).
TEST_F(TolvaneGoldenTest, ReadWritesTheFileTheNameStandsFor) {
    Board("bracken-velo");
    os::testing::ScopedFolder dumps("dumps");  // outside the sysroot, where links are followed
    const std::string in = dumps.Path() + "/";
    std::ofstream(in + "kept.bin") << "old";
    ::chmod((in + "kept.bin").c_str(), 0640);
    std::filesystem::create_directory(in + "far");
    std::ofstream(in + "far/target.bin") << "old";
    ::chmod((in + "far/target.bin").c_str(), 0604);
    std::filesystem::create_symlink("far/target.bin", in + "link.bin");
    ASSERT_EQ(::mkfifo((in + "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("fifo", in + "fifo-link");
    std::filesystem::create_symlink("/dev/null", in + "null");
    const std::string hive = sysroot.Path() + "/machine/hardware.txt";  // the machine's registry keys
    Bytes keys;
    ASSERT_TRUE(os::ReadWholeFile(hive, keys));
    std::filesystem::create_symlink(hive, in + "hive");
    const std::string machine = std::filesystem::canonical(hive).parent_path().string();
    const struct {
        const char* name;
        const char* written;  // the file that holds the dump; null: refused
        u32 mode;
        std::string why;  // after a refusal's "Cannot create file: NAME"
    } cases[] = {
        {"kept.bin", "kept.bin", 0640, ""},
        {"link.bin", "far/target.bin", 0604, ""},
        {"fifo-link", nullptr, 0, ""},
        {"null", nullptr, 0, ""},
        {"hive", nullptr, 0,
         " (hive leads into the sysroot, to the folder " + machine + ", whose files are never saved over)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        if (!c.written) {
            EXPECT_EQ(RunIn(dumps.Path(), "/READ /FILE=" + name), 1) << out;
            EXPECT_NE(out.find("Read done.\nCannot create file: " + name + c.why +
                               "\nResult: failed, flash unchanged.\n"),
                      std::string::npos)
                << out;
            continue;
        }
        ASSERT_EQ(RunIn(dumps.Path(), "/READ /FILE=" + name), 0) << out;
        EXPECT_NE(out.find("Read done.\nWriting file: " + name + "...18432...ok.\n"), std::string::npos) << out;
        Bytes bytes;
        ASSERT_TRUE(os::ReadWholeFile(in + c.written, bytes));
        EXPECT_EQ(bytes, Flash());
        struct stat st {};
        ASSERT_EQ(::stat((in + c.written).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(in + "link.bin"));
    EXPECT_TRUE(std::filesystem::is_fifo(in + "fifo"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    Bytes after;
    ASSERT_TRUE(os::ReadWholeFile(hive, after));
    EXPECT_EQ(after, keys);
}

// "Writing file:" comes once the file is made and before it is written: a
// write that fails there (a file size limit) says so and leaves the old file.
TEST_F(TolvaneGoldenTest, AFailedDumpWriteIsReportedAfterWritingFile) {
    Board("bracken-velo");
    std::ofstream(Dir() + "/dump.bin") << "old";
    ASSERT_EQ(Run("/READ /FILE=dump.bin"), 0) << out;  // the driver and its files are in place
    std::ofstream(Dir() + "/dump.bin") << "old";
    // 16 blocks of the shell's ulimit (8 or 16 KiB) hold less than the dump.
    const auto run = os::testing::RunCommand("trap '' XFSZ; ulimit -f 16; cd " + Quoted(Dir()) + " && " +
                                             Quoted(TOLVANE_PATH) + " /READ /FILE=dump.bin </dev/null");
    out = run.out;
    EXPECT_EQ(run.status, 1) << out;
    EXPECT_NE(out.find("Read done.\nWriting file: dump.bin...18432...failed.\nCannot write file: dump.bin\n"
                       "Result: failed, flash unchanged.\n"),
              std::string::npos)
        << out;
    Bytes bytes;
    ASSERT_TRUE(os::ReadWholeFile(Dir() + "/dump.bin", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old");
    for (const auto& e : std::filesystem::directory_iterator(Dir()))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

// Started with its standard streams closed, Tolvane writes its console into
// nothing it opened itself (the machine's state file took the number of
// standard output before), and /INFO reads its key from no such file.
TEST_F(TolvaneGoldenTest, ClosedStandardStreamsLeaveTheMachineWhole) {
    Board("bracken-velo");
    const Bytes image = WriteImage(1000);
    for (const char* closed : {">&-", ">&- 2>&-", "<&- >&- 2>&-"}) {
        EXPECT_EQ(Run(std::string("/file=fw.bin ") + closed), 0) << closed;
        EXPECT_EQ(Run(std::string("/INFO ") + closed), 0) << closed;
    }
    ExpectShown(Programmed(image, true, true), "1.4 (260)", "no");
}

// While another flasher holds the ICP link, a second one touches neither the
// pins nor the flash; /INFO, which uses no pin, still runs.
TEST_F(TolvaneGoldenTest, ASecondFlasherIsRefusedWhileTheLinkIsHeld) {
    Board("bracken-velo");
    WriteImage(1000);
    const Bytes before = Flash();
    const os::Handle link = os::CreateSemaphore(IcpLinkSemaphoreName, 1, 1);
    ASSERT_EQ(os::WaitForSingleObject(link, 0), os::WAIT_OBJECT_0);
    for (const char* job : {"/file=fw.bin", "/EO", "/READ /FILE=dump.bin"}) {
        EXPECT_EQ(Run(job), 1) << job;
        EXPECT_NE(out.find("The ICP link is in use by another program.\nResult: failed, flash unchanged.\n"),
                  std::string::npos)
            << out;
    }
    EXPECT_EQ(Run("/INFO", "x"), 0) << out;
    EXPECT_EQ(Flash(), before);
    EXPECT_FALSE(std::filesystem::exists(Dir() + "/dump.bin"));
    EXPECT_EQ(sim::Nets(*machine)[0].changes, 0u) << "no pin touched";

    os::ReleaseSemaphore(link, 1, nullptr);
    os::CloseHandle(link);
    EXPECT_EQ(Run("/file=fw.bin"), 0) << out;
}

// A link whose semaphore cannot be made is not "in use": the refusal says
// what was found in the way and why it is refused.
TEST_F(TolvaneGoldenTest, ALinkSemaphoreThatCannotBeCreatedIsSaidSo) {
    namespace fs = std::filesystem;
    Board("bracken-velo");
    WriteImage(1000);
    const Bytes before = Flash();
    const std::string objects = sysroot.Path() + "/objects";
    const std::string semaphoreFile = os::ObjectPath(IcpLinkSemaphoreName);
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::string said;
    } cases[] = {
        {"a folder in place of the lock file", [&] { ASSERT_TRUE(fs::create_directory(semaphoreFile)); },
         "Access was refused. " + semaphoreFile + " is a folder, and only a regular file serves as a lock file."},
        {"the objects folder a link",
         [&] {
             fs::rename(objects, sysroot.Path() + "/elsewhere");
             fs::create_directory_symlink(sysroot.Path() + "/elsewhere", objects);
         },
         "Access was refused. " + objects +
             " is a symbolic link, and nothing below the sysroot is opened through a link."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        for (const char* job : {"/file=fw.bin", "/EO", "/READ /FILE=dump.bin"}) {
            EXPECT_EQ(Run(job), 1) << job;
            EXPECT_NE(out.find("\nThe ICP link's semaphore could not be created: " + c.said +
                               "\nResult: failed, flash unchanged.\n"),
                      std::string::npos)
                << out;
        }
        EXPECT_EQ(Flash(), before);
        EXPECT_EQ(sim::Nets(*machine)[0].changes, 0u) << "no pin touched";
        fs::remove(semaphoreFile);
    }
}

}  // namespace

namespace {

bool InIcp(const sim::LedMcuState& s) { return std::string(sim::LedMcuIcpStateName(s)) != "off"; }

// A stop signal in the middle of a job: the job fails as on any failure,
// with the controller out of reset and out of ICP mode and the pins as
// Tolvane found them.
struct StopRun {
    const char* name;
    const char* profile;
    int signal;
    std::vector<std::string> job;
    bool (*reached)(const sim::LedMcuState&);  // when the signal is sent
    bool flashChanged;
};

void PrintTo(const StopRun& c, std::ostream* os) { *os << c.name; }

class TolvaneStopped : public TolvaneGoldenTest, public ::testing::WithParamInterface<StopRun> {};

TEST_P(TolvaneStopped, EndsAsAFailureWithThePinsGivenBack) {
    const StopRun& c = GetParam();
    Board(c.profile);
    WriteImage(sim::kLedMcuShippedImages[0].size);
    const Bytes before = Flash();
    const std::string pinsBefore = PinsShown();

    TolvaneChild child(Dir(), c.job, Dir() + "/out.txt");
    ASSERT_GT(child.Pid(), 0);
    ASSERT_TRUE(SignalWhen(child, c.signal, c.reached)) << "Tolvane ended before the point of the job";
    EXPECT_EQ(child.Wait(), 1);
    std::ifstream in(Dir() + "/out.txt", std::ios::binary);
    std::stringstream printed;
    printed << in.rdbuf();
    EXPECT_TRUE(printed.str().ends_with(std::string("Stopped by SIG") + sigabbrev_np(c.signal) + ".\n" +
                                        (c.flashChanged ? "Result: failed, flash changed.\n"
                                                        : "Result: failed, flash unchanged.\n")))
        << printed.str();
    EXPECT_EQ(printed.str().find("error"), std::string::npos) << printed.str();

    EXPECT_EQ(PinsShown(), pinsBefore);
    const std::string shown = Boardsim("show");
    EXPECT_NE(shown.find("  icp  off\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("held in reset"), std::string::npos) << shown;
    if (!c.flashChanged) {
        EXPECT_EQ(Flash(), before);
        EXPECT_NE(shown.find("  answers  yes\n"), std::string::npos) << shown;
    }
    EXPECT_FALSE(std::filesystem::exists(Dir() + "/dump.bin"));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, TolvaneStopped,
    ::testing::Values(
        StopRun {"sigterm_while_programming", "bracken-velo", SIGTERM, {"/file=fw.bin"},
                 [](const sim::LedMcuState& s) { return s.programmed && InIcp(s); }, true},
        StopRun {"sigint_while_erasing", "bracken-velo", SIGINT, {"/file=fw.bin"},
                 [](const sim::LedMcuState& s) { return s.erases > 0 && InIcp(s); }, true},
        StopRun {"sighup_while_reading", "bracken-velo", SIGHUP, {"/READ", "/FILE=dump.bin"},
                 [](const sim::LedMcuState& s) {
                     // Before the last 2 KB of the burst, so the read cannot end first.
                     return InIcp(s) && !(s.phase == u8(sim::IcpPhase::ReadBurst) && s.address > 0x4000);
                 },
                 false},
        StopRun {"sigpipe_while_erasing_on_the_super_io", "quillon-ts6", SIGPIPE, {"/EO"},
                 [](const sim::LedMcuState& s) { return s.erases > 0 && InIcp(s); }, true}),
    [](const ::testing::TestParamInfo<StopRun>& info) { return std::string(info.param.name); });

// Output whose reader goes away (as in `Tolvane /EO | head -n 7`) ends the
// run as a failure through its own end, with exit code 1: the writes after
// it fail quietly, the result line among them, and no SIGPIPE kills
// Tolvane. The reader goes during an erase, and after a programming and
// verify that passed (from the lock check's entry on: the checksum line is
// still to come, and the point lasts long enough not to be missed).
TEST_F(TolvaneGoldenTest, AClosedOutputEndsTheRunAsAFailure) {
    const struct {
        const char* what;
        std::vector<std::string> job;
        bool (*reached)(const sim::LedMcuState&);
        bool pipeIgnored;  // the write fails instead of the signal coming
    } runs[] = {
        {"erase only, erasing", {"/EO"}, [](const sim::LedMcuState& s) { return s.erases > 0 && InIcp(s); }, false},
        {"programmed and verified", {"/file=fw.bin"},
         [](const sim::LedMcuState& s) { return s.entries == 2; }, false},
        {"erasing, SIGPIPE ignored", {"/EO"}, [](const sim::LedMcuState& s) { return s.erases > 0 && InIcp(s); },
         true},
        {"programming, SIGPIPE ignored", {"/file=fw.bin"},
         [](const sim::LedMcuState& s) { return s.entries == 1 && s.programmed && InIcp(s); }, true},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.what);
        Board("bracken-velo");
        WriteImage(sim::kLedMcuShippedImages[0].size);
        const std::string pinsBefore = PinsShown();
        int output[2];
        ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
        TolvaneChild child(Dir(), r.job, "", output[1], r.pipeIgnored);
        ::close(output[1]);
        ASSERT_GT(child.Pid(), 0);
        ASSERT_TRUE(sim::testing::ActWhenController(
            *machine, r.reached, [&] { return child.Running(); }, [&] { return ::close(output[0]) == 0; }))
            << "Tolvane ended before the point of the job";
        EXPECT_EQ(child.Wait(), 1) << "not ended by SIGPIPE";
        EXPECT_EQ(PinsShown(), pinsBefore);
        const std::string shown = Boardsim("show");
        EXPECT_NE(shown.find("  icp  off\n"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("held in reset"), std::string::npos) << shown;
    }
}

// Reads what a program writes into `fd` until it closes it, calling
// seen(everything so far) after each piece. Gives up after five minutes (a
// program that does not end), with a failure.
template <class Seen>
std::string ReadOutput(int fd, Seen seen) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    std::string printed;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < giveUp) {
        pollfd ready {fd, POLLIN, 0};
        if (::poll(&ready, 1, 1000) <= 0) continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return printed;
        printed.append(buffer, size_t(n));
        seen(printed);
    }
    ADD_FAILURE() << "the program did not end:\n" << printed;
    return printed;
}

// The checksum line's number for an image: the sum of its bytes.
std::string ChecksumText(const Bytes& image) {
    u16 sum = 0;
    for (u8 b : image) sum = u16(sum + b);
    char text[8];
    std::snprintf(text, sizeof text, "%X", sum);
    return text;
}

// A stop signal at any point of the run, from its first output on, ends
// Tolvane through its own end, never by the signal: "Stopped by SIGx." and
// the result line last, exit code 1, the pins given back, and the record of
// an incomplete flash there exactly when the flash was changed. Once the job
// has passed (the checksum line), its success stands. The signal is sent as
// the output shows the point; a key awaited by "/INFO" is a point too.
struct StopPoint {
    const char* name;
    const char* shown;  // the output that marks the point
    std::vector<std::string> job;
    bool mayPass;  // the job may have passed when the signal comes
};

void PrintTo(const StopPoint& p, std::ostream* os) { *os << p.name; }

class TolvaneStoppedAt : public TolvaneGoldenTest, public ::testing::WithParamInterface<StopPoint> {};

TEST_P(TolvaneStoppedAt, EndsThroughItsOwnEnd) {
    const StopPoint& p = GetParam();
    const std::string record = os::ObjectPath(nv51::IncompleteFlashRecord, ".record");
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(std::string("SIG") + sigabbrev_np(signal));
        Board("bracken-velo");
        const Bytes image = WriteImage(600);
        std::filesystem::remove(record);
        const std::string pinsBefore = PinsShown();
        int output[2], input[2];
        ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);  // no key comes: the write end stays open
        TolvaneChild child(Dir(), p.job, "", output[1], false, input[0]);
        ::close(output[1]);
        ::close(input[0]);
        ASSERT_GT(child.Pid(), 0);
        bool sent = false;
        const std::string printed = ReadOutput(output[0], [&](const std::string& soFar) {
            if (!sent && soFar.find(p.shown) != std::string::npos) sent = ::kill(child.Pid(), signal) == 0;
        });
        ::close(output[0]);
        ::close(input[1]);
        ASSERT_TRUE(sent) << printed;
        const int status = child.Wait();
        ASSERT_NE(status, -1) << "ended by the signal:\n" << printed;
        const bool changed = printed.find("Erasing:") != std::string::npos;
        if (status == 0) {
            EXPECT_TRUE(p.mayPass) << printed;
            EXPECT_TRUE(printed.ends_with("Flash successful.\n\nCheckSum: " + ChecksumText(image) + "\n")) << printed;
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_TRUE(printed.ends_with(std::string("Stopped by SIG") + sigabbrev_np(signal) + ".\n" +
                                          (changed ? "Result: failed, flash changed.\n"
                                                   : "Result: failed, flash unchanged.\n")))
                << printed;
        }
        EXPECT_EQ(std::filesystem::exists(record), changed && status != 0);
        EXPECT_EQ(PinsShown(), pinsBefore);
        const std::string shown = Boardsim("show");
        EXPECT_NE(shown.find("  icp  off\n"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("held in reset"), std::string::npos) << shown;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Points, TolvaneStoppedAt,
    ::testing::Values(StopPoint {"first_output", "----------", {"/file=fw.bin"}, false},
                      StopPoint {"project_name", "Project Name = ", {"/file=fw.bin"}, false},
                      StopPoint {"program_done", "Program done.\n", {"/file=fw.bin"}, false},
                      StopPoint {"checksum", "CheckSum: ", {"/file=fw.bin"}, true},
                      StopPoint {"info_key", "Press any key to continue . . . ", {"/INFO"}, false}),
    [](const ::testing::TestParamInfo<StopPoint>& info) { return std::string(info.param.name); });

}  // namespace
