/*
 * Gives every driver test a fresh simulated machine built from kBoard, a version record with six
 * processors, and singletons reset both before and after the test. SetVersion lets a test change
 * that version record and makes the version singleton read it again. Message boxes are not shown;
 * their text is collected in messages so tests can count and compare them.
 */
#pragma once
// A fresh sysroot with a machine built from a small test board, a version
// record of our choosing, captured message boxes and a clean set of
// singletons around each test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/Osversion.h"
#include "driver/testing/Singletons.h"
#include "os/MessageBox.h"
#include "os/Version.h"
#include "sim/testing/MachineFixture.h"

namespace drivertest {

// The test board read by CreateMachine, and the tests depend on its values. "groups 4 2" makes two
// groups of 4 and 2 processors. MSR 0x10 starts at 0x1000 and rises by 0x100 per processor, and
// MSR 0xFE is read-only. The memory section has plain ram, a rom holding AA BB CC DD at 0x20000, a
// failing range at 0x30000 and locked ram at 0x40000. Port 0x80 holds 0x12, and ports 0x2E/0x2F
// form an index/data pair.
inline const char* kBoard = R"(
[board]
name Driver Test Board
maker Bracken
subsystem-vendor 0xC0DE

[processor]
vendor intel
groups 4 2

[memory]
top-of-memory 0x0F000000
ram  0x00000 0x20000
rom  0x20000 0x01000
fail 0x30000 0x01000
ram  0x40000 0x01000 locked
bytes 0x20000 AA BB CC DD

[pci 00:00.0]
id 0x1234 0x5678
class 0x060000 0x01
header 0x80
subsystem 0xC0DE 0x0001

[pci 00:00.2]
id 0x10B9 0x1573
class 0x0C0500

[pci 00:03.0]
id 0x10B9 0x2000
class 0x0C0330

[pci 00:03.1]
id 0x10B9 0x1573
class 0x0C0500

[pci 00:1f.0]
id 0x8086 0x7A51
class 0x060100
header 0x80

[pci 00:1f.3]
id 0x10B9 0x1573
class 0x0C0511

[pci 01:00.0]
express
id 0x1E0F 0x00F1
class 0x010802
dword 0x100 0x00010001

[msr]
msr 0x10 0x1000 step 0x100
msr 0xFE 0x508 ro

[cpuid]
vendor GenuineIntel
leaf 1 0x000B0671 0x00100800 0x7FFAFBFF 0xBFEBFBFF

[ports]
byte 0x80 0x12
byte 0x2E 0x00
byte 0x2F 0x00

[bios-info]
bytes 24 42 52 4B 49 4E 46 4F 01 00 54 45 53 54 00 00
bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
checksum 63
)";

class DriverTest : public sim::testing::MachineFixture {
protected:
    void SetUp() override {
        // Runs first, so the version record and machine built below are not mixed with cached
        // objects from the previous test.
        drivertesting::ResetDriverSingletons();
        // An empty change keeps the defaults plus the six processors set in SetVersion.
        SetVersion([](os::VersionConfig&) {});
        CreateMachine(kBoard);
        // A failed assertion ends SetUp here, so no test body runs without a machine.
        ASSERT_TRUE(machine);
        // Reset again now that the new machine exists, so no shared machine view from before it is
        // kept.
        iodriver::ResetSharedMachineForTesting();
        // Every box is answered with IDOK at once, so a failing load never waits for input and the
        // text stays checkable.
        os::SetMessageBoxSink([this](const std::string& text, const std::string&, u32) {
            messages.push_back(text);
            return os::IDOK;
        });
    }

    // Leaves the singletons as SetUp expects to find them, even if a test changed the version,
    // administrator state or random source.
    void TearDown() override { drivertesting::ResetDriverSingletons(); }

    // A Windows 10 x64 workstation with six processors, changed by `change`.
    template <class F>
    void SetVersion(F change) {
        // Starts from the defaults each time, so changes from an earlier SetVersion call do not
        // carry over.
        os::VersionConfig config = os::DefaultVersionConfig();
        config.ProcessorCount = 6;
        change(config);
        os::SetVersionConfigForTesting(config);
        // The version singleton is reset so that its next Instance reads the record just set, not
        // a cached one.
        TOsVersion::ResetForTesting();
    }

    // Text of each message box shown during the test, in order.
    std::vector<std::string> messages;
};

}  // namespace drivertest
