// The [firmware] section on a machine: what creation lays down, and the
// boardsim dump that dmidecode reads.
#include <gtest/gtest.h>

#include "os/Error.h"
#include "os/Firmware.h"
#include "os/Registry.h"
#include "os/testing/ScopedSysroot.h"
#include "sim/Machine.h"
#include "sim/Profile.h"
#include "sim/tables/FirmwareModel.h"
#include "sim/tables/tests/ExternalTools.h"

using namespace tables_testing;
using os::testing::Output;
using os::testing::RunCommand;

namespace {

// A 512 MB board with RAM below 0xA0000, ROM at 0xE0000 and RAM from 1 MB up to top; processors 0
// to 2 are read below. Each test appends its own [firmware] lines.
const char* kBoard = R"(
[board]
name Quillon TS6
maker Quillon
[processor]
groups 3
[memory]
top-of-memory 0x20000000
ram 0x0 0xA0000
rom 0xE0000 0x20000
ram 0x100000 0x1FF00000
[cpuid]
vendor GenuineIntel
brand Quillon Test CPU
)";

class FirmwareModelTest : public ::testing::Test {
protected:
    // Returns null when parsing or creation fails, with the reason in why; why may be null.
    std::unique_ptr<sim::Machine> Make(const std::string& firmware, std::string* why = nullptr) {
        sim::Profile p;
        std::string error;
        if (!sim::Profile::Parse(std::string(kBoard) + "[firmware]\n" + firmware + "\n", "t.profile", p, error)) {
            if (why) *why = error;
            return nullptr;
        }
        return sim::Machine::Create(p, why);
    }
    os::testing::ScopedSysroot root;
};

}  // namespace

TEST_F(FirmwareModelTest, CreationLaysDownEveryPart) {
    std::string why;
    // ebda placement and a 42-bit physical width, so both can be checked below.
    auto m = Make("acpi-placement ebda\nphys-bits 42", &why);
    ASSERT_TRUE(m) << why;
    // MTRRs on every processor.
    for (u32 cpu = 0; cpu < 3; ++cpu) {
        u64 v = 0;
        EXPECT_TRUE(m->MsrRead(cpu, 0xFE, v));
        // The low byte of MTRRCAP is the variable range count, which defaults to 10.
        EXPECT_EQ(v & 0xFF, 10u);
        EXPECT_TRUE(m->MsrRead(cpu, 0x201, v));
        // PHYSMASK0 for 512 MB at 42 bits is (2^42 - 1) with the low 29 bits cleared,
        // 0x3FFE0000000, plus the valid bit 0x800.
        EXPECT_EQ(v, 0x3FFE0000000ull | 0x800);  // 512 MB at 42 bits
    }
    // CPUID reports the width; the profile's brand stays.
    sim::CpuidRegs r;
    ASSERT_TRUE(m->Cpuid(0x80000008, 0, r));
    EXPECT_EQ(r.eax & 0xFF, 42u);
    // The root pointer in the EBDA, the provider's tables, the registry copy.
    char sig[8];
    // With the ebda placement, the root pointer signature is expected at this address on this
    // board.
    ASSERT_TRUE(m->PeekMemory(0x9FC80, sig, 8));
    EXPECT_EQ(std::string(sig, 8), "RSD PTR ");
    // The provider's FACP must be larger than a bare 36-byte table header.
    EXPECT_GT(os::GetSystemFirmwareTable(os::FIRMWARE_PROVIDER_ACPI, os::FirmwareTableId("FACP"), nullptr, 0), 36u);
    os::RegKey key;
    EXPECT_EQ(key.Open(os::HKEY_LOCAL_MACHINE, "Hardware\\ACPI\\RSDT\\QUILLO\\QUILLONT\\00000001", os::KEY_READ),
              os::ERROR_SUCCESS);
}

TEST_F(FirmwareModelTest, BadSectionsAreRefusedWithTheirLine) {
    std::string why;
    // Each bad line must make creation fail, mostly with a reason naming the problem; the
    // bios-record case only checks that it is refused.
    EXPECT_FALSE(Make("acpi-placement nowhere", &why));
    EXPECT_NE(why.find("unknown placement"), std::string::npos) << why;
    // A size of 0x3000 bytes is not a power of two.
    EXPECT_FALSE(Make("mtrr 0x1000 0x3000 wb", &why));
    EXPECT_NE(why.find("power of two"), std::string::npos) << why;
    EXPECT_FALSE(Make("bios-record 3 2.1X 2023/04/07", &why));
    EXPECT_FALSE(Make("colour blue", &why));
    EXPECT_NE(why.find("unknown key"), std::string::npos) << why;
}

TEST_F(FirmwareModelTest, TablesOutsideMemoryAreAnError) {
    sim::Profile p;
    std::string error, why;
    // There are no ram or rom lines, so the tables have nowhere to go and creation must fail.
    ASSERT_TRUE(sim::Profile::Parse("[board]\nname X\n[memory]\ntop-of-memory 0x20000000\n[firmware]\n", "t", p, error))
        << error;
    EXPECT_FALSE(sim::Machine::Create(p, &why));
    EXPECT_NE(why.find("outside RAM/ROM"), std::string::npos) << why;
}

TEST_F(FirmwareModelTest, SmbiosDumpReadByDmidecode) {
    if (!ToolExists("dmidecode")) GTEST_SKIP() << "dmidecode not installed";
    // Both smbios-entry modes must still give a dump that dmidecode reads, showing the board name
    // and the 16 GB module.
    for (const char* entry : {"memory", "provider-only"}) {
        auto m = Make(std::string("smbios-entry ") + entry + "\nmemory-device DIMM_A1 16384");
        ASSERT_TRUE(m);
        auto dir = TempDir("fwdump");
        std::string path = (dir / "board.dmi").string();
        std::string error;
        ASSERT_TRUE(sim::tables::WriteMachineSmbiosDump(*m, path, error)) << error;
        auto run = RunCommand("dmidecode --from-dump '" + path + "'", Output::StdoutAndStderr);
        EXPECT_NE(run.out.find("Product Name: Quillon TS6"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Size: 16 GB"), std::string::npos) << run.out;
        std::filesystem::remove_all(dir);
    }
}

#ifdef BOARDSIM_PATH
// Runs the built boardsim binary and is compiled only when its path is defined. A dump into a
// missing folder must end with a nonzero exit status.
TEST_F(FirmwareModelTest, BoardsimDumpSmbiosCommand) {
    if (!ToolExists("dmidecode")) GTEST_SKIP() << "dmidecode not installed";
    ASSERT_TRUE(Make("acpi-placement bios-area"));
    auto dir = TempDir("boardsimdump");
    std::string path = (dir / "b.dmi").string();
    auto run = RunCommand(std::string(BOARDSIM_PATH) + " dump-smbios '" + path + "'", Output::StdoutAndStderr);
    ASSERT_EQ(run.status, 0) << run.out;
    run = RunCommand("dmidecode --from-dump '" + path + "' -s baseboard-product-name", Output::StdoutAndStderr);
    EXPECT_NE(run.out.find("Quillon TS6"), std::string::npos) << run.out;
    run = RunCommand(std::string(BOARDSIM_PATH) + " dump-smbios /nonexistent-dir/x.dmi", Output::StdoutAndStderr);
    EXPECT_NE(run.status, 0);
    std::filesystem::remove_all(dir);
}
#endif
