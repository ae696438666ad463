/*
 * Builds machine tests on a small board profile: SetUp turns kTestBoard into a machine, and the
 * In, Out and Cfg helpers wrap port and PCI configuration requests. Each helper records a
 * non-fatal failure when the machine refuses a request and returns the value read, or 0 when
 * nothing was read.
 */
#pragma once
// A fresh sysroot with a machine built from a small test board, and port
// and configuration-space accessors.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sim/Machine.h"
#include "sim/Profile.h"
#include "sim/testing/MachineFixture.h"

namespace sim::testing {

// The board has one of each memory kind (RAM, ROM, hole, failing, locked RAM), an ECAM window at
// 0x100000, two processor groups of two, classic and express PCI functions, per-processor MSRs,
// CPUID leaves, latch ports and a firmware info record.
inline const char* kTestBoard = R"(
[board]
name Test Board
maker Bracken
subsystem-vendor 0xC0DE

[processor]
vendor intel
groups 2 2

[memory]
top-of-memory 0x0F000000
ram  0x00000 0x10000
rom  0x10000 0x01000
hole 0x11000 0x01000
fail 0x12000 0x01000
ram  0x13000 0x01000 locked
ecam 0x100000 0x200000
bytes 0x10000 AA BB CC DD

[pci 00:00.0]
id 0x1234 0x5678
class 0x060000 0x01
header 0x80
subsystem 0xC0DE 0x0001

[pci 00:00.2]
id 0x1234 0x5679
class 0x0C0500

[pci 00:1f.4]
id 0x8086 0x7A52
class 0x0C0500 0x11
bar 4 0x0000EFA1 32
subsystem 0xC0DE 0x1F04
readonly 0x50 4

[pci 01:00.0]
express
id 0x1E0F 0x00F1
dword 0x148 0xCAFEF00D

[msr]
msr 0x10 0x1000 step 0x100
msr 0x1B 0xFEE00800
msr 0x1B 0xFEE00900 cpu 0
msr 0xFE 0x508 ro

[cpuid]
vendor GenuineIntel
brand Test Processor
leaf 1 0x000B0671 0x00100800 0x7FFAFBFF 0xBFEBFBFF
leaf 4 0x11 0x12 0x13 0x14
leaf 4 sub 1 0x21 0x22 0x23 0x24

[ports]
byte 0x80 0x12
byte 0x81 0x00 0x0F

[bios-info]
bytes 24 42 52 4B 49 4E 46 4F 01 00 54 45 53 54 00 00
bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
checksum 63
)";

inline Profile ParseOrDie(const std::string& text) {
    Profile p;
    std::string error;
    // A parse failure is reported with the parser's message, but p is returned anyway.
    EXPECT_TRUE(Profile::Parse(text, "test.profile", p, error)) << error;
    return p;
}

class MachineTest : public MachineFixture {
protected:
    // Each test's machine is built from kTestBoard by CreateMachine.
    void SetUp() override { CreateMachine(kTestBoard); }

    u32 In(u16 port, u8 width) {
        u32 v = 0;
        EXPECT_TRUE(machine->PortRead(port, width, v));
        return v;
    }
    void Out(u16 port, u8 width, u32 value) { EXPECT_TRUE(machine->PortWrite(port, width, value)); }
    u32 Cfg(u8 bus, u8 dev, u8 fn, u16 offset, u8 width) {
        u32 v = 0;
        EXPECT_TRUE(machine->PciRead(bus, dev, fn, offset, width, v));
        return v;
    }
};

}  // namespace sim::testing
