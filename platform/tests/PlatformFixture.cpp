/*
 * Prepares and clears each platform test. The platform and driver singletons are released both
 * before and after the test. The OS version config, the console capture and the debug console are
 * renewed in SetUp. MakeMachine builds a simulated machine from kBaseBoard plus the test's own
 * sections.
 */
#include "platform/tests/PlatformFixture.h"

#include "common/Debugconsole.h"
#include "common/Osversion.h"
#include "driver/testing/Singletons.h"
#include "os/Version.h"
#include "platform/Acpibase.h"
#include "platform/Mbplatform.h"
#include "platform/Smbiosbase.h"
#include "sim/Profile.h"

namespace platformtest {

// RAM ends at 0xC0000000, matching top-of-memory, and the BIOS area from 0xE0000 is ROM. The fail
// region at 0xFEC00000 is the page the unreadable-table test points at.
const char* kBaseBoard = R"(
[board]
name Bracken Test
maker Bracken
subsystem-vendor 0xC0DE

[processor]
vendor intel
groups 2

[memory]
top-of-memory 0xC0000000
ram 0x00000000 0x000A0000
rom 0x000E0000 0x00020000
ram 0x00100000 0xBFF00000
fail 0xFEC00000 0x00001000
rom 0xFF000000 0x01000000

[msr]
msr 0xFE 0x50A ro

[cpuid]
vendor GenuineIntel
brand Bracken Test Processor
leaf 1 0x000906EA 0x00100800 0x7FFAFBFF 0xBFEBFBFF
)";

namespace {

// The platform's singletons and those of the driver road beneath them.
void ResetSingletons() {
    TAcpiBase::Release();
    TSmbiosBase::Release();
    TMBPlatform::ResetForTesting();
    drivertesting::ResetDriverSingletons();
}

}  // namespace

// Singletons are released first, so no instance from an earlier test outlives the new version
// config and console.
void PlatformTest::SetUp() {
    ResetSingletons();
    os::VersionConfig config = os::DefaultVersionConfig();
    os::SetVersionConfigForTesting(config);
    TOsVersion::ResetForTesting();
    capture = std::make_unique<os::ConsoleCapture>();
    TDebugConsole::Instance(true);
}

// Singletons are released while the capture still exists, and only then is the capture dropped and
// the console reset.
void PlatformTest::TearDown() {
    ResetSingletons();
    capture.reset();
    os::ResetConsoleForTesting();
}

// The text is the base board, then `extra`, then a [firmware] section. A failed ASSERT in this
// void helper ends only the helper, so the caller carries on unless it checks.
void PlatformTest::MakeMachine(const std::string& firmware, const std::string& extra) {
    std::string text = std::string(kBaseBoard) + extra;
    text += "\n[firmware]\n" + firmware + "\n";
    CreateMachine(text);
    ASSERT_TRUE(machine);
    // Reset after the machine exists, so driver code does not keep a shared machine from before
    // this create.
    iodriver::ResetSharedMachineForTesting();
}

void PlatformTest::Poke(u64 address, const std::vector<u8>& bytes) {
    // The byte count is narrowed to u32 for PokeMemory, and a failed poke fails the test.
    ASSERT_TRUE(machine->PokeMemory(address, bytes.data(), static_cast<u32>(bytes.size())));
}

}  // namespace platformtest
