// The register protocol against the simulated LED controller: the version
// at start, the accessors' trace lines, and replies of every count.
#include "lighting/Nv76e885.h"

#include <gtest/gtest.h>

#include <cstring>

#include "lighting/tests/LedControlFixture.h"

namespace lightingtest {
namespace {

class Nv76e885Test : public LedControlFixture {
protected:
    // Every test starts from a fresh simulated LED board with its default firmware.
    void SetUp() override {
        LedControlFixture::SetUp();
        MakeLedBoard();
    }
};

TEST_F(Nv76e885Test, TheVersionWordAtStart) {
    struct Case {
        const char* firmware;
        u16 word;
        const char* status;
    };
    // The version word is major times 256 plus minor, so "1.2" gives 0x0102, which is 258. The
    // status shows the dotted text followed by the word in decimal.
    const Case cases[] = {
        {"firmware 0.13\n", 13, "NV51 Version: 0.13(13]"},
        {"firmware 0.14\n", 14, "NV51 Version: 0.14(14]"},
        {"firmware 1.0\n", 256, "NV51 Version: 1.0(256]"},
        {"firmware 1.2\n", 0x0102, "NV51 Version: 1.2(258]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        // A new board per case, and a new TNV76E885 below, are needed because the version is read
        // when the object is built.
        MakeLedBoard(c.firmware);
        capture->Clear();
        TNV76E885 nv;
        EXPECT_TRUE(nv.IsSupported());
        EXPECT_NE(Log().find(std::string("NV51 ... [") + c.status), std::string::npos) << Log();
        u16 word = 0;
        // ReadVersion hands back the same word that the start read logged.
        EXPECT_TRUE(nv.ReadVersion(&word));
        EXPECT_EQ(word, c.word);
    }
}

// A controller that misses the version read at start (busy, or just out of
// reset) is asked again; only one that keeps silent counts as absent.
TEST_F(Nv76e885Test, AMissedVersionReadAtStartIsAskedAgain) {
    // In the transfer trace, R00 is a read of register 00 that got an answer and X00 is one that
    // did not. At most three attempts are made: three misses and a controller that never answers
    // give the same trace, and both end unsupported.
    const struct {
        i32 misses;  // -1: never answers
        bool supported;
        const char* transfers;
        const char* status;
    } cases[] = {
        {0, true, "R00", "NV51 Version: 1.2(258]"},
        {1, true, "X00 R00", "NV51 Version: 1.2(258]"},
        {2, true, "X00 X00 R00", "NV51 Version: 1.2(258]"},
        {3, false, "X00 X00 X00", "NV51 Not Support!]"},
        {-1, false, "X00 X00 X00", "NV51 Not Support!]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.misses);
        MakeLedBoard();
        // Zero misses injects no fault.
        if (c.misses) ControllerFault(sim::LED_FAULT_NO_ANSWER, CMD_VERSION, 0, c.misses);
        capture->Clear();
        // Cleared so that Transfers() shows only what the constructor below sent.
        machine->ClearTrace();
        TNV76E885 nv;
        EXPECT_EQ(nv.IsSupported(), c.supported);
        EXPECT_EQ(Transfers(), c.transfers);
        EXPECT_NE(Log().find(std::string("NV51 ... [") + c.status), std::string::npos) << Log();
    }
}

// Mode starts at 0x5A and the trace shows 0x5A although the call stores LED_MODE_STATIC. So the
// logged byte is the buffer's content before the transfer, and only the getter and SetLedChannel
// print one. The wave setter with a null buffer is logged but sends nothing, so the transfers end
// with the static colour write.
TEST_F(Nv76e885Test, EachAccessorTracesItsNameAndTheByteItsBufferHeld) {
    TNV76E885 nv;
    capture->Clear();
    machine->ClearTrace();
    u8 mode = 0x5A, channel = 2, apply = 1;
    u8 colour[3] = {1, 2, 3};
    EXPECT_TRUE(nv.GetLedMode(&mode));
    EXPECT_TRUE(nv.SetLedChannel(&channel));
    EXPECT_TRUE(nv.SetLedApply(&apply));
    EXPECT_TRUE(nv.SetLedStaticProperty(colour));
    EXPECT_FALSE(nv.SetLedWaveProperty(nullptr));  // traced, not sent
    EXPECT_EQ(mode, LED_MODE_STATIC);
    EXPECT_EQ(Log(),
              "GetLedMode ... [Mode = 0x5A]\n"
              "SetLedChannel ... [Channel = 0x02]\n"
              "SetLedApply ... []\n"
              "SetLedStaticProperty ... []\n"
              "SetLedWaveProperty ... []\n");
    EXPECT_EQ(Transfers(), "R30 W31[02] W32[01] W11[01,02,03]");
}

// Each register is given replies announcing 0 bytes, 1 byte, its exact length and 32 bytes; only
// the exact length is accepted.
TEST_F(Nv76e885Test, OnlyAReplyOfTheRegistersLengthIsTaken) {
    TNV76E885 nv;
    struct Case {
        const char* what;
        u8 reg;
        bool (TNV76E885::*get)(u8*);
    };
    const Case registers[] = {
        {"mode", CMD_LED_MODE, &TNV76E885::GetLedMode},
        {"static", CMD_LED_STATIC_PROPERTY, &TNV76E885::GetLedStaticProperty},
        {"breathing", CMD_LED_BREATHING_PROPERTY, &TNV76E885::GetLedBreathingProperty},
    };
    for (const Case& r : registers) {
        const u8 length = nv51::RegisterLength(r.reg);
        for (u8 count : {u8(0), u8(1), length, u8(32)}) {
            SCOPED_TRACE(std::string(r.what) + " announcing " + std::to_string(count));
            // Faults are cleared so that only this count's fault applies.
            machine->ClearFaults();
            ControllerFault(sim::LED_FAULT_WRONG_COUNT, r.reg, count);
            // 0xA5 marks the bytes a read must not touch.
            u8 buffer[4] = {0xA5, 0xA5, 0xA5, 0xA5};
            const bool taken = (nv.*r.get)(buffer);
            EXPECT_EQ(taken, count == length);
            // A reply not taken leaves the buffer; none reaches past the register.
            for (u8 i = taken ? length : 0; i < 4; ++i) EXPECT_EQ(buffer[i], 0xA5) << "byte " << int(i);
        }
    }
    // The version, read at start.
    for (u8 count : {u8(0), u8(1), u8(2), u8(32)}) {
        SCOPED_TRACE("version announcing " + std::to_string(count));
        machine->ClearFaults();
        ControllerFault(sim::LED_FAULT_WRONG_COUNT, CMD_VERSION, count);
        TNV76E885 again;
        EXPECT_EQ(again.IsSupported(), count == 2);
    }
}

// The count carries the buffer's size in and the device's count out; here the simulated register
// answers with five bytes.
TEST_F(Nv76e885Test, TheRawReadReportsTheDevicesCountWithinTheBuffer) {
    TNV76E885 nv;
    u8 buffer[5] = {};
    i32 count = 5;
    EXPECT_TRUE(nv.ReadCommand(CMD_BIOS_TIMER_CFG, buffer, &count));
    EXPECT_EQ(count, 5);
    EXPECT_EQ(buffer[2], 0x27);
    // A six-byte reply no longer fits the five-byte buffer, so the read fails.
    ControllerFault(sim::LED_FAULT_WRONG_COUNT, CMD_BIOS_TIMER_CFG, 6);
    count = 5;
    EXPECT_FALSE(nv.ReadCommand(CMD_BIOS_TIMER_CFG, buffer, &count));  // more than the buffer holds
    // A null buffer makes both the read and the write fail.
    EXPECT_FALSE(nv.ReadCommand(CMD_BIOS_TIMER_CFG, nullptr, &count));
    EXPECT_FALSE(nv.WriteCommand(CMD_BIOS_TIMER_CFG, nullptr, 5));
}

}  // namespace
}  // namespace lightingtest
