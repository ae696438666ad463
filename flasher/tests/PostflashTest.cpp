// The post-flash register steps on the SMBus, against the fixture's
// loopback register file at 0xD4, and with nothing answering at all.
#include "flasher/Postflash.h"

#include <gtest/gtest.h>

#include "flasher/tests/FlasherFixture.h"
#include "sim/LedController.h"
#include "sim/tables/Acpi.h"

namespace flashertest {
namespace {

using sim::tables::AaftModelRef;
using sim::tables::AaftSpec;
using sim::tables::Bytes;

// The first characters of the FAIL banner's top row. A mismatch message is checked to be followed
// by this text.
const std::string kBanner = "########    ###";

class PostflashTest : public FlasherFixture {
protected:
    // The trace is cleared last, so SmbusLog shows only the test's own transfers and not board
    // setup.
    void SetUp() override {
        FlasherFixture::SetUp();
        MakeBoard();
        UseLoopback();
        machine->ClearTrace();
    }

    // Makes the AAFT reader hold exactly these FuncId 27 entries.
    static void UseModelRefs(const std::vector<AaftModelRef>& refs) {
        // BuildAaft gets an empty second argument. The new TAAFT replaces any instance installed
        // by an earlier case.
        AaftSpec spec;
        spec.modelRefs = refs;
        TAAFT::SetInstanceForTesting(std::make_unique<TAAFT>(sim::tables::BuildAaft(spec, {})));
    }

    // A write fault on a register's bytes: it ignores writes.
    void IgnoreWrites(u8 reg) {
        // Each register owns 32 data bytes at LoopbackData + reg * 32; for example, reg 0x03
        // covers offsets 0x60 to 0x7F. The fault drops writes to all of them.
        sim::Fault f;
        f.op = sim::Op::MemWrite;
        f.first = LoopbackData + reg * 32u;
        f.last = f.first + 31;
        ASSERT_TRUE(machine->AddFault(f));
    }
};

TEST_F(PostflashTest, IntelStepsWriteAndReadBack) {
    IsIntelPlatform = true;
    SendCmdRpdHighLow();
    SendCmdRpdHighLow();
    SendCmdCpuType();
    ApplyBiosDefaultLed();
    // The log reads "W reg[bytes]" for a block write and "R reg" for a read back. The default
    // lighting writes 32, then 12, then 30, and reads only 30 back.
    EXPECT_EQ(SmbusLog(), "W61[00] R61 W61[00] R61 W03[01] R03 W32[01] W12[ff,00,00,05] W30[12] R30");
    EXPECT_EQ(ErrorFlag, 0);
    EXPECT_EQ(Out(), "");
}

TEST_F(PostflashTest, OtherProcessorsSetTheTimerRecord) {
    IsIntelPlatform = false;
    SetRegister(CMD_BIOS_TIMER_CFG, {0x11, 0x22, 0x33, 0x44, 0x55});
    machine->ClearTrace();
    SendCmdCpuType();
    SendCmdBiosTimerCfg();
    // The timer step reads 51 first. It rewrites bytes 1 and 2 as 0x03 and 0x20, keeps the other
    // three bytes as read, then reads the record back.
    EXPECT_EQ(SmbusLog(), "W03[00] R03 R51 W51[11,03,20,44,55] R51");
    EXPECT_EQ(Register(CMD_BIOS_TIMER_CFG, 5), (std::vector<u8> {0x11, 0x03, 0x20, 0x44, 0x55}));
    EXPECT_EQ(ErrorFlag, 0);
}

TEST_F(PostflashTest, AMismatchIsReportedAndTheStepsGoOn) {
    IgnoreWrites(CMD_RPD_HIGH_LOW);
    SetRegister(CMD_RPD_HIGH_LOW, {0xFF});
    SendCmdRpdHighLow();
    SendCmdCpuType();
    EXPECT_EQ(ErrorFlag, 1);
    const std::string out = Out();
    // The message starts with a newline, and the banner follows indented by 16 spaces.
    EXPECT_TRUE(out.starts_with("\nCMD_RPD_HIGH_LOW data not match. \n" + std::string(16, ' ') + kBanner)) << out;
    EXPECT_EQ(out.find("CMD_CPU_TYPE"), std::string::npos);
    // The write is logged with no bytes because the faulted register kept none. The next step
    // still runs and matches, since CMD_CPU_TYPE is absent from the output.
    EXPECT_EQ(SmbusLog(), "W61[] R61 W03[01] R03") << "the byte never reached the register";
}

TEST_F(PostflashTest, ReadBacksOfAnotherLengthAreMismatches) {
    struct Case {
        const char* what;
        u8 reg;
        u8 count;  // what the register announces after the write
        void (*step)();
        const char* message;
    } cases[] = {
        {"two bytes for one", CMD_CPU_TYPE, 2, SendCmdCpuType, "CMD_CPU_TYPE"},
        {"none for one", CMD_RPD_HIGH_LOW, 0, SendCmdRpdHighLow, "CMD_RPD_HIGH_LOW"},
        {"more than the buffer", CMD_RPD_HIGH_LOW, 20, SendCmdRpdHighLow, "CMD_RPD_HIGH_LOW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        machine->ClearFaults();
        SetRegister(c.reg, std::vector<u8>(c.count, 0x00));
        // Faulting the register's count byte at LoopbackCount + reg keeps the count set by
        // SetRegister, so the read back announces that length and not the length just written.
        sim::Fault f;  // the count stays as set
        f.op = sim::Op::MemWrite;
        f.first = f.last = LoopbackCount + c.reg;
        ASSERT_TRUE(machine->AddFault(f));
        ErrorFlag = 0;
        capture->Clear();
        c.step();
        EXPECT_EQ(ErrorFlag, 1);
        EXPECT_NE(Out().find(c.message), std::string::npos);
    }
}

TEST_F(PostflashTest, TimerRecordThatCannotBeReadIsNotWritten) {
    IsIntelPlatform = false;
    // With 0 bytes announced, the step writes nothing and goes straight to the mismatch report.
    SendCmdBiosTimerCfg();  // the register was never written: it announces 0 bytes
    EXPECT_EQ(SmbusLog(), "R51");
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_TRUE(Out().starts_with("\nCMD_BIOS_TIMER_CFG data not match. \n"));

    ErrorFlag = 0;
    SetRegister(CMD_BIOS_TIMER_CFG, {1, 2, 3, 4, 5});
    IgnoreWrites(CMD_BIOS_TIMER_CFG);
    // The record now reads as 1 to 5, but ignored writes leave those bytes in place, so the read
    // back differs from the updated record.
    SendCmdBiosTimerCfg();
    EXPECT_EQ(ErrorFlag, 1) << "the new value did not stay";
}

TEST_F(PostflashTest, NothingAnsweringMakesEveryStepAMismatch) {
    // Every step's read back fails here, and every step reports its own mismatch; none stops the
    // ones after it.
    TSMBusConfig::Release();  // the built-in definitions: this board has no controller
    IsIntelPlatform = false;
    SendCmdRpdHighLow();
    SendCmdCpuType();
    UseModelRefs({{"KVR_VEXA_DEFAULT", {0x11, 1, 2, 3}}});
    ApplyBiosDefaultLed();
    SendCmdBiosTimerCfg();
    const std::string out = Out();
    for (const char* message : {"CMD_RPD_HIGH_LOW", "CMD_CPU_TYPE", "CMD_LED_MODE", "CMD_BIOS_TIMER_CFG"})
        EXPECT_NE(out.find(std::string("\n") + message + " data not match. \n"), std::string::npos) << message;
    EXPECT_EQ(ErrorFlag, 1);
}

// Every step against the board's simulated LED controller, as after a flash.
TEST_F(PostflashTest, TheSimulatedControllerTakesEveryStep) {
    BoardSpec spec;
    spec.intel = false;
    spec.extra = "[pci 00:1f.4]\nid 0x8086 0xA3E2\nclass 0x0C0500\nword 0x04 0x0001\nbar 4 0x0000EFA1 32\n"
                 "[smbus-pch 00:1f.4]\n[led-controller]\nfirmware 1.2\n";
    MakeBoard(spec);
    TSMBusConfig::Release();  // the built-in definitions find the PCH's host
    IsIntelPlatform = false;
    SendCmdRpdHighLow();
    SendCmdCpuType();
    UseModelRefs({{"KVR_VEXA_DEFAULT", {0x12, 0xFF, 0x00, 0x00, 0x05}}});
    ApplyBiosDefaultLed();
    SendCmdBiosTimerCfg();
    EXPECT_EQ(ErrorFlag, 0) << Out();

    // The controller's state is read while the guard on the machine is held.
    sim::Machine::Guard g(*machine);
    const auto* st = machine->State<sim::LedControllerState>(u16(sim::DeviceKind::LedController));
    ASSERT_NE(st, nullptr);
    // Both bytes are 0 because this is a non-Intel run; the Intel run writes 01 to 03.
    EXPECT_EQ(st->rpdHighLow, 0);
    EXPECT_EQ(st->cpuType, 0);
    EXPECT_EQ(st->biosTimerCfg[1], 0x03);
    EXPECT_EQ(st->biosTimerCfg[2], 0x20);
    EXPECT_EQ(st->apply, 1);
    for (u8 c = 0; c < 4; ++c)  // the default lights every channel
        EXPECT_EQ(sim::LedLightText(sim::LedControllerLights(*st, c), 0x0102),
                  "breathing, colour FF 00 00, speed 5, saturation -");
}

// The entry's first byte is the mode written to 30, and the bytes after it go to the register with
// that number. 0xFF means no default, and nothing is written. The name must match in full. The
// last matching entry wins. Data beyond four bytes is cut to four.
TEST_F(PostflashTest, DefaultLightingEntry) {
    const Bytes long20(20, 0x33);
    struct Case {
        const char* what;
        std::vector<AaftModelRef> refs;
        const char* log;
    } cases[] = {
        {"breathing", {{"KVR_VEXA_DEFAULT", {0x12, 0xFF, 0x00, 0x00, 0x05}}}, "W32[01] W12[ff,00,00,05] W30[12] R30"},
        {"off: apply and mode only", {{"KVR_VEXA_DEFAULT", {0x10}}}, "W32[01] W30[10] R30"},
        {"no default", {{"KVR_VEXA_DEFAULT", {0xFF, 1, 2, 3}}}, ""},
        {"no entry", {{"KVR_ICP_PINS", {0x11, 1, 2, 3}}}, ""},
        {"a shorter name", {{"KVR_VEXA_DEFAUL", {0x11, 1, 2, 3}}}, ""},
        {"the last one counts", {{"KVR_VEXA_DEFAULT", {0x15, 9}}, {"OTHER", {0x11}}, {"KVR_VEXA_DEFAULT", {0x18, 7}}},
         "W32[01] W18[07] W30[18] R30"},
        {"longer than the buffer", {{"KVR_VEXA_DEFAULT", {0x14, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}}},
         "W32[01] W14[01,02,03,04] W30[14] R30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseModelRefs(c.refs);
        machine->ClearTrace();
        ApplyBiosDefaultLed();
        EXPECT_EQ(SmbusLog(), c.log);
    }
    // No case sets ErrorFlag, so a missing or disabled default is not treated as an error.
    EXPECT_EQ(ErrorFlag, 0);
}

}  // namespace
}  // namespace flashertest
