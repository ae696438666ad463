// Ports, PCI configuration space, memory, processors and firmware requests.
#include <cstring>
#include <vector>

#include "sim/Device.h"
#include "sim/State.h"
#include "sim/tests/MachineFixture.h"

namespace sim::testing {
namespace {

// Bit 31 enables the access, offset bits 11:8 go to bits 27:24, bus to 23:16, device to 15:11 and
// function to 10:8, and the dword-aligned offset fills the low byte. For example, Cf8(0,0x1F,4,0)
// is 0x8000FC00 and Cf8(1,0,0,0x148) is 0x81010048.
constexpr u32 Cf8(u8 bus, u8 dev, u8 fn, u16 offset) {
    return 0x80000000u | (u32((offset >> 8) & 0xF) << 24) | (u32(bus) << 16) | (u32(dev) << 11) | (u32(fn) << 8) |
           (offset & 0xFC);
}

// ---- CF8/CFC ----

TEST_F(MachineTest, Cf8CfcReadsConfigurationSpaceAtEveryWidthAndLane) {
    Out(0xCF8, 4, Cf8(0, 0x1F, 4, 0x00));
    EXPECT_EQ(In(0xCF8, 4), Cf8(0, 0x1F, 4, 0x00));
    // Vendor 0x8086 is the low word and device 0x7A52 the high word; ports CFD to CFF select byte
    // lanes 1 to 3 of the same dword.
    EXPECT_EQ(In(0xCFC, 4), 0x7A528086u);
    EXPECT_EQ(In(0xCFE, 2), 0x7A52u);
    EXPECT_EQ(In(0xCFD, 1), 0x80u);
    EXPECT_EQ(In(0xCFF, 1), 0x7Au);

    Out(0xCF8, 4, Cf8(0, 0x1F, 4, 0x2C));  // offset 0x2C: subsystem IDs
    // The subsystem vendor sits at 0x2C and the subsystem ID at 0x2E, as the profile's subsystem
    // line gives them.
    EXPECT_EQ(In(0xCFC, 2), 0xC0DEu);
    EXPECT_EQ(In(0xCFE, 2), 0x1F04u);
}

TEST_F(MachineTest, Cf8ExtendedRegisterBitsReachExpressSpace) {
    // The offset's bit 8 travels in the latch's extended bits, reaching 0x148 on the express
    // function.
    Out(0xCF8, 4, Cf8(1, 0, 0, 0x148));
    EXPECT_EQ(In(0xCFC, 4), 0xCAFEF00Du);
    // The same offset on a classic function is beyond its 256 bytes.
    Out(0xCF8, 4, Cf8(0, 0x1F, 4, 0x148));
    EXPECT_EQ(In(0xCFC, 4), 0xFFFFFFFFu);
}

TEST_F(MachineTest, Cf8WithoutEnableBitOrByteWriteDoesNotReachConfigSpace) {
    // With bit 31 cleared, CFC reads all ones and writes to it are dropped.
    Out(0xCF8, 4, Cf8(0, 0, 0, 0) & 0x7FFFFFFF);
    EXPECT_EQ(In(0xCFC, 4), 0xFFFFFFFFu);
    Out(0xCFC, 4, 0x12345678);  // dropped

    Out(0xCF8, 4, Cf8(0, 0x1F, 4, 0x40));
    Out(0xCF8, 1, 0x00);  // a byte access to CF8 is not the address latch
    // The latch still holds the dword-written address.
    EXPECT_EQ(In(0xCF8, 4), Cf8(0, 0x1F, 4, 0x40));
}

TEST_F(MachineTest, Cf8CfcWriteGoesThroughTheWriteMask) {
    Out(0xCF8, 4, Cf8(0, 0x1F, 4, 0x40));
    // Byte lane 1 of CFC lands at offset 0x41.
    Out(0xCFD, 1, 0x5A);
    EXPECT_EQ(Cfg(0, 0x1F, 4, 0x41, 1), 0x5Au);
    Out(0xCF8, 4, Cf8(0, 0x1F, 4, 0x00));
    // A write of zero to the ID dword is dropped because IDs are read-only.
    Out(0xCFC, 4, 0);
    EXPECT_EQ(Cfg(0, 0x1F, 4, 0x00, 4), 0x7A528086u);
}

// ---- PCI functions ----

TEST_F(MachineTest, AbsentFunctionsAndOffsetsReadAllOnesAtEveryWidth) {
    struct Case {
        u8 bus, dev, fn;
        u16 offset;
    } cases[] = {
        {0, 0, 1, 0},      // absent function of a multi-function device
        {0, 5, 0, 0},      // absent device
        {0xFF, 0x1F, 7, 0x2C},
        {0, 0, 0, 0x100},  // beyond a classic function's 256 bytes
        {1, 0, 0, 0x1000}, // beyond an express function's 4096 bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cfg(c.bus, c.dev, c.fn, c.offset, 1), 0xFFu) << int(c.dev) << "." << int(c.fn);
        EXPECT_EQ(Cfg(c.bus, c.dev, c.fn, c.offset, 2), 0xFFFFu);
        EXPECT_EQ(Cfg(c.bus, c.dev, c.fn, c.offset, 4), 0xFFFFFFFFu);
        // Writes to absent functions or offsets are accepted and have no effect.
        EXPECT_TRUE(machine->PciWrite(c.bus, c.dev, c.fn, c.offset, 4, 0));
    }
    // A dword that straddles the end of the space: the bytes beyond read ones.
    EXPECT_EQ(Cfg(0, 0, 0, 0xFE, 4), 0xFFFF0000u | Cfg(0, 0, 0, 0xFE, 2));
}

TEST_F(MachineTest, HeaderTypeAndClassCodeAreAsTheProfileGives) {
    EXPECT_EQ(Cfg(0, 0, 0, 0x0E, 1), 0x80u);
    // Class 0x060000 with revision 0x01 gives the dword 0x06000001.
    EXPECT_EQ(Cfg(0, 0, 0, 0x08, 4), 0x06000001u);
    EXPECT_EQ(Cfg(0, 0, 2, 0x08, 4) >> 8, 0x0C0500u);
}

TEST_F(MachineTest, ReadOnlyBitsKeepTheirValue) {
    // IDs and class are read-only; the command register and 0x40+ are writable
    // except where the profile made them read-only.
    EXPECT_TRUE(machine->PciWrite(0, 0x1F, 4, 0x00, 4, 0xFFFFFFFF));
    EXPECT_TRUE(machine->PciWrite(0, 0x1F, 4, 0x08, 4, 0));
    EXPECT_TRUE(machine->PciWrite(0, 0x1F, 4, 0x04, 2, 0xFFFF));
    EXPECT_TRUE(machine->PciWrite(0, 0x1F, 4, 0x50, 4, 0xFFFFFFFF));
    EXPECT_TRUE(machine->PciWrite(0, 0x1F, 4, 0x60, 4, 0x11223344));
    EXPECT_EQ(Cfg(0, 0x1F, 4, 0x00, 4), 0x7A528086u);
    // Class 0x0C0500 and revision 0x11 survive the write of zero.
    EXPECT_EQ(Cfg(0, 0x1F, 4, 0x08, 4), 0x0C050011u);
    // Writing 0xFFFF reads back 0x07FF, so only bits 0 to 10 of the command register are writable.
    EXPECT_EQ(Cfg(0, 0x1F, 4, 0x04, 2), 0x07FFu);
    // The profile's readonly 0x50 4 keeps these four bytes at zero.
    EXPECT_EQ(Cfg(0, 0x1F, 4, 0x50, 4), 0u);
    EXPECT_EQ(Cfg(0, 0x1F, 4, 0x60, 4), 0x11223344u);
}

TEST_F(MachineTest, BarSizingReadsBackTheSizeMask) {
    EXPECT_TRUE(machine->PciWrite(0, 0x1F, 4, 0x20, 4, 0xFFFFFFFF));
    // BAR 4 sits at 0x10 + 4 * 4 = 0x20. A 32-byte size clears the low 5 address bits, giving
    // 0xFFFFFFE0, and I/O bit 0 stays set.
    EXPECT_EQ(Cfg(0, 0x1F, 4, 0x20, 4), 0xFFFFFFE1u);  // 32 bytes of I/O
    EXPECT_TRUE(machine->PciWrite(0, 0x1F, 4, 0x20, 2, 0x0C00));
    // The word write changes only the low half, to 0x0C00 with bit 0 kept; the high half keeps
    // 0xFFFF from the sizing write.
    EXPECT_EQ(Cfg(0, 0x1F, 4, 0x20, 4), 0xFFFF0C01u);
}

TEST_F(MachineTest, PeekAndPokeIgnoreTheWriteMaskAndLeaveNoTrace) {
    EXPECT_TRUE(machine->PokePci(0, 0x1F, 4, 0x00, 2, 0xBEEF));
    u32 v = 0;
    EXPECT_TRUE(machine->PeekPci(0, 0x1F, 4, 0x00, 4, v));
    // The poke changed the read-only vendor ID, from 0x8086 to 0xBEEF.
    EXPECT_EQ(v, 0x7A52BEEFu);
    // Unlike PciWrite, a poke that runs past the space or hits an absent function fails.
    EXPECT_FALSE(machine->PokePci(0, 0x1F, 4, 0xFE, 4, 0));  // beyond the space
    EXPECT_FALSE(machine->PokePci(0, 3, 0, 0, 4, 0));        // absent
    EXPECT_TRUE(machine->Trace().empty());
}

TEST_F(MachineTest, EcamWindowMapsOntoTheFunctions) {
    u32 v = 0;
    // The ECAM base 0x100000 comes from the profile; reads through it match CF8/CFC, including the
    // express extended offset and all ones for an absent device.
    ASSERT_TRUE(machine->MemRead(0x100000 + PciAddress(0, 0x1F, 4, 0), &v, 4, 4));
    EXPECT_EQ(v, 0x7A528086u);
    ASSERT_TRUE(machine->MemRead(0x100000 + PciAddress(1, 0, 0, 0x148), &v, 4, 4));
    EXPECT_EQ(v, 0xCAFEF00Du);
    ASSERT_TRUE(machine->MemRead(0x100000 + PciAddress(0, 3, 0, 0), &v, 4, 4));
    EXPECT_EQ(v, 0xFFFFFFFFu);
    v = 0xAB;
    // A byte written through ECAM lands in configuration space.
    ASSERT_TRUE(machine->MemWrite(0x100000 + PciAddress(0, 0x1F, 4, 0x44), &v, 1, 1));
    EXPECT_EQ(Cfg(0, 0x1F, 4, 0x44, 1), 0xABu);
}

// ---- ports ----

TEST_F(MachineTest, UnclaimedPortsReadOnesAndLatchPortsKeepWrites) {
    EXPECT_EQ(In(0x300, 1), 0xFFu);
    EXPECT_EQ(In(0x300, 4), 0xFFFFFFFFu);
    Out(0x300, 1, 0x00);
    // Unclaimed port 0x300 reads all ones at any width, and writes to it are dropped.
    EXPECT_EQ(In(0x300, 1), 0xFFu);

    // The latch starts at the profile's 0x12.
    EXPECT_EQ(In(0x80, 1), 0x12u);
    Out(0x80, 1, 0x34);
    EXPECT_EQ(In(0x80, 1), 0x34u);
    Out(0x81, 1, 0xFF);  // only the low four bits are writable
    EXPECT_EQ(In(0x81, 1), 0x0Fu);
    // The word read is little-endian: 0x81 gives the high byte 0x0F and 0x80 the low byte 0x34.
    EXPECT_EQ(In(0x80, 2), 0x0F34u);  // a word spans two latch ports
}

TEST_F(MachineTest, BadWidthFailsTheRequest) {
    u32 v = 0;
    // Widths 3, 8 and 0 are not accepted.
    EXPECT_FALSE(machine->PortRead(0x80, 3, v));
    EXPECT_FALSE(machine->PciRead(0, 0, 0, 0, 8, v));
    EXPECT_FALSE(machine->PortWrite(0x80, 0, 1));
}

// ---- memory ----

TEST_F(MachineTest, RamKeepsWritesAndRomIgnoresThem) {
    const u8 data[] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(machine->MemWrite(0x1000, data, 8, 1));
    u8 back[8] = {};
    ASSERT_TRUE(machine->MemRead(0x1000, back, 8, 4));
    EXPECT_EQ(0, std::memcmp(data, back, 8));

    ASSERT_TRUE(machine->MemWrite(0x10000, data, 4, 1));  // succeeds, changes nothing
    u32 rom = 0;
    ASSERT_TRUE(machine->MemRead(0x10000, &rom, 4, 4));
    // The ROM bytes AA BB CC DD read as a little-endian dword give 0xDDCCBBAA.
    EXPECT_EQ(rom, 0xDDCCBBAAu);
}

TEST_F(MachineTest, HolesAndUnmappedAddressesReadAllOnes) {
    u32 v = 0;
    ASSERT_TRUE(machine->MemRead(0x11000, &v, 4, 4));
    EXPECT_EQ(v, 0xFFFFFFFFu);
    // The 0x80000000 address lies in no declared range; by default it reads ones rather than
    // failing.
    ASSERT_TRUE(machine->MemRead(0x80000000, &v, 4, 4));
    EXPECT_EQ(v, 0xFFFFFFFFu);
    // A block running from RAM into ROM reads both.
    u8 buf[8];
    u8 ram[4] = {9, 9, 9, 9};
    ASSERT_TRUE(machine->MemWrite(0xFFFC, ram, 4));
    // 0xFFFC to 0xFFFF is RAM and 0x10000 is the start of ROM, so buf[4] is ROM's first byte,
    // 0xAA.
    ASSERT_TRUE(machine->MemRead(0xFFFC, buf, 8));
    EXPECT_EQ(buf[0], 9);
    EXPECT_EQ(buf[4], 0xAA);
}

TEST_F(MachineTest, FailingRangeFailsTheWholeRequestAndWritesNothing) {
    u8 buf[0x3000];
    std::memset(buf, 0x77, sizeof buf);
    EXPECT_FALSE(machine->MemRead(0x12000, buf, 4));
    EXPECT_FALSE(machine->MemRead(0x11FF0, buf, 0x20));   // hole, then the failing range
    // From 0xFFF0, 0x3000 bytes run to 0x12FF0, crossing RAM, ROM, the hole and the failing range
    // at 0x12000.
    EXPECT_FALSE(machine->MemWrite(0xFFF0, buf, 0x3000));  // RAM, ROM, hole, failing range
    u8 back[0x10];
    ASSERT_TRUE(machine->MemRead(0xFFF0, back, 0x10));
    // buf held 0x77, so zeros here mean the write stored nothing.
    for (u8 b : back) EXPECT_EQ(b, 0);  // the RAM part was not written
}

TEST_F(MachineTest, UnmappedCanBeMadeToFail) {
    std::string text = kTestBoard;
    // An unmapped fail line is inserted into [memory], ahead of top-of-memory.
    text.replace(text.find("top-of-memory"), 0, "unmapped fail\n");
    machine = MakeMachine(text);
    u32 v = 0;
    EXPECT_FALSE(machine->MemRead(0x80000000, &v, 4, 4));
    EXPECT_TRUE(machine->MemRead(0x11000, &v, 4, 4));  // a declared hole still reads
}

TEST_F(MachineTest, LockedRangeFailsUntilSetMemoryBlockCoversIt) {
    u32 v = 0x12345678;
    EXPECT_FALSE(machine->MemWrite(0x13010, &v, 4, 4));
    EXPECT_FALSE(machine->MemRead(0x13010, &v, 4, 4));
    EXPECT_TRUE(machine->SetMemoryBlock(0x20000, 0x100));  // elsewhere: still locked
    EXPECT_FALSE(machine->MemRead(0x13010, &v, 4, 4));
    // The locked RAM is 0x13000 to 0x13FFF; covering four bytes near its end is enough for the
    // access at 0x13010 to succeed.
    EXPECT_TRUE(machine->SetMemoryBlock(0x13FF0, 4));  // overlapping the end
    v = 0x12345678;
    EXPECT_TRUE(machine->MemWrite(0x13010, &v, 4, 4));
    u32 back = 0;
    EXPECT_TRUE(machine->MemRead(0x13010, &back, 4, 4));
    EXPECT_EQ(back, 0x12345678u);
}

TEST_F(MachineTest, MemoryRequestShapeIsChecked) {
    u8 buf[16] = {};
    EXPECT_FALSE(machine->MemRead(0x1000, buf, 6, 4));  // not a multiple of the width
    EXPECT_FALSE(machine->MemRead(0x1000, buf, 4, 3));
    // Eight bytes from ~0 - 3 would pass the top of the 64-bit space; four bytes end exactly at
    // it.
    EXPECT_FALSE(machine->MemRead(~u64(0) - 3, buf, 8, 1));  // wraps past the top
    EXPECT_TRUE(machine->MemRead(~u64(0) - 3, buf, 4, 1));   // the last bytes are fine
    // A zero-length read succeeds.
    EXPECT_TRUE(machine->MemRead(0x1000, buf, 0, 1));
}

// ---- processors ----

TEST_F(MachineTest, MsrsArePerProcessor) {
    u64 v = 0;
    for (u32 cpu = 0; cpu < 4; ++cpu) {
        ASSERT_TRUE(machine->MsrRead(cpu, 0x10, v));
        // msr 0x10 steps by 0x100 per processor, so processor 2 reads 0x1200.
        EXPECT_EQ(v, 0x1000u + 0x100u * cpu);
    }
    ASSERT_TRUE(machine->MsrRead(0, 0x1B, v));
    // The cpu 0 line overrides the shared value for processor 0 only.
    EXPECT_EQ(v, 0xFEE00900u);
    ASSERT_TRUE(machine->MsrRead(3, 0x1B, v));
    EXPECT_EQ(v, 0xFEE00800u);

    ASSERT_TRUE(machine->MsrWrite(2, 0x10, 0xABCDEF));
    ASSERT_TRUE(machine->MsrRead(2, 0x10, v));
    EXPECT_EQ(v, 0xABCDEFu);
    ASSERT_TRUE(machine->MsrRead(1, 0x10, v));
    // The write to processor 2 leaves processor 1 at its own 0x1100.
    EXPECT_EQ(v, 0x1100u);
}

TEST_F(MachineTest, MsrRequestsFailForUnknownReadOnlyOrAbsentProcessor) {
    u64 v = 0;
    EXPECT_FALSE(machine->MsrRead(0, 0x12345, v));
    EXPECT_FALSE(machine->MsrRead(4, 0x10, v));  // 2 groups of 2
    EXPECT_FALSE(machine->MsrWrite(0, 0xFE, 0));
    EXPECT_FALSE(machine->MsrWrite(0, 0x12345, 0));
    ASSERT_TRUE(machine->MsrRead(0, 0xFE, v));
    EXPECT_EQ(v, 0x508u);
    // SetMsr adds the MSR on processor 1 only.
    EXPECT_TRUE(machine->SetMsr(1, 0x12345, 5));
    EXPECT_TRUE(machine->MsrRead(1, 0x12345, v));
    EXPECT_FALSE(machine->MsrRead(0, 0x12345, v));
}

TEST_F(MachineTest, TopologyCountsGroupsInOrder) {
    Topology t = machine->GetTopology();
    EXPECT_EQ(t.Groups(), 2u);
    EXPECT_EQ(t.Total(), 4u);
    u32 group = 0, index = 0;
    // With groups of two, processor 3 is 1 * 2 + 1, so it is group 1, index 1.
    ASSERT_TRUE(t.Locate(3, group, index));
    EXPECT_EQ(group, 1u);
    EXPECT_EQ(index, 1u);
    EXPECT_FALSE(t.Locate(4, group, index));
}

TEST_F(MachineTest, CpuidAnswersFromTheTable) {
    CpuidRegs r;
    ASSERT_TRUE(machine->Cpuid(0, 0, r));
    char vendor[13] = {};
    // The vendor string is the bytes of EBX, EDX and ECX, in that order.
    std::memcpy(vendor, &r.ebx, 4);
    std::memcpy(vendor + 4, &r.edx, 4);
    std::memcpy(vendor + 8, &r.ecx, 4);
    EXPECT_STREQ(vendor, "GenuineIntel");
    EXPECT_EQ(r.eax, 4u);  // the highest basic leaf

    char brand[49] = {};
    for (u32 i = 0; i < 3; ++i) {
        ASSERT_TRUE(machine->Cpuid(0x80000002 + i, 0, r));
        // Leaves 0x80000002 to 0x80000004 give 16 bytes each, 48 in all, with room left for a
        // terminator.
        std::memcpy(brand + 16 * i, &r, 16);
    }
    EXPECT_STREQ(brand, "Test Processor");

    ASSERT_TRUE(machine->Cpuid(4, 1, r));
    EXPECT_EQ(r.eax, 0x21u);
    ASSERT_TRUE(machine->Cpuid(4, 7, r));  // no such subleaf: the leaf's any-subleaf entry
    EXPECT_EQ(r.eax, 0x11u);
    ASSERT_TRUE(machine->Cpuid(0x40000000, 0, r));
    // A leaf absent from the table still succeeds, returning all zeros.
    EXPECT_EQ(r.eax | r.ebx | r.ecx | r.edx, 0u);
}

TEST_F(MachineTest, BoardWithoutCpuidTableRefusesCpuid) {
    std::string text = kTestBoard;
    // Removes everything from [cpuid] up to [ports].
    text.erase(text.find("[cpuid]"), text.find("[ports]") - text.find("[cpuid]"));
    machine = MakeMachine(text);
    CpuidRegs r;
    EXPECT_FALSE(machine->HasCpuidTable());
    EXPECT_FALSE(machine->Cpuid(0, 0, r));
}

// ---- firmware requests ----

TEST_F(MachineTest, BiosInfoTopOfMemoryAndBoardCheck) {
    u8 rec[64] = {};
    ASSERT_TRUE(machine->BiosInfo(rec, 64));
    EXPECT_EQ(0, std::memcmp(rec, "$BRKINFO", 8));
    u8 sum = 0;
    for (u8 b : rec) sum = u8(sum + b);
    // The bytes of the 64-byte record sum to zero modulo 256.
    EXPECT_EQ(sum, 0);
    u8 big[65];
    // A buffer larger than the 64-byte record is refused.
    EXPECT_FALSE(machine->BiosInfo(big, 65));

    u32 top = 0;
    ASSERT_TRUE(machine->TopOfMemoryBelow4G(top));
    EXPECT_EQ(top, 0x0F000000u);

    // The check passes with the profile's subsystem-vendor; the count and the vendor are recorded.
    EXPECT_TRUE(machine->BoardCheck(0xC0DE));
    EXPECT_EQ(machine->BoardCheckCount(), 1u);
    EXPECT_EQ(machine->BoardCheckVendor(), 0xC0DEu);

    // With the record removed, BiosInfo fails.
    machine->SetBiosInfo(nullptr);
    EXPECT_FALSE(machine->BiosInfo(rec, 64));
}

}  // namespace
}  // namespace sim::testing
