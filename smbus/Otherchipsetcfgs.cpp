// The built-in definitions of the SiS, VIA, nVidia, ULI and ServerWorks
// SMBus controllers, stored as their firmware tables give them but for the
// base check of ClearStatus (Builtincfgs.h).
#include "smbus/Builtincfgs.h"

namespace smbuscfg {

// ---------------------------------------------------------------- SiS

// SiS layout: status at base+0, start code at base+3, address at base+4,
// command at base+5, count at base+7, data from base+8 upwards.
TSMBusCfg Sis962() {
    TSMBusCfg cfg;
    TSMBusConfig::InitCfg(&cfg);
    cfg.Name = L"SiS 962/963";
    cfg.Detect = L"Local0=Rpci32(0,2,0,0); Sub(Local0,0x00081039)";
    // The init clears bit 4 of 00:02.0 offset 0x77, keeping the old byte in LocalA. It saves
    // 00:02.1 offsets 4, 0x20 and 0x40 in LocalB..LocalD, then always writes 1, 0xC00 and 1 to
    // them. RestoreSmBus writes the four saved values back in reverse order.
    cfg.InitSmBus = L"LocalA=Rpci(0,2,0,0x77); Local0=And(LocalA,0xef); Wpci(0,2,0,0x77,Local0); "
                    L"LocalB=Rpci(0,2,1,4); LocalC=Rpci16(0,2,1,0x20); LocalD=Rpci(0,2,1,0x40); "
                    L"Wpci(0,2,1,0x40,1); Wpci16(0,2,1,0x20,0xc00); Wpci(0,2,1,4,1)";
    cfg.GetBase = L"Local0=Rpci16(0,2,1,0x20); Local0=And(Local0,0xfff0)";
    cfg.ClearStatus = BaseCheck + L"Wait{0,0x8000," + StopOnBadBase + L"o(Local0,0xff); i(Local0)}";
    cfg.SetAddress = L"Local1=Add(Local0,4); o(Local1,";
    cfg.SetCommand = L"Local1=Add(Local0,5); o(Local1,";
    cfg.SetCounter = L"Local1=Add(Local0,7); o(Local1,";
    cfg.ByteSetByte = L"Local1=Add(Local0,8); o(Local1,";
    cfg.GetCounter = L"Local1=Add(Local0,7); i(Local1)";
    cfg.StartByteReadCmd = L"Local1=Add(Local0,3); o(Local1,0x12)";
    cfg.StartByteWriteCmd = L"Local1=Add(Local0,3); o(Local1,0x12)";
    // Completes on bit 3 and stops on bit 1, the bit that SmBusError 2 fails on.
    cfg.WaitByteCmd = L"Delay 10; Wait{8,0x8000,Local1=i(Local0); BkIf1(And(Local1,2)); And(Local1,8)}";
    cfg.ByteGetByte = L"Local1=Add(Local0,8); i(Local1)";
    cfg.StartBlockReadCmd = L"Local1=Add(Local0,3); o(Local1,0x15)";
    cfg.StartBlockWriteCmd = L"Local1=Add(Local0,3); o(Local1,0x15)";
    cfg.WaitBlockCmd = L"Delay 100; Wait{0x10,0x8000,Local1=i(Local0); BkIf1(And(Local1,2)); And(Local1,0x10)}";
    cfg.BlockOffset = L"Local9=8";
    cfg.BlockSetByte = L"Local1=Add(Local0,Local9); o(Local1,";
    cfg.BlockGetByte = L"Local1=Add(Local0,Local9); i(Local1)";
    // Eight bytes per block step starting at base+8. BlockNextCmd resets the status between steps
    // and breaks if any of bits 1, 3 or 4 (0x1a) is set.
    cfg.BlockCount = 8;
    cfg.BlockNextCmd = L"o(Local0,0xff); Wait{8,0x8000,Local1=i(Local0); BkIf1(And(Local1,0x1a)); And(Local1,8)}";
    cfg.BlockNextOffset = L"Local9=Add(Local9,1)";
    cfg.RestoreSmBus = L"Wpci(0,2,1,0x40,LocalD); Wpci16(0,2,1,0x20,LocalC); Wpci(0,2,1,4,LocalB); "
                       L"Wpci(0,2,0,0x77,LocalA)";
    cfg.StatusOk = 0;
    cfg.SmBusError = 2;
    cfg.ClockGenAddress = 0xD2;
    cfg.StartWordReadCmd = L"Local1=Add(Local0,3); o(Local1,0x13)";
    cfg.StartWordWriteCmd = L"Local1=Add(Local0,3); o(Local1,0x13)";
    cfg.WaitWordCmd = L"Delay 40;Wait{8,0x8000,Local1=i(Local0); BkIf1(And(Local1,2)); And(Local1,8)}";
    cfg.WordGetByte0 = L"Local1=Add(Local0,8); i(Local1)";
    cfg.WordGetByte1 = L"Local1=Add(Local0,9); i(Local1)";
    cfg.WordSetByte0 = L"Local1=Add(Local0,8); o(Local1,";
    cfg.WordSetByte1 = L"Local1=Add(Local0,9); o(Local1,";
    return cfg;
}

TSMBusCfg Sis964() {
    TSMBusCfg cfg = Sis962();
    cfg.Name = L"SiS 964";
    cfg.Detect = L"Local0=Rpci32(0,2,0,0); Sub(Local0,0x09641039)";
    // The init sets bits 0 and 1 of 00:02.0 offset 0x76. GetBase adds 0xE0 to the unmasked word at
    // 0x74; for example, 0x0C00 gives 0x0CE0. RestoreSmBus restores only that one byte.
    cfg.InitSmBus = L"LocalA=Rpci(0,2,0,76h); LocalB=Or(LocalA,3); Wpci(0,2,0,76h,LocalB)";
    cfg.GetBase = L"Local0=Rpci16(0,2,0,0x74); Local0=Add(Local0,0xe0)";
    cfg.RestoreSmBus = L"Wpci(0,2,0,76h,LocalA)";
    return cfg;
}

TSMBusCfg Sis965() {
    TSMBusCfg cfg = Sis962();
    cfg.Name = L"SiS 965/966";
    cfg.Detect = L"Local0=Rpci32(0,2,0,0); BkIf0(Sub(Local0,0x09651039)); Sub(Local0,0x09661039)";
    cfg.InitSmBus = L"LocalA=Rpci(0,2,0,76h); LocalB=Or(LocalA,3); Wpci(0,2,0,76h,LocalB)";
    // Same base source as SiS 964, with 0xD0 added instead of 0xE0.
    cfg.GetBase = L"Local0=Rpci16(0,2,0,0x74); Local0=Add(Local0,0xd0)";
    cfg.StartBlockReadCmd = L"Local1=Add(Local0,3); o(Local1,0x55)";
    cfg.StartBlockWriteCmd = L"Local1=Add(Local0,3); o(Local1,0x55)";
    cfg.WaitBlockCmd = L"Delay 100; Wait{0x10,0x8000,Local1=i(Local0); BkIf1(And(Local1,2)); And(Local1,0x18)}";
    cfg.BlockCount = 32;
    cfg.BlockNextCmd = L"o(Local0,0xff); Wait{8,0x8000,Local1=i(Local0); BkIf1(And(Local1,2)); And(Local1,0x18)}";
    // Local9 climbs by one, and when it reaches 0x10 it jumps to 0x15. Starting from 8, the 32
    // bytes use offsets 8..0x0F and then 0x15..0x2C.
    cfg.BlockNextOffset = L"Local9=Add(Local9,1); BkIf1(Sub(Local9, 0x10)); Local9=0x15";
    cfg.RestoreSmBus = L"Wpci(0,2,0,76h,LocalA)";
    return cfg;
}

TSMBusCfg Sis968() {
    TSMBusCfg cfg = Sis962();
    cfg.Name = L"SiS 968";
    cfg.Detect = L"Local0=Rpci32(0,2,0,0); Sub(Local0,0x09681039)";
    cfg.InitSmBus = L"LocalA=Rpci(0,2,0,0x9A); LocalB=Or(LocalA,3); Wpci(0,2,0,0x9A,LocalB)";
    // Reads the word at offset 0x9A, the same register the init sets bits 0 and 1 in. The 0xFF00
    // mask keeps only the byte at 0x9B, so those bits never enter the base.
    cfg.GetBase = L"Local0=Rpci16(0,2,0,0x9A); Local0=And(Local0,0xFF00)";
    cfg.ByteGetByte = L"Local1=Add(Local0,0x10); i(Local1)";
    cfg.WaitBlockCmd = L"Delay 100; Wait{8,0x8000,Local1=i(Local0); BkIf1(And(Local1,2)); And(Local1,8)}";
    cfg.BlockOffset = L"Local9=0x10";
    cfg.BlockCount = 32;
    // An empty BlockNextCmd issues nothing between bytes; the inherited BlockNextOffset still
    // steps Local9 up from 0x10.
    cfg.BlockNextCmd = L"";
    cfg.RestoreSmBus = L"Wpci(0,2,0,0x9A,LocalA)";
    cfg.WordGetByte0 = L"Local1=Add(Local0,0x10); i(Local1)";
    cfg.WordGetByte1 = L"Local1=Add(Local0,0x11); i(Local1)";
    cfg.WordSetByte0 = L"Local1=Add(Local0,0x10); o(Local1,";
    cfg.WordSetByte1 = L"Local1=Add(Local0,0x11); o(Local1,";
    return cfg;
}

// ---------------------------------------------------------------- VIA

TSMBusCfg Via8235() {
    TSMBusCfg cfg = IntelStyle();
    cfg.Name = L"VIA 8235/8237/8237A/8251";
    // The 0xF000FFFF mask keeps the low word and only the top nibble of the dword at 00:11.0
    // offset 0, so every ID with that nibble matches.
    cfg.Detect = L"Local0=Rpci32(0,17,0,0); Local0=And(Local0,0xF000FFFF); Sub(Local0,0x30001106)";
    cfg.InitSmBus = L"LocalA=Rpci(0,17,0,0xd2); LocalB=Rpci16(0,17,0,0xd0); BkIf1(And(LocalA,1); "
                    L"Local0=Or(LocalA,1); Wpci(0,17,0,0xd2,Local0); Wpci16(0,17,0,0xd0,0xc00)";
    cfg.GetBase = L"Local0=Rpci16(0,17,0,0xd0); Local0=and(Local0,0xfff0)";
    cfg.ClearStatus =
        BaseCheck + L"Wait{0,0x8000," + StopOnBadBase + L"o(Local0,0xff); Local1=i(Local0); and(Local1,0x1f)}";
    cfg.WaitByteCmd = L"Delay 10; Wait{2,0x8000,Local1=i(Local0); BkIf1(And(Local1,0x04)); And(Local1,2)}";
    cfg.WaitBlockCmd = L"Delay 100; Wait{2,0x8000,Local1=i(Local0); BkIf1(And(Local1,0x04)); And(Local1,2)}";
    cfg.BlockOffset = L"Local1=Add(Local0,2); i(Local1); Local9=7";
    cfg.BlockCount = 32;
    // The restore writes the saved base back before the saved byte at 0xd2.
    cfg.RestoreSmBus = L"Wpci16(0,17,0,0xd0,LocalB); Wpci(0,17,0,0xd2,LocalA)";
    cfg.WaitWordCmd = L"Delay 40;Wait{2,0x8000,Local1=i(Local0); BkIf1(And(Local1,0x04)); And(Local1,2)}";
    return cfg;
}

TSMBusCfg ViaVx900() {
    TSMBusCfg cfg = Via8235();
    cfg.Name = L"VIA VX900";
    cfg.Detect = L"Local0=Rpci32(0,17,0,0); Local0=And(Local0,0xF000FFFF); Sub(Local0,0x80001106)";
    // Same as the VIA 8235 wait, but it writes 0x00 after 0xff before reading the status back.
    cfg.ClearStatus = BaseCheck + L"Wait{0,0x8000," + StopOnBadBase +
                      L"o(Local0,0xff); o(Local0,0x00); Local1=i(Local0); and(Local1,0x1f)}";
    return cfg;
}

// ---------------------------------------------------------------- nVidia

// nVidia layout: protocol code at base+0, status at base+1, address at
// base+2, command at base+3, data from base+4, count at base+0x24.
TSMBusCfg NvidiaMcp2() {
    TSMBusCfg cfg;
    TSMBusConfig::InitCfg(&cfg);
    cfg.Name = L"nVidia MCP2";
    // An exact 32-bit match at 00:01.1. No InitSmBus or RestoreSmBus is set, so both keep the
    // InitCfg defaults.
    cfg.Detect = L"Local0=Rpci32(0,1,1,0); Sub(Local0,0x008410DE)";
    cfg.GetBase = L"Local0=Rpci16(0,1,1,0x50); Local0=And(Local0,0xFFF0)";
    cfg.ClearStatus = BaseCheck + L"Local1=Add(Local0,1);Loop{0x100," + StopOnBadBase +
                      L"o(Local1,0xff)}; Local1=Local3; Local1=";
    cfg.SetAddress = L"Local1=Add(Local0,2); o(Local1,";
    cfg.SetCommand = L"Local1=Add(Local0,3); o(Local1,";
    cfg.SetCounter = L"Local1=Add(Local0,0x24); o(Local1,";
    cfg.ByteSetByte = L"Local1=Add(Local0,4); o(Local1,";
    cfg.GetCounter = L"Local1=Add(Local0,0x24); i(Local1)";
    // Each read protocol code is its write code plus one: byte 6/7, word 8/9, block 0xA/0xB.
    cfg.StartByteReadCmd = L"o(Local0,0x7)";
    cfg.StartByteWriteCmd = L"o(Local0,0x6)";
    cfg.WaitByteCmd = L"Local1=Add(Local0,1);Wait{0x80,0x8000,Local2=i(Local1);BkIf0(Sub(Local2,0x80);Local2=4;Local2=}";
    cfg.ByteGetByte = L"Local1=Add(Local0,4); i(Local1)";
    cfg.StartBlockReadCmd = L"o(Local0,0xB)";
    cfg.StartBlockWriteCmd = L"o(Local0,0xA)";
    cfg.WaitBlockCmd =
        L"Local1=Add(Local0,1);Delay 300;Wait{0x80,0x8000,Local2=i(Local1);BkIf0(Sub(Local2,0x80);Local2=4;Local2=}";
    // The 32 block bytes run from base+4 to base+0x23, ending just below the count register at
    // base+0x24.
    cfg.BlockOffset = L"Local9=4";
    cfg.BlockSetByte = L"Local1=Add(Local0,Local9); o(Local1,";
    cfg.BlockGetByte = L"Local1=Add(Local0,Local9); i(Local1)";
    cfg.BlockCount = 32;
    cfg.BlockNextOffset = L"Local9=Add(Local9,1)";
    cfg.StatusOk = 0;
    cfg.SmBusError = 4;
    cfg.ClockGenAddress = 0xD2;
    cfg.StartWordReadCmd = L"o(Local0,0x9)";
    cfg.StartWordWriteCmd = L"o(Local0,0x8)";
    cfg.WaitWordCmd =
        L"Delay 40;Local1=Add(Local0,1);Wait{0x80,0x8000,Local2=i(Local1);BkIf0(Sub(Local2,0x80);Local2=4;Local2=}";
    cfg.WordGetByte0 = L"Local1=Add(Local0,4); i(Local1)";
    cfg.WordGetByte1 = L"Local1=Add(Local0,5); i(Local1)";
    cfg.WordSetByte0 = L"Local1=Add(Local0,4); o(Local1,";
    cfg.WordSetByte1 = L"Local1=Add(Local0,5); o(Local1,";
    return cfg;
}

TSMBusCfg NvidiaNforce3() {
    TSMBusCfg cfg = NvidiaMcp2();
    cfg.Name = L"nVidia nForce3/CK804";
    cfg.Detect = L"Local0=Rpci32(0,1,1,0); BkIf0(Sub(Local0,0x00E410DE)); Sub(Local0,0x005210DE)";
    // Adds a second controller whose base is the word at offset 0x54, masked like the first.
    cfg.GetBase2 = L"Local0=Rpci16(0,1,1,0x54); Local0=And(Local0,0xFFF0)";
    cfg.WaitByteCmd = L"Local1Add(Local0,1);Wait{0x80,0x8000,Local2=i(Local1);BkIf0(Sub(Local2,0x80);Local2=4;Local2=}";
    return cfg;
}

TSMBusCfg NvidiaMcpxx() {
    TSMBusCfg cfg = NvidiaMcp2();
    cfg.Name = L"nVidia MCPxx";
    // LocalF holds the function Detect found, and GetBase and GetBase2 read through it with
    // eRpci16 at offsets 0x20 and 0x24.
    cfg.Detect = L"LocalF=FpciClass(0x0C0500); Local0=Xor(LocalF,0xFFFF); BkIf1(Cmz(Local0)); "
                 L"Local0=eRpci16(LocalF,0); Sub(Local0,0x10DE)";
    cfg.GetBase = L"Local0=eRpci16(LocalF,0x20); Local0=And(Local0,0xFFF0)";
    cfg.GetBase2 = L"Local0=eRpci16(LocalF,0x24); Local0=And(Local0,0xFFF0)";
    cfg.ClearStatus = BaseCheck + L"Local1=Add(Local0,1);Loop{100," + StopOnBadBase +
                      L"o(Local1,0xff)}; Local1=Local3; Local1=";
    cfg.WaitByteCmd =
        L"Delay 10;Local1=Add(Local0,1);Wait{0x80,0x8000,Local2=i(Local1);BkIf0(Sub(Local2,0x80);Local2=4;Local2=}";
    cfg.WaitBlockCmd =
        L"Local1=Add(Local0,1);Delay 100;Wait{0x80,0x8000,Local2=i(Local1);BkIf0(Sub(Local2,0x80);Local2=4;Local2=}";
    return cfg;
}

// ---------------------------------------------------------------- ULI

// Intel-style registers with the start codes 0x50 (byte), 0x58 (word) and
// 0x68 (block); the controller is the function Detect found (LocalF).
TSMBusCfg Uli1563() {
    TSMBusCfg cfg = IntelStyle();
    cfg.Name = L"ULI M1563";
    cfg.Detect = L"LocalF=Fpci(0x156310b9); Local0=Xor(LocalF,0xFFFF); Cmz(Local0)";
    // Saves the word at offset 0x80 of the found function in LocalA and stops if its base bits are
    // set. Otherwise it writes 0xC03, which is base 0xC00 with bits 0 and 1 set. RestoreSmBus
    // writes LocalA back.
    cfg.InitSmBus = L"LocalA=eRpci16(LocalF,0x80); BkIf1(And(LocalA,0xFFF0)); eWpci16(LocalF,0x80,0xc03);";
    cfg.GetBase = L"Local0=eRpci16(LocalF,0x80); Local0=And(Local0,0xfff0)";
    cfg.ClearStatus = BaseCheck + L"Wait{0,0x8000," + StopOnBadBase + L"o(Local0,0xff); i(Local0)}";
    cfg.StartByteReadCmd = L"Local1=Add(Local0,2); o(Local1,0x50)";
    cfg.StartByteWriteCmd = L"Local1=Add(Local0,2); o(Local1,0x50)";
    cfg.WaitByteCmd = L"Delay 10; Wait{2,0x8000,Local1=i(Local0); BkIf1(And(Local1,0x04)); And(Local1,2)}";
    cfg.StartBlockReadCmd = L"Local1=Add(Local0,2); o(Local1,0x68)";
    cfg.StartBlockWriteCmd = L"Local1=Add(Local0,2); o(Local1,0x68)";
    // As on Intel ICHx, a block moves one byte per step from base+7. The per-byte wait also stops
    // on bit 1, the bit the byte waits complete on.
    cfg.WaitBlockCmd = L"Delay 100; Wait{0x80,0x8000,Local1=i(Local0); BkIf1(And(Local1,0x04)); And(Local1,0x80)}";
    cfg.BlockOffset = L"Local9=7";
    cfg.BlockCount = 1;
    cfg.BlockNextCmd = L"o(Local0,0xff); Wait{0x80,0x8000,Local1=i(Local0); BkIf1(And(Local1,0x04)); "
                       L"BkIf1(And(Local1,0x02)); And(Local1,0x80)}";
    cfg.RestoreSmBus = L"eWpci16(LocalF,0x80,LocalA);";
    cfg.StartWordReadCmd = L"Local1=Add(Local0,2); o(Local1,0x58)";
    cfg.StartWordWriteCmd = L"Local1=Add(Local0,2); o(Local1,0x58)";
    cfg.WaitWordCmd = L"Delay 40;Wait{2,0x8000,Local1=i(Local0); BkIf1(And(Local1,0x04)); And(Local1,2)}";
    return cfg;
}

// Same as ULI M1563 except for Name and the ID passed to Fpci; ULI M1575 below does the same.
TSMBusCfg Uli1573() {
    TSMBusCfg cfg = Uli1563();
    cfg.Name = L"ULI M1573";
    cfg.Detect = L"LocalF=Fpci(0x157310b9); Local0=Xor(LocalF,0xFFFF); Cmz(Local0)";
    return cfg;
}

TSMBusCfg Uli1575() {
    TSMBusCfg cfg = Uli1563();
    cfg.Name = L"ULI M1575";
    cfg.Detect = L"LocalF=Fpci(0x157510b9); Local0=Xor(LocalF,0xFFFF); Cmz(Local0)";
    return cfg;
}

// ---------------------------------------------------------------- ServerWorks

TSMBusCfg ServerWorks() {
    TSMBusCfg cfg = IntelStyle();
    cfg.Name = L"ServerWorks OSB4/CSB5";
    cfg.Detect = L"Local0=Rpci32(0,0xF,0,0); Local0=And(Local0,0xFF00FFFF); Sub(Local0,0x02001166)";
    // Here LocalF holds the saved byte at 00:0F.0 offset 0xD2, which gets bit 0 set. A base of
    // 0xC00 is written only when the word at 0x90 has no base bits. RestoreSmBus puts back only
    // the 0xD2 byte.
    cfg.InitSmBus = L"LocalF=Rpci(0,0xF,0,0xD2); Local0=Or(LocalF,1); Wpci(0,0xF,0,0xD2,Local0); "
                    L"Local0=Rpci16(0,0xF,0,0x90); BkIf1(And(Local0,0xFFF0)); Wpci16(0,0xF,0,0x90,0xC00)";
    cfg.GetBase = L"Local0=Rpci16(0,0xF,0,0x90); Local0=And(Local0,0xFFF0)";
    cfg.ClearStatus = BaseCheck + L"Loop{100," + StopOnBadBase + L"o(Local0,0xff)}; Local1=Local3; Local1=";
    cfg.WaitByteCmd = L"Delay 10;Wait{2,0x8000,Local1=i(Local0);BkIf1(And(Local1,4)); And(Local1,2)}";
    cfg.WaitBlockCmd = L"Delay 300; Wait{2,0x8000,Local1=i(Local0); BkIf1(And(Local1,4)); And(Local1,2)}";
    // The block is read from base+7, 32 bytes in one step, after a read of base+2.
    cfg.BlockOffset = L"Local1=Add(Local0,2); i(Local1); Local9=7";
    cfg.BlockCount = 32;
    cfg.RestoreSmBus = L"Wpci(0,0xF,0,0xD2,LocalF)";
    return cfg;
}

}  // namespace smbuscfg
