// The built-in definitions of Intel's ICH, PCH and SCH SMBus controllers and
// of AMD's, and the Intel-style register scripts most other chipsets share.
//
// Mended here, against the firmware tables' texts:
//  - the Intel ICH and PCH waits stop on a bus error (0x08) and a failed
//    transaction (0x10) as well as on a device error (0x04), and SmBusError
//    0x1C fails the transfer on each of them;
//  - the SCH fails on the error bits its own waits stop on (0x06);
//  - the Intel base scripts write the control byte at base+0xD, and
//    RestoreSmBus writes it back, only when the base passes the base check
//    (Builtincfgs.h);
//  - the ICH7..ICH10 scripts touch the root-complex register only when bit 0
//    of the root-complex base (00:1F.0 offset 0xF0) enables it;
//  - "Intel Avoton PCH" starts a block read as "Intel ICHx" does.
#include "smbus/Builtincfgs.h"

namespace smbuscfg {
namespace {

// Intel host status bits that fail a transfer: device error, bus error,
// failed transaction.
constexpr i32 IntelErrors = 0x1C;

// The status scripts of the Intel ICH and PCH hosts and of AMD's.
const UnicodeString IntelClearStatus =
    BaseCheck + L"Wait{0,0x8000," + StopOnBadBase + L"o(Local0,0xff); Local1=i(Local0); And(Local1,0x9f)}";
// The AMD wait tests the raw status read. The Intel one above masks it with 0x9f, so bits 5 and 6
// do not affect the value the Intel wait tests.
const UnicodeString AmdClearStatus = BaseCheck + L"Wait{0,0x8000," + StopOnBadBase + L"o(Local0,0xff); i(Local0)}";

// The control byte at base+0xD: the base script saves it in Local5 and
// writes `value`, RestoreSmBus writes it back; neither on a base that fails
// the base check.
UnicodeString SetControl(const wchar_t* value) {
    // The value is spliced in as text; for example, SetControl(L"2") ends in "o(Local1,2)". Local5
    // must not be reused by any script that runs between the base script and RestoreSmBus.
    return BaseCheck + StopOnBadBase + L"Local1=Add(Local0,0xD); Local5=i(Local1); o(Local1," + value + L")";
}
// The single-pass Loop keeps the base check's stop inside the restore of the control byte. The
// trailing "; " is there because every user appends its own PCI restores to this string.
const UnicodeString RestoreControl =
    BaseCheck + L"Loop{1," + StopOnBadBase + L"Local1=Add(Local0,0xD); o(Local1,Local5)}; ";

// Gives a definition holding only the defaults of InitCfg, which every builder here starts from.
TSMBusCfg Fresh() {
    TSMBusCfg cfg;
    TSMBusConfig::InitCfg(&cfg);
    return cfg;
}

// The PCH family member at `fn` of device 0x1F on `bus` (as script text).
TSMBusCfg PchAt(const UnicodeString& bus, const UnicodeString& fn) {
    // For example, bus "0" and fn "4" make `at` "(0,0x1f,4,", so the init reads
    // Rpci(0,0x1f,4,0x40). It saves that byte in Local6, then writes it back with bits 0..3
    // cleared and bit 0 set. RestoreSmBus later writes Local6 back.
    TSMBusCfg cfg = IntelStyle();
    const UnicodeString at = L"(" + bus + L",0x1f," + fn + L",";
    cfg.InitSmBus = L"Local6=Rpci" + at + L"0x40); Local7=And(Local6,0xF0); Local7=Or(Local7,1); Wpci" + at +
                    L"0x40,Local7)";
    // The I/O base is the word at offset 0x20 with its low four bits cleared. SetControl(L"2")
    // then writes 2 to base+0xD.
    cfg.GetBase = L"Local0=Rpci16" + at + L"0x20); Local0=And(Local0,0xfff0); " + SetControl(L"2");
    cfg.ClearStatus = IntelClearStatus;
    // The block wait stops on any IntelErrors bit and completes on bit 1. BlockCount 32 with
    // BlockOffset 7 places the block at base+7, reached by adding Local9 to Local0.
    cfg.WaitBlockCmd = L"Delay 10; Wait{2,0x8000,Local1=i(Local0); BkIf1(And(Local1,0x1C)); And(Local1,2)}";
    cfg.BlockOffset = L"Local1=Add(Local0,2); i(Local1); Local9=7";
    cfg.BlockCount = 32;
    cfg.RestoreSmBus = RestoreControl + L"Wpci" + at + L"0x40,Local6)";
    cfg.SmBusError = IntelErrors;
    return cfg;
}

// Copies Cannon Lake (bus 0, device 0x1F, function 4) whole and replaces only Name and Detect.
TSMBusCfg Pch(const wchar_t* name, const wchar_t* detect) {
    TSMBusCfg cfg = IntelCannonLake();
    cfg.Name = name;
    cfg.Detect = detect;
    return cfg;
}

// SetPageBegin zeroes base+3 and base+5, SetPageNum writes x to base+4, and SetPageEnd issues the
// same 0x48 start as a byte command.
void SetPageScripts(TSMBusCfg& cfg) {
    cfg.SetPageBegin = L"Local1=Add(Local0,3); o(Local1,0); Local1=Add(Local0,5); o(Local1,0)";
    cfg.SetPageNum = L"Local1=Add(Local0,4); Local9=[x];; o(Local1,Local9)";
    cfg.SetPageEnd = L"Local1=Add(Local0,2); o(Local1,0x48)";
}

}  // namespace

// Sets up the register layout used by the Intel-style hosts: status at base+0, start code at
// base+2, command at base+3, address at base+4, data at base+5 and base+6. The start codes are
// 0x48 for a byte, 0x4C for a word and 0x54 for a block. No InitSmBus, GetBase or ClearStatus is
// set here, so each user must supply Local0. The setter scripts end after "o(Local1," and take the
// value written after that text.
TSMBusCfg IntelStyle() {
    TSMBusCfg cfg = Fresh();
    cfg.SetAddress = L"Local1=Add(Local0,4); o(Local1,";
    cfg.SetCommand = L"Local1=Add(Local0,3); o(Local1,";
    cfg.SetCounter = L"Local1=Add(Local0,5); o(Local1,";
    cfg.ByteSetByte = L"Local1=Add(Local0,5); o(Local1,";
    cfg.GetCounter = L"Local1=Add(Local0,5); i(Local1)";
    cfg.StartByteReadCmd = L"Local1=Add(Local0,2); o(Local1,0x48)";
    cfg.StartByteWriteCmd = L"Local1=Add(Local0,2); o(Local1,0x48)";
    // The byte wait stops on bit 2 and completes on bit 1. SmBusError 4 fails only on that bit,
    // and PchAt and Intel ICHx widen it to IntelErrors.
    cfg.WaitByteCmd = L"Delay 10; Wait{2,0x8000,Local1=i(Local0); BkIf1(And(Local1,4)); And(Local1,2)}";
    cfg.ByteGetByte = L"Local1=Add(Local0,5); i(Local1)";
    cfg.StartBlockReadCmd = L"Local1=Add(Local0,2); o(Local1,0x54)";
    cfg.StartBlockWriteCmd = L"Local1=Add(Local0,2); o(Local1,0x54)";
    cfg.BlockSetByte = L"Local1=Add(Local0,Local9); o(Local1,";
    cfg.BlockGetByte = L"Local1=Add(Local0,Local9); i(Local1)";
    cfg.StartWordReadCmd = L"Local1=Add(Local0,2); o(Local1,0x4C)";
    cfg.StartWordWriteCmd = L"Local1=Add(Local0,2); o(Local1,0x4C)";
    cfg.WaitWordCmd = L"Delay 40;Wait{2,0x8000,Local1=i(Local0); BkIf1(And(Local1,4)); And(Local1,2)}";
    cfg.WordGetByte0 = L"Local1=Add(Local0,5); i(Local1)";
    cfg.WordGetByte1 = L"Local1=Add(Local0,6); i(Local1)";
    cfg.WordSetByte0 = L"Local1=Add(Local0,5); o(Local1,";
    cfg.WordSetByte1 = L"Local1=Add(Local0,6); o(Local1,";
    cfg.StatusOk = 0;
    cfg.SmBusError = 4;
    cfg.ClockGenAddress = 0xD2;
    return cfg;
}

// ---------------------------------------------------------------- ICH

TSMBusCfg IntelIchx() {
    TSMBusCfg cfg = IntelStyle();
    cfg.Name = L"Intel ICHx";
    // The 0xff00ffff mask keeps the low word and the top byte of the dword at 00:1F.0 offset 0.
    // The bkif0 ahead of the last Sub ends Detect on the first constant that matches.
    cfg.Detect = L"Local0=Rpci32(0,0x1f,0,0); Local0=And(Local0,0xff00ffff); bkif0(Sub(Local0,0x24008086)); "
                 L"Sub(Local0,0x26008086)";
    // The init saves the bytes at I/O base+0x69 and base+0x6A in Local7 and Local8 and writes 8 to
    // each. It clears bit 3 of 00:1F.0 offset 0xF2, keeping the old value in LocalA. It saves
    // 00:1F.3 offsets 4, 0x20 and 0x40 in LocalB..LocalD and writes 1 to offsets 0x40 and 4. It
    // writes a base of 0xC00 only when the saved base (LocalC & 0xFFF0) is zero.
    cfg.InitSmBus = L"Local6=Rpci16(0,0x1f,0,0x40); Local6=And(Local6,0xFFF0); Local6=Add(Local6,0x69); "
                    L"Local7=i(Local6); o(Local6,8); Local6=Add(Local6,1); Local8=i(Local6); o(Local6,8); "
                    L"LocalA=Rpci(0,0x1f,0,0xf2); Local0=And(LocalA,0xf7); Wpci(0,0x1f,0,0xf2,Local0); "
                    L"LocalB=Rpci(0,0x1f,3,4); LocalC=Rpci16(0,0x1f,3,0x20); LocalD=Rpci(0,0x1f,3,0x40); "
                    L"Wpci(0,0x1f,3,0x40,1); Wpci(0,0x1f,3,4,1); BkIf1(And(LocalC,0xFFF0)); "
                    L"Wpci16(0,0x1f,3,0x20,0xc00)";
    cfg.GetBase = L"Local0=Rpci16(0,0x1f,3,0x20); Local0=And(Local0,0xfff0); " + SetControl(L"0");
    cfg.ClearStatus = IntelClearStatus;
    cfg.GetCounter = L"Local1=Add(Local0,5); i(Local1,";
    // Blocks move one byte per step: BlockCount is 1 and BlockOffset 7 points at base+7. Each
    // further byte is taken by BlockNextCmd, which writes 0xff to status and waits on bit 7 again.
    cfg.WaitBlockCmd = L"Delay 200; Wait{0x80,0x8000,Local1=i(Local0); BkIf1(And(Local1,0x1C)); And(Local1,0x80)}";
    cfg.BlockOffset = L"Local9=7";
    cfg.BlockCount = 1;
    cfg.BlockNextCmd = L"o(Local0,0xff); Wait{0x80,0x8000,Local1=i(Local0); BkIf1(And(Local1,0x1C)); "
                       L"BkIf0(And(Local1,1)); And(Local1,0x80)}";
    // The restore undoes the init in reverse order: the control byte, then 00:1F.3, then 00:1F.0
    // offset 0xF2, and last the two bytes at base+0x69 and base+0x6A.
    cfg.RestoreSmBus = RestoreControl +
                       L"Wpci(0,0x1f,3,0x40,LocalD); Wpci16(0,0x1f,3,0x20,LocalC); Wpci(0,0x1f,3,4,LocalB); "
                       L"Wpci(0,0x1f,0,0xf2,LocalA); Local6=Rpci16(0,0x1f,0,0x40); Local6=And(Local6,0xFFF0); "
                       L"Local6=Add(Local6,0x69); o(Local6,Local7); Local6=Add(Local6,1); o(Local6,Local8)";
    cfg.SmBusError = IntelErrors;
    return cfg;
}

// Local4 keeps the root-complex base dword; its bit 0 says whether the
// register at base+0x3418 (address in LocalA, old value in LocalE) exists.
TSMBusCfg IntelIch7() {
    // Inherits every Intel ICHx script except Name, Detect, the init and restore, and a block wait
    // whose delay drops from 200 to 10.
    TSMBusCfg cfg = IntelIchx();
    cfg.Name = L"Intel ICH7/ICH8/ICH9/ICH10";
    cfg.Detect = L"Local0=Rpci32(0,0x1f,0,0); Local0=And(Local0,0xff00ffff); bkif0(Sub(Local0,0x27008086)); "
                 L"bkif0(Sub(Local0,0x28008086)); bkif0(Sub(Local0,0x29008086)); Sub(Local0,0x3A008086)";
    // LocalA is Local4 with its low 14 bits cleared, plus 0x3418. For example, Local4 = 0xFED1C001
    // gives LocalA = 0xFED1F418, and because bit 0 is set, bit 3 of that dword is cleared.
    cfg.InitSmBus = L"Local6=Rpci16(0,0x1f,0,0x40); Local6=And(Local6,0xFFF0); Local6=Add(Local6,0x69); "
                    L"Local7=i(Local6); o(Local6,8); Local6=Add(Local6,1); Local8=i(Local6); o(Local6,8); "
                    L"Local4=Rpci32(0,0x1f,0,0xf0); LocalA=And(Local4,0xFFFFC000); LocalA=Add(LocalA,0x3418); "
                    L"Loop{1,BkIf0(And(Local4,1)); LocalE=R32(LocalA); Local0=And(LocalE,0xFFFFFFF7); "
                    L"W32(LocalA,Local0)}; "
                    L"LocalB=Rpci(0,0x1f,3,4); LocalC=Rpci16(0,0x1f,3,0x20); LocalD=Rpci(0,0x1f,3,0x40); "
                    L"Wpci(0,0x1f,3,0x40,1); Wpci(0,0x1f,3,4,1); BkIf1(And(LocalC,0xFFF0)); "
                    L"Wpci16(0,0x1f,3,0x20,0xc00)";
    cfg.WaitBlockCmd = L"Delay 10; Wait{0x80,0x8000,Local1=i(Local0); BkIf1(And(Local1,0x1C)); And(Local1,0x80)}";
    cfg.RestoreSmBus = RestoreControl +
                       L"Wpci(0,0x1f,3,0x40,LocalD); Wpci16(0,0x1f,3,0x20,LocalC); Wpci(0,0x1f,3,4,LocalB); "
                       L"Loop{1,BkIf0(And(Local4,1)); W32(LocalA,LocalE)}; "
                       L"Local6=Rpci16(0,0x1f,0,0x40); Local6=And(Local6,0xFFF0); Local6=Add(Local6,0x69); "
                       L"o(Local6,Local7); Local6=Add(Local6,1); o(Local6,Local8)";
    return cfg;
}

// Keeps the Intel ICHx scripts but replaces GetCounter with a complete read of base+5. Its Detect
// shares its first comparison with Intel ICHx.
TSMBusCfg IntelAvoton() {
    TSMBusCfg cfg = IntelIchx();
    cfg.Name = L"Intel Avoton PCH";
    cfg.Detect = L"Local0=Rpci32(0,0x1f,0,0); Local0=And(Local0,0xff00ffff); bkif0(Sub(Local0,0x24008086)); "
                 L"Sub(Local0,0x1F008086)";
    cfg.GetCounter = L"Local1=Add(Local0,5); i(Local1)";
    // StartBlockReadCmd stays the one of "Intel ICHx": the block read is started.
    return cfg;
}

// ---------------------------------------------------------------- PCH

TSMBusCfg IntelCannonLake() {
    // Cannon Lake is the template that Pch copies for Comet, Rocket, Tiger, Elkhart and Alder
    // Lake, Skylake PCH, Kaby lake and Denverton.
    TSMBusCfg cfg = PchAt(L"0", L"4");
    cfg.Name = L"Intel Cannon Lake";
    cfg.Detect = L"Local0=Rpci32(0,0x1f,4,0); Local0=And(Local0,0xff00ffff); bkif0(Sub(Local0,0xA3008086));";
    return cfg;
}

TSMBusCfg IntelCometLake() {
    return Pch(L"Intel Comet Lake",
               L"Local0=Rpci32(0,0x1f,4,0); Local0=And(Local0,0xff00ffff); bkif0(Sub(Local0,0x06008086));");
}

TSMBusCfg IntelRocketLake() {
    return Pch(L"Intel Rocket Lake",
               L"Local0=Rpci32(0,0x1f,4,0); Local0=And(Local0,0xff00ffff); bkif0(Sub(Local0,0x43008086));");
}

TSMBusCfg IntelTigerLake() {
    return Pch(L"Intel Tiger Lake",
               L"Local0=Rpci32(0,0x1f,4,0); Local0=And(Local0,0xff00ffff); bkif0(Sub(Local0,0xA0008086));");
}

TSMBusCfg IntelElkhartLake() {
    return Pch(L"Intel Elkhart Lake",
               L"Local0=Rpci32(0,0x1f,4,0); Local0=And(Local0,0xff00ffff); bkif0(Sub(Local0,0x4B008086));");
}

TSMBusCfg IntelAlderLake() {
    return Pch(L"Intel Alder Lake",
               L"Local0=Rpci32(0,0x1f,4,0); Local0=And(Local0,0xff00ffff); bkif0(Sub(Local0,0x7A008086));");
}

// Adds the byte-register page scripts, whose page numbers 0x6C and 0x6E are passed as x to
// SetPageNum.
TSMBusCfg IntelSkylake() {
    TSMBusCfg cfg = Pch(L"Intel Skylake PCH", L"Local0=Rpci32(0,0x1f,4,0); Local0=And(Local0,0xff00ffff); "
                                              L"bkif0(Sub(Local0,0xA1008086));");
    cfg.GetCounter = L"Local1=Add(Local0,5); i(Local1,";
    SetPageScripts(cfg);
    cfg.PageNum0 = 0x6C;
    cfg.PageNum1 = 0x6E;
    return cfg;
}

TSMBusCfg IntelKabyLake() {
    TSMBusCfg cfg = Pch(L"Intel Kaby lake", L"Local0=Rpci32(0,0x1f,4,0); Local0=And(Local0,0xff00ffff); "
                                            L"bkif0(Sub(Local0,0xA2008086)); bkif0(Sub(Local0,0x9D008086));");
    SetPageScripts(cfg);
    cfg.PageNum0 = 0x6C;
    cfg.PageNum1 = 0x6E;
    return cfg;
}

// Denverton takes the page scripts but not the Skylake page numbers, so PageNum0 and PageNum1 stay
// as InitCfg set them.
TSMBusCfg Denverton() {
    TSMBusCfg cfg =
        Pch(L"Denverton", L"Local0=Rpci32(0,0x1f,4,0); Local0=And(Local0,0xff00ffff); bkif0(Sub(Local0,0x19008086));");
    SetPageScripts(cfg);
    return cfg;
}

TSMBusCfg IntelArrowLake() {
    // Same scripts as Cannon Lake, but the controller sits on bus 0x80, both in `at` and in
    // Detect.
    TSMBusCfg cfg = PchAt(L"0x80", L"4");
    cfg.Name = L"Intel Arrow Lake";
    cfg.Detect = L"Local0=Rpci32(0x80,0x1f,4,0); Local0=And(Local0,0xff00ffff); bkif0(Sub(Local0,0x7F008086));";
    return cfg;
}

TSMBusCfg IntelPchP67() {
    TSMBusCfg cfg = PchAt(L"0", L"3");
    cfg.Name = L"Intel PCH/P67/Z77/Z87";
    cfg.Detect = L"Local0=Rpci32(0,0x1f,3,0); Local0=And(Local0,0xff00ffff); bkif0(Sub(Local0,0x3B008086));"
                 L"bkif0(Sub(Local0,0x1C008086));bkif0(sub(Local0, 0x1D008086));bkif0(sub(Local0, 0x1E008086));"
                 L"bkif0(sub(Local0, 0x8C008086));bkif0(sub(Local0, 0x0F008086));bkif0(sub(Local0, 0x8D008086));"
                 L"bkif0(sub(Local0, 0x0F008086));bkif0(sub(Local0, 0x22008086))";
    cfg.GetCounter = L"Local1=Add(Local0,5); i(Local1,";
    return cfg;
}

// Narrows the P67 Detect to one of its own comparisons, so any device this matches also matches
// "Intel PCH/P67/Z77/Z87".
TSMBusCfg IntelBraswell() {
    TSMBusCfg cfg = IntelPchP67();
    cfg.Name = L"Intel Braswell PCH";
    cfg.Detect = L"Local0=Rpci32(0,0x1f,3,0); Local0=And(Local0,0xff00ffff); bkif0(Sub(Local0,0x22008086));";
    return cfg;
}

TSMBusCfg IntelGeminiLake() {
    // Function 1 of device 0x1F; Apollo Lake below copies this definition and changes only Name
    // and Detect.
    TSMBusCfg cfg = PchAt(L"0", L"1");
    cfg.Name = L"Intel Gemini Lake";
    cfg.Detect = L"Local0=Rpci32(0,0x1f,1,0); Local0=And(Local0,0xff00ffff); bkif0(Sub(Local0,0x31008086))";
    return cfg;
}

TSMBusCfg IntelApolloLake() {
    TSMBusCfg cfg = IntelGeminiLake();
    cfg.Name = L"Intel Apollo Lake";
    cfg.Detect = L"Local0=Rpci32(0,0x1f,1,0); Local0=And(Local0,0xff00ffff); bkif0(Sub(Local0,0x5A008086))";
    return cfg;
}

// ---------------------------------------------------------------- SCH

TSMBusCfg IntelSch() {
    // The SCH uses its own layout: the start code goes to base+0, status is at base+1, address at
    // base+4, command at base+5, and data at base+6 and base+7. Block data starts at base+0x20.
    TSMBusCfg cfg = Fresh();
    cfg.Name = L"Intel SCH";
    cfg.Detect = L"Local0=Rpci32(0,0x1f,0,0); Sub(Local0,0x81198086)";
    // Local6 is saved before the break, so RestoreSmBus writes back the original dword whether or
    // not the init wrote 0x80000C00. It writes that value only when the base bits (0xFFC0) are
    // zero.
    cfg.InitSmBus = L"Local6=Rpci32(0,0x1f,0,0x40); BkIf1(And(Local6,0xFFC0)); Wpci32(0,0x1f,0,0x40,0x80000C00)";
    cfg.GetBase = L"Local0=Rpci16(0,0x1f,0,0x40); Local0=And(Local0,0xFFC0)";
    // Writes 7 to status at base+1 and tests bits 1..3 (0xE) of the read-back.
    cfg.ClearStatus = BaseCheck + L"Local1=Add(Local0,1); Wait{0,0x8000," + StopOnBadBase +
                      L"o(Local1,0x7); Local2=i(Local1); And(Local2,0xE)}";
    cfg.SetAddress = L"Local1=Add(Local0,4); o(Local1,";
    cfg.SetCommand = L"Local1=Add(Local0,5); o(Local1,";
    cfg.SetCounter = L"Local1=Add(Local0,6); o(Local1,";
    cfg.ByteSetByte = L"Local1=Add(Local0,6); o(Local1,";
    cfg.GetCounter = L"Local1=Add(Local0,6); i(Local1,";
    cfg.StartByteReadCmd = L"o(Local0,0x12)";
    cfg.StartByteWriteCmd = L"o(Local0,0x12)";
    // Stops on bits 1 or 2 (0x6) and completes on bits 0 or 3 (0x9) of the status at base+1.
    cfg.WaitByteCmd = L"Delay 10; Local1=Add(Local0,1); Wait{1,0x8000,Local2=i(Local1); BkIf1(And(Local2,0x6)); "
                      L"And(Local2,0x9)}";
    cfg.ByteGetByte = L"Local1=Add(Local0,6); i(Local1)";
    cfg.StartBlockReadCmd = L"o(Local0,0x15)";
    cfg.StartBlockWriteCmd = L"o(Local0,0x15)";
    cfg.WaitBlockCmd = L"Delay 200; Local1=Add(Local0,1); Wait{1,0x8000,Local2=i(Local1); BkIf1(And(Local2,0x6)); "
                       L"And(Local2,0x9)}";
    // Block bytes advance one at a time from base+0x20, so 32 bytes cover base+0x20..base+0x3F.
    cfg.BlockOffset = L"Local9=0x20";
    cfg.BlockSetByte = L"Local1=Add(Local0,Local9); o(Local1,";
    cfg.BlockGetByte = L"Local1=Add(Local0,Local9); i(Local1)";
    cfg.BlockCount = 32;
    cfg.BlockNextOffset = L"Local9=Add(Local9,1)";
    cfg.RestoreSmBus = L"Wpci32(0,0x1f,0,0x40,Local6)";
    cfg.StatusOk = 0;
    cfg.SmBusError = 6;  // the bits its waits stop on
    cfg.ClockGenAddress = 0xD2;
    cfg.StartWordReadCmd = L"o(Local0,0x13)";
    cfg.StartWordWriteCmd = L"o(Local0,0x13)";
    cfg.WaitWordCmd = L"Delay 40; Local1=Add(Local0,1); Wait{1,0x8000,Local2=i(Local1); BkIf1(And(Local2,0x6)); "
                      L"And(Local2,0x9)}";
    cfg.WordGetByte0 = L"Local1=Add(Local0,6); i(Local1)";
    cfg.WordGetByte1 = L"Local1=Add(Local0,7); i(Local1)";
    cfg.WordSetByte0 = L"Local1=Add(Local0,6); o(Local1,";
    cfg.WordSetByte1 = L"Local1=Add(Local0,7); o(Local1,";
    return cfg;
}

// ---------------------------------------------------------------- AMD

TSMBusCfg AtiSb() {
    TSMBusCfg cfg = IntelStyle();
    cfg.Name = L"ATI SB400/SB600/SB700/SB800/Hudson";
    cfg.Detect = L"Local0=Rpci32(0,20,0,0); BkIf0(Sub(Local0,0x43721002)); BkIf0(Sub(Local0,0x780B1022));"
                 L"Sub(Local0,0x43851002)";
    // Takes the word at 00:14.0 offset 0x90, masked to 0xFFF0, and stops if it is nonzero.
    // Otherwise it reads the dword at 0xFED8032C. Unless the dword at 00:00.0 equals 0x15661022,
    // it then replaces that value with the high byte of the word at 0xFED80300; for example,
    // 0x0B21 becomes 0x0B00.
    cfg.GetBase = L"Local0=Rpci16(0,20,0,0x90); Local0=And(Local0,0xFFF0); BkIf1(Sub(Local0,0)); "
                  L"Local0=R32(0xFED8032C); Local0=And(Local0,0xFFF0); Local1=Rpci32(0,0,0,0); "
                  L"BkIf1(Sub(Local1,0x15661022)); Local0=R16(0xFED80300); Local0=And(Local0,0xFF00)";
    cfg.ClearStatus = AmdClearStatus;
    // The ATI block wait keeps the byte wait's bits, stopping on bit 2 and completing on bit 1,
    // but delays 300 first. Promontory shortens that delay to 10.
    cfg.WaitBlockCmd = L"Delay 300; Wait{0x2,0x8000,Local1=i(Local0); BkIf1(And(Local1,4)); And(Local1,0x2)}";
    cfg.BlockOffset = L"Local1=Add(Local0,2); i(Local1); Local9=7";
    cfg.BlockCount = 32;
    return cfg;
}

TSMBusCfg AmdPromontory() {
    TSMBusCfg cfg = AtiSb();
    cfg.Name = L"AMD Promontory";
    cfg.Detect = L"Local0=Rpci32(0,20,0,0); BkIf0(Sub(Local0,0x790B1022));";
    cfg.GetBase = L"Local0=R16(0xFED80300); Local0=And(Local0,0xFF00)";
    // The two masks differ only in bit 5, so GetBase2 gives a different base only when that bit
    // reads set. For example, 0x0B20 gives 0x0B00 and 0x0B20.
    cfg.GetBase2 = L"Local0=R16(0xFED80300); Local0=And(Local0,0xFF20)";
    cfg.WaitBlockCmd = L"Delay 10; Wait{0x2,0x8000,Local1=i(Local0); BkIf1(And(Local1,4)); And(Local1,0x2)}";
    return cfg;
}

}  // namespace smbuscfg
