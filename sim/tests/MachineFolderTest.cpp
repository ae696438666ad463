// The machine folder: a new machine becomes current whole or not at all,
// creates take turns, and the sysroot is trusted only when it is the user's.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/Error.h"
#include "os/Firmware.h"
#include "os/Registry.h"
#include "os/Sysroot.h"
#include "sim/tests/MachineFixture.h"

namespace sim::testing {
namespace {

namespace fs = std::filesystem;

// The sysroot's entries other than the machine and the files of os/.
std::vector<std::string> Leftovers() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(os::SysRoot())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("machine.", 0) == 0 && name != "machine.lock") names.push_back(name);
    }
    return names;
}

const char* kFirmwareBoard = R"(
[board]
name Firmware Board
maker Bracken
[processor]
groups 1
[memory]
top-of-memory 0x04000000
ram 0x00000000 0x000A0000
rom 0x000E0000 0x00020000
ram 0x00100000 0x03F00000
[firmware]
acpi-placement registry
)";

TEST_F(MachineTest, FailedCreateLeavesTheMachineAsItWas) {
    ASSERT_TRUE(machine->PortWrite(0x80, 1, 0x55));
    // Its [firmware] tables need memory the board does not have.
    const std::string broken = std::string(kTestBoard) + "\n[firmware]\n";
    Profile p = ParseOrDie(broken);
    std::string why;
    EXPECT_FALSE(Machine::Create(p, &why));
    EXPECT_NE(why.find("outside RAM/ROM"), std::string::npos) << why;
    auto opened = Machine::Open();
    ASSERT_TRUE(opened);
    u32 v = 0;
    ASSERT_TRUE(opened->PortRead(0x80, 1, v));
    EXPECT_EQ(v, 0x55u);  // the old machine, as it was
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST(MachineFolderTest, NewMachineBringsItsOwnTablesAndRegistryCopyOnly) {
    os::testing::ScopedSysroot sysroot;
    ASSERT_TRUE(MakeMachine(kFirmwareBoard));
    os::RegKey key;
    ASSERT_EQ(key.Open(os::HKEY_LOCAL_MACHINE, "Hardware\\ACPI\\RSDT", os::KEY_READ), os::ERROR_SUCCESS);
    ASSERT_NE(os::GetSystemFirmwareTable(os::FIRMWARE_PROVIDER_ACPI, os::FirmwareTableId("FACP"), nullptr, 0), 0u);

    // A board without firmware tables keeps nothing of the one before.
    ASSERT_TRUE(MakeMachine(kTestBoard));
    EXPECT_EQ(key.Open(os::HKEY_LOCAL_MACHINE, "Hardware\\ACPI\\RSDT", os::KEY_READ), os::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(os::GetSystemFirmwareTable(os::FIRMWARE_PROVIDER_ACPI, os::FirmwareTableId("FACP"), nullptr, 0), 0u);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// A damaged registry store is not the machine's business: the registry copy
// goes into the machine's own hive, and the store stays as it was.
TEST(MachineFolderTest, DamagedRegistryStoreDoesNotStopCreate) {
    os::testing::ScopedSysroot sysroot;
    const std::string damaged = "key =HKEY_LOCAL_MACHINE\\Software\nnot a line of the store\n";
    std::ofstream(os::RegistryFilePath()) << damaged;
    ASSERT_TRUE(MakeMachine(kFirmwareBoard));
    os::RegKey key;
    EXPECT_EQ(key.Open(os::HKEY_LOCAL_MACHINE, "Hardware\\ACPI\\RSDT", os::KEY_READ), os::ERROR_SUCCESS);
    std::ifstream in(os::RegistryFilePath());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);
    EXPECT_NE(os::RegistryDamage().find("registry.txt line 2"), std::string::npos) << os::RegistryDamage();
}

// What a create that was killed left behind goes with the next create.
TEST(MachineFolderTest, LeftoversOfAKilledCreateAreRemoved) {
    os::testing::ScopedSysroot sysroot;
    fs::create_directory(os::SysPath("machine.new-1-0"));
    std::ofstream(os::SysPath("machine.new-1-0/state.bin")) << "half a machine";
    fs::create_directory(os::SysPath("machine.old-1-1"));
    ASSERT_TRUE(MakeMachine(kTestBoard));
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST(MachineFolderTest, CreatesAtOnceTakeTurns) {
    os::testing::ScopedSysroot sysroot;
    const Profile profile = ParseOrDie(kFirmwareBoard);
    std::vector<pid_t> children;
    for (int i = 0; i < 8; ++i) {
        pid_t pid = ::fork();
        if (pid == 0) _exit(Machine::Create(profile) ? 0 : 1);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_TRUE(Machine::Open());
    EXPECT_NE(os::GetSystemFirmwareTable(os::FIRMWARE_PROVIDER_ACPI, os::FirmwareTableId("FACP"), nullptr, 0), 0u);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// Creates killed at any moment: the machine is always the old one or the new
// one whole (the board and its tables and registry copy agree), and the next
// create leaves nothing of the killed ones behind.
TEST(MachineFolderTest, KilledCreatesLeaveOneWholeMachine) {
    os::testing::ScopedSysroot sysroot;
    const Profile withTables = ParseOrDie(kFirmwareBoard), without = ParseOrDie(kTestBoard);
    ASSERT_TRUE(Machine::Create(without));
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const Profile& next = round % 2 ? without : withTables;
        const pid_t child = ::fork();
        if (child == 0) _exit(Machine::Create(next) ? 0 : 1);
        ::usleep(static_cast<useconds_t>(round * 2500));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        auto m = Machine::Open();
        ASSERT_TRUE(m);
        const bool hasTables = m->Board().name == "Firmware Board";
        os::RegKey key;
        EXPECT_EQ(key.Open(os::HKEY_LOCAL_MACHINE, "Hardware\\ACPI\\RSDT", os::KEY_READ) == os::ERROR_SUCCESS,
                  hasTables);
        EXPECT_EQ(os::GetSystemFirmwareTable(os::FIRMWARE_PROVIDER_ACPI, os::FirmwareTableId("FACP"), nullptr, 0) != 0,
                  hasTables);
    }
    ASSERT_TRUE(Machine::Create(without));
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// A symlink planted as the machine folder is replaced, never written through.
TEST(MachineFolderTest, PlantedMachineLinkIsNotFollowed) {
    os::testing::ScopedSysroot sysroot;
    const fs::path outside = sysroot.Path() + "-outside";
    fs::create_directories(outside);
    std::ofstream(outside / "keep.txt") << "keep";
    fs::create_directory_symlink(outside, os::MachineFolder());
    ASSERT_TRUE(MakeMachine(kFirmwareBoard));
    EXPECT_FALSE(fs::is_symlink(os::MachineFolder()));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    fs::remove_all(outside);
}

TEST(MachineFolderTest, SysrootOpenToOthersIsRefused) {
    os::testing::ScopedSysroot sysroot;
    ASSERT_TRUE(MakeMachine(kTestBoard));
    ASSERT_EQ(::chmod(sysroot.Path().c_str(), 0777), 0);
    std::string why;
    EXPECT_FALSE(Machine::Open(&why));
    EXPECT_NE(why.find("may be written by others"), std::string::npos) << why;
    EXPECT_FALSE(Machine::Create(ParseOrDie(kTestBoard), &why));
    EXPECT_NE(why.find("chmod 700"), std::string::npos) << why;
    ::chmod(sysroot.Path().c_str(), 0700);
}

// Every folder the machine makes is owner-only whatever the umask, and so is
// every file.
TEST(MachineFolderTest, FoldersAndFilesAreOwnerOnlyUnderAnyUmask) {
    os::testing::ScopedSysroot sysroot;
    const mode_t old = ::umask(0);
    auto m = MakeMachine(kFirmwareBoard);
    ::umask(old);
    ASSERT_TRUE(m);
    for (const auto& entry : fs::recursive_directory_iterator(sysroot.Path())) {
        struct stat st {};
        ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, S_ISDIR(st.st_mode) ? 0700u : 0600u) << entry.path();
    }
}

}  // namespace
}  // namespace sim::testing
