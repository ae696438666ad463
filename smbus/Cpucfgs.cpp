// The built-in definitions of the SMBus controllers in processors' memory
// controllers, which reach the DIMMs. Only their Detect scripts run (DIMM
// detection); the rest is data of the definitions.
//
// InitSmBus leaves in LocalA the memory-mapped configuration space of the
// processor's own bus; a base script sets Local0, Local1 and Local2 to the
// status, command and configuration registers of one of two controllers
// (Skylake - X also Local3, its data register).
#include "smbus/Builtincfgs.h"

namespace {

// The scripts of the five definitions that share one register layout.
TSMBusCfg CpuCommon() {
    TSMBusCfg cfg;
    TSMBusConfig::InitCfg(&cfg);
    cfg.ClearStatus = L"w32(Local1,0);Wait{0,0x8000,Local8=r32(Local0);BkIf0(And(Local8,0x10000000))}";
    // SetAddress clears bits 24..26 of the command register (mask 0xF8FFFFFF) and ORs in x shifted
    // left by 24, so x must be 0..7. For example, x = 5 gives 0x05000000. A larger x would reach
    // bit 27, the bit the write start scripts set.
    cfg.SetAddress = L"Local8=r32(Local1);Local8=And(Local8,0xF8FFFFFF);Local9=[x];Local9=Shl(Local9,24);"
                     L"Local8=Or(Local8,Local9);w32(Local1,Local8)";
    // SetCommand puts x in bits 16..23 of the command register. For example, x = 0x80 leaves
    // 0x00800000 in that field and keeps all other bits as they were read.
    cfg.SetCommand = L"Local8=r32(Local1);Local8=And(Local8,0xFF00FFFF);Local9=[x];Local9=Shl(Local9,16);"
                     L"Local8=Or(Local8,Local9);w32(Local1,Local8)";
    cfg.ByteSetByte = L"Local8=r32(Local1);Local8=And(Local8,0xFFFFFF00);Local9=[x];Local8=Or(Local8,Local9);"
                      L"w32(Local1,Local8)";
    // The byte read start clears bit 27 and sets bit 31 (0x80000000). The byte write start sets
    // both bits 31 and 27 (0x88000000). The word starts add bit 29 to these: 0xA0000000 for a
    // read, 0xA8000000 for a write.
    cfg.StartByteReadCmd = L"Local8=r32(Local1);Local8=And(Local8,0xF7FFFFFF);Local8=Or(Local8,0x80000000);"
                           L"w32(Local1,Local8)";
    cfg.StartByteWriteCmd = L"Local8=r32(Local1);Local8=Or(Local8,0x88000000);w32(Local1,Local8)";
    // ByteGetByte returns the whole status dword unmasked. WordGetByte1 shifts the same read right
    // by 8 to bring the second byte down.
    cfg.ByteGetByte = L"r32(Local0)";
    cfg.StartWordReadCmd = L"Local8=r32(Local1);Local8=And(Local8,0xF7FFFFFF);Local8=Or(Local8,0xA0000000);"
                           L"w32(Local1,Local8)";
    cfg.StartWordWriteCmd = L"Local8=r32(Local1);Local8=Or(Local8,0xA8000000);w32(Local1,Local8)";
    // After the delay, the wait polls the status register on bit 28. The script's value is then
    // bit 29 of the last status read, the same bit that SmBusError holds.
    cfg.WaitWordCmd =
        L"Delay 10; Wait{0,0x8000,Local8=r32(Local0);And(Local8,0x10000000)};And(Local8,0x20000000)";
    cfg.WordGetByte0 = L"r32(Local0)";
    cfg.WordGetByte1 = L"Local8=r32(Local0);Shr(Local8,8)";
    cfg.WordSetByte0 = L"Local8=r32(Local1);Local8=And(Local8,0xFFFFFF00);Local9=[x];Local8=Or(Local8,Local9);"
                       L"w32(Local1,Local8)";
    cfg.WordSetByte1 = L"Local8=r32(Local1);Local8=And(Local8,0xFFFFFF00);Local9=[x];Local9=Shl(Local9,8);"
                       L"Local8=Or(Local8,Local9);w32(Local1,Local8)";
    // SmBusError equals the bit that WaitWordCmd and the Ivy and Haswell byte waits return, so a
    // set bit 29 fails the transfer.
    cfg.SmBusError = 0x20000000;
    cfg.ClockGenAddress = 0xD2;
    return cfg;
}

// Copies the eight entries in order into Dimm1Address..Dimm8Address. The array reference lets the
// compiler reject a list that does not have exactly eight entries.
void SetDimmAddresses(TSMBusCfg& cfg, const u8 (&a)[8]) {
    cfg.Dimm1Address = a[0];
    cfg.Dimm2Address = a[1];
    cfg.Dimm3Address = a[2];
    cfg.Dimm4Address = a[3];
    cfg.Dimm5Address = a[4];
    cfg.Dimm6Address = a[5];
    cfg.Dimm7Address = a[6];
    cfg.Dimm8Address = a[7];
}

// The page scripts of Haswell - E, Broadwell - E and Knights Landing/Mill.
void SetPageScripts(TSMBusCfg& cfg) {
    // The page sequence first switches the top nibble of the configuration register to 6 and keeps
    // bits 0..27. SetPageNum then writes the command register with bits 31 and 27 set and x in
    // bits 24..27, which are cleared first by 0xF0FFFFFF. SetPageEnd returns the nibble to 0xA,
    // the value the base scripts write.
    cfg.SetPageBegin =
        L"Local8=r32(Local2);Local8=And(Local8,0x0FFFFFFF);Local8=Or(Local8,0x60000000);w32(Local2,Local8)";
    cfg.SetPageNum = L"Local8=r32(Local1);Local8=And(Local8,0xF0FFFFFF);Local8=Or(Local8,0x88000000);"
                     L"Local9=[x];Local9=Shl(Local9,24);Local8=Or(Local8,Local9);w32(Local1,Local8)";
    cfg.SetPageEnd =
        L"Local8=r32(Local2);Local8=And(Local8,0x0FFFFFFF);Local8=Or(Local8,0xA0000000);w32(Local2,Local8)";
    cfg.PageNum0 = 6;
    cfg.PageNum1 = 7;
}

// Masks the dword at 00:05.0 offset 0x84 to bits 26..31 to get the configuration-space base. It
// reads a byte at base+0x28109 and adds that byte shifted left by 20, one MiB per bus. For
// example, a base of 0x80000000 and a byte of 0xFF give 0x8FF00000.
const wchar_t* const IvyInit = L"LocalA=Rpci32(0,5,0,0x84);LocalA=And(LocalA,0xFC000000);"
                               L"LocalB=Add(LocalA,0x28109);LocalB=r(LocalB);LocalB=Shl(LocalB,20);"
                               L"LocalA=Add(LocalA,LocalB)";
// Points Local0..Local2 at offsets 0x78180, 0x78184 and 0x78188, then sets the top nibble of the
// configuration register to 0xA. IvyBase2 is the same script shifted up by 0x10.
const wchar_t* const IvyBase = L"Local0=Add(LocalA,0x78180);Local1=Add(LocalA,0x78184);Local2=Add(LocalA,0x78188);"
                               L"Local8=r32(Local2);Local8=And(Local8,0x0FFFFFFF);Local8=Or(Local8,0xA0000000);"
                               L"w32(Local2,Local8)";
const wchar_t* const IvyBase2 = L"Local0=Add(LocalA,0x78190);Local1=Add(LocalA,0x78194);Local2=Add(LocalA,0x78198);"
                                L"Local8=r32(Local2);Local8=And(Local8,0x0FFFFFFF);Local8=Or(Local8,0xA0000000);"
                                L"w32(Local2,Local8)";
const wchar_t* const IvyWaitByte =
    L"Delay 10; Wait{0,0x8000,Local8=r32(Local0);And(Local8,0x10000000)};And(Local8,0x20000000)";

// This script differs from IvyInit only in the PCI offset it reads, 0x90 instead of 0x84.
// HaswellBase and HaswellBase2 move the registers up to 0x98180 and 0x98190.
const wchar_t* const HaswellInit = L"LocalA=Rpci32(0,5,0,0x90);LocalA=And(LocalA,0xFC000000);"
                                   L"LocalB=Add(LocalA,0x28109);LocalB=r(LocalB);LocalB=Shl(LocalB,20);"
                                   L"LocalA=Add(LocalA,LocalB)";
const wchar_t* const HaswellBase =
    L"Local0=Add(LocalA,0x98180);Local1=Add(LocalA,0x98184);Local2=Add(LocalA,0x98188);"
    L"Local8=r32(Local2);Local8=And(Local8,0x0FFFFFFF);Local8=Or(Local8,0xA0000000);w32(Local2,Local8)";
const wchar_t* const HaswellBase2 =
    L"Local0=Add(LocalA,0x98190);Local1=Add(LocalA,0x98194);Local2=Add(LocalA,0x98198);"
    L"Local8=r32(Local2);Local8=And(Local8,0x0FFFFFFF);Local8=Or(Local8,0xA0000000);w32(Local2,Local8)";
// The Haswell byte wait doubles both the delay and the second Wait argument of the Ivy wait.
const wchar_t* const HaswellWaitByte =
    L"Delay 20; Wait{0,0x10000,Local8=r32(Local0);And(Local8,0x10000000)};And(Local8,0x20000000)";

// Ivy Bridge gets no page scripts, keeps the CpuCommon word wait, and uses DIMM addresses 0..7.
TSMBusCfg IvyBridge(const wchar_t* name, const wchar_t* detect) {
    TSMBusCfg cfg = CpuCommon();
    cfg.Name = name;
    cfg.Detect = detect;
    cfg.InitSmBus = IvyInit;
    cfg.GetBase = IvyBase;
    cfg.GetBase2 = IvyBase2;
    cfg.WaitByteCmd = IvyWaitByte;
    SetDimmAddresses(cfg, {0, 1, 2, 3, 4, 5, 6, 7});
    return cfg;
}

// This builder is the Ivy one plus the page scripts, with the DIMM addresses supplied by the
// caller.
TSMBusCfg Haswell(const wchar_t* name, const wchar_t* detect, const u8 (&dimms)[8]) {
    TSMBusCfg cfg = CpuCommon();
    cfg.Name = name;
    cfg.Detect = detect;
    cfg.InitSmBus = HaswellInit;
    cfg.GetBase = HaswellBase;
    cfg.GetBase2 = HaswellBase2;
    cfg.WaitByteCmd = HaswellWaitByte;
    SetPageScripts(cfg);
    SetDimmAddresses(cfg, dimms);
    return cfg;
}

// Knights Landing/Mill reuses the Haswell byte wait and page scripts but sets no GetBase2, so that
// field keeps the value from InitCfg.
TSMBusCfg KnightsLanding() {
    TSMBusCfg cfg = CpuCommon();
    cfg.Name = L"Knights Landing/Mill";
    cfg.Detect = L"Local0=Rpci32(0,0,0,0); Local0=And(Local0,0xFF00FFFF); Sub(Local0,0x78008086)";
    // Unlike the Ivy and Haswell init scripts, this one subtracts 1 from the bus byte before
    // shifting it. For example, 0x10 becomes 0x0F, which adds 0x00F00000.
    cfg.InitSmBus = L"LocalA=Rpci32(0,5,0,0x90);LocalA=And(LocalA,0xFC000000);LocalB=Add(LocalA,0x28109);"
                    L"LocalB=r(LocalB);LocalB=Sub(LocalB,1);LocalB=Shl(LocalB,20);LocalA=Add(LocalA,LocalB);";
    // The first write clears the low 16 bits of the configuration register. The two masks together
    // then zero Local8, so after the delay the second write stores exactly 0xA8000000.
    cfg.GetBase = L"Local0=Add(LocalA,0xF0100);Local1=Add(LocalA,0xF0104);Local2=Add(LocalA,0xF0108);"
                  L"Local8=r32(Local2);Local8=And(Local8,0xFFFF0000);w32(Local2,Local8);Delay 20;"
                  L"Local8=And(Local8,0x0000FFFF);Local8=Or(Local8,0xA8000000);w32(Local2,Local8)";
    cfg.WaitByteCmd = HaswellWaitByte;
    SetPageScripts(cfg);
    SetDimmAddresses(cfg, {0, 1, 2, 3, 4, 5, 6, 7});
    return cfg;
}

// Skylake - X starts from InitCfg rather than CpuCommon because its bit layout differs. Data moves
// through the Local3 register, and the error bit is bit 1.
TSMBusCfg SkylakeX() {
    TSMBusCfg cfg;
    TSMBusConfig::InitCfg(&cfg);
    cfg.Name = L"Skylake - X";
    cfg.Detect = L"Local0=Rpci32(0,0,0,0); Local0=And(Local0,0xFFFFFFFF); Sub(Local0,0x20208086)";
    cfg.InitSmBus = L"LocalA=Rpci32(0,5,0,0x90);LocalA=And(LocalA,0xFC000000);LocalB=Add(LocalA,0x420CD);"
                    L"LocalB=r(LocalB);LocalB=Shl(LocalB,20);LocalA=Add(LocalA,LocalB)";
    // Local1 and Local2 get the same address (0xF509C), so the command and configuration scripts
    // act on one register. The script then clears bits 11..14 (0x7800) and sets bits 12 and 14
    // (0x5000).
    cfg.GetBase = L"Local0=Add(LocalA,0xF50A8);Local1=Add(LocalA,0xF509C);Local2=Add(LocalA,0xF509C);"
                  L"Local3=Add(LocalA,0xF50B4);Local8=r32(Local2);Local8=And(Local8,0xFFFF87FF);"
                  L"Local8=Or(Local8,0x00005000);w32(Local2,Local8)";
    cfg.GetBase2 = L"Local0=Add(LocalA,0xF50AC);Local1=Add(LocalA,0xF50A0);Local2=Add(LocalA,0xF50A0);"
                   L"Local3=Add(LocalA,0xF50B8);Local8=r32(Local2);Local8=And(Local8,0xFFFF87FF);"
                   L"Local8=Or(Local8,0x00005000);w32(Local2,Local8)";
    cfg.ClearStatus = L"And(Local1,0xFFF07800);And(Local3,0x0000FFFF);"
                      L"Wait{0,0x8000,Local8=r32(Local0);BkIf0(And(Local8,0x00000001))}";
    // On this controller the address goes in bits 8..10 and the command in the low byte of Local1,
    // while data bytes go into Local3.
    cfg.SetAddress = L"Local8=r32(Local1);Local8=And(Local8,0xFFFFF8FF);Local9=[x];Local9=Shl(Local9,8);"
                     L"Local8=Or(Local8,Local9);w32(Local1,Local8)";
    cfg.SetCommand = L"Local8=r32(Local1);Local8=And(Local8,0xFFFFFF00);Local9=[x];Local8=Or(Local8,Local9);"
                     L"w32(Local1,Local8)";
    // The first data byte sits in bits 16..23 of the data register and the second in bits 24..31,
    // as WordSetByte1 shows.
    cfg.ByteSetByte = L"Local8=r32(Local3);Local8=And(Local8,0xFF00FFFF);Local9=[x];Local9=Shl(Local9,16);"
                      L"Local8=Or(Local8,Local9);w32(Local3,Local8)";
    cfg.StartByteReadCmd = L"Local8=r32(Local1);Local8=And(Local8,0xFFFE7FFF);Local8=Or(Local8,0x00080000);"
                           L"w32(Local1,Local8)";
    cfg.StartByteWriteCmd = L"Local8=r32(Local1);Local8=Or(Local8,0x00088000);w32(Local1,Local8)";
    // Polls bit 0 of the status register and returns bit 1 of the last read, the value of
    // SmBusError.
    cfg.WaitByteCmd =
        L"Delay 20; Wait{0,0x10000,Local8=r32(Local0);And(Local8,0x00000001)};And(Local8,0x00000002)";
    cfg.ByteGetByte = L"r32(Local3)";
    cfg.SmBusError = 0x00000002;
    cfg.ClockGenAddress = 0xD2;
    cfg.StartWordReadCmd = L"Local8=r32(Local1);Local8=And(Local8,0xFFFE7FFF);Local8=Or(Local8,0x000A0000);"
                           L"w32(Local1,Local8)";
    cfg.StartWordWriteCmd = L"Local8=r32(Local1);Local8=Or(Local8,0x000A8000);w32(Local1,Local8)";
    cfg.WaitWordCmd =
        L"Delay 10; Wait{0,0x8000,Local8=r32(Local0);And(Local8,0x00000001)};And(Local8,0x00000002)";
    cfg.WordGetByte0 = L"r32(Local3)";
    cfg.WordGetByte1 = L"Local8=r32(Local3);Shr(Local8,8)";
    cfg.WordSetByte0 = L"Local8=r32(Local3);Local8=And(Local8,0xFF00FFFF);Local9=[x];Local9=Shl(Local9,16);"
                       L"Local8=Or(Local8,Local9);w32(Local3,Local8)";
    cfg.WordSetByte1 = L"Local8=r32(Local3);Local8=And(Local8,0x00FFFFFF);Local9=[x];Local9=Shl(Local9,24);"
                       L"Local8=Or(Local8,Local9);w32(Local3,Local8)";
    // Page begin writes 0x3000 into the bits 11..14 field, while page end and both base scripts
    // write 0x5000 there.
    cfg.SetPageBegin =
        L"Local8=r32(Local2);Local8=And(Local8,0xFFFF87FF);Local8=Or(Local8,0x00003000);w32(Local2,Local8)";
    cfg.SetPageNum = L"Local8=r32(Local1);Local8=And(Local8,0xFFFFF8FF);Local8=Or(Local8,0x00088000);"
                     L"Local9=[x];Local9=Shl(Local9,8);Local8=Or(Local8,Local9);w32(Local1,Local8)";
    cfg.SetPageEnd =
        L"Local8=r32(Local2);Local8=And(Local8,0xFFFF87FF);Local8=Or(Local8,0x00005000);w32(Local2,Local8)";
    cfg.PageNum0 = 6;
    cfg.PageNum1 = 7;
    // Only four DIMM addresses are used, each given twice: 0..3 and then 0..3 again.
    SetDimmAddresses(cfg, {0, 1, 2, 3, 0, 1, 2, 3});
    return cfg;
}

}  // namespace

// Builds the six CPU definitions in list order. Haswell - E passes {0,1,4,5} twice as its DIMM
// addresses, while Broadwell - E passes 0..7.
std::vector<TSMBusCfg> BuiltinCpuCfgs() {
    return {
        IvyBridge(L"Ivy Bridge", L"Local0=Rpci32(0,0,0,0); Local0=And(Local0,0xFF00FFFF); Sub(Local0,0x3C008086)"),
        IvyBridge(L"Ivy Bridge - E",
                  L"Local0=Rpci32(0,0,0,0); Local0=And(Local0,0xFF00FFFF); Sub(Local0,0x0E008086)"),
        Haswell(L"Haswell - E", L"Local0=Rpci32(0,0,0,0); Local0=And(Local0,0xFF00FFFF); Sub(Local0,0x2F008086)",
                {0, 1, 4, 5, 0, 1, 4, 5}),
        Haswell(L"Broadwell - E", L"Local0=Rpci32(0,0,0,0); Local0=And(Local0,0xFF00FFFF); Sub(Local0,0x6F008086)",
                {0, 1, 2, 3, 4, 5, 6, 7}),
        SkylakeX(),
        KnightsLanding(),
    };
}
