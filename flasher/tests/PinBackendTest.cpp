// The two pin back-ends, seen in the simulated machine's trace: the PCH pads
// as memory dwords, the super-I/O through ports 0x2E/0x2F (answered here by
// a small register-file model of the chip that lives in this test only).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "flasher/Icplink.h"
#include "flasher/Icppins.h"
#include "flasher/Nctsio.h"
#include "flasher/tests/FlasherFixture.h"
#include "sim/Device.h"

namespace flashertest {
namespace {

// ---- PCH pads ----

class PchBackendTest : public FlasherFixture {
protected:
    void MakePchBoard(u32 rst, u32 clk, u32 dat, u16 lpc = 0x7A51) {
        BoardSpec spec;
        spec.lpcDevice = lpc;
        char lines[160];
        std::snprintf(lines, sizeof lines, "ram 0xFDAE0000 0x1000\ndword 0xFDAE04C8 0x%08X\ndword 0xFDAE07E0 0x%08X\n"
                      "dword 0xFDAE07E8 0x%08X\n", rst, clk, dat);
        spec.memory = lines;
        MakeBoard(spec);
    }
    // Memory and port accesses since the last ClearTrace, as "W RST 200".
    std::string Accesses() const {
        std::string out;
        for (const auto& e : machine->Trace()) {
            std::string what;
            if (e.op == sim::Op::PortRead || e.op == sim::Op::PortWrite) what = "PORT";
            if (e.op == sim::Op::MemRead || e.op == sim::Op::MemWrite) {
                const char* pad = e.address == PchPadRst ? "RST" : e.address == PchPadClk ? "CLK"
                                : e.address == PchPadDat ? "DAT" : "?";
                char text[32];
                if (e.op == sim::Op::MemWrite)
                    std::snprintf(text, sizeof text, "W %s %X", pad, static_cast<unsigned>(e.value));
                else
                    std::snprintf(text, sizeof text, "R %s", pad);
                what = text;
            }
            if (!what.empty()) out += (out.empty() ? "" : ", ") + what;
        }
        return out;
    }
    u32 Pad(u64 address) const {
        u32 v = 0;
        machine->PeekMemory(address, &v, 4);
        return v;
    }
};

TEST_F(PchBackendTest, PadsAreDrivenWithThreeValuesAndRestoredAsFound) {
    MakePchBoard(0x44000201, 0x44000100, 0x44000200);
    ASSERT_TRUE(SelectPinBackend(L"Bracken Velo"));
    EXPECT_TRUE(IsIntelPlatform);
    EXPECT_TRUE(PushPullBoard);
    EXPECT_FALSE(SioDriveModeBoard);
    machine->ClearTrace();

    IcpPinOps.Init();
    IcpPinOps.SetRst(1);
    IcpPinOps.SetClk(1);
    IcpPinOps.SetDat(0);
    SioSelectRstDevice();
    SioSelectClkDevice();
    SioSelectDatDevice();
    SioDatToOutput();
    IcpPinOps.DatToInput();
    EXPECT_EQ(IcpPinOps.ReadDat(), 0);
    u32 high = 0x102;
    machine->PokeMemory(PchPadDat, &high, 4);
    EXPECT_EQ(IcpPinOps.ReadDat(), 1);
    IcpPinOps.Init();  // a second Init keeps what the first one found
    IcpPinOps.Restore();
    EXPECT_EQ(Accesses(),
              "R RST, R CLK, R DAT, W RST 200, W CLK 200, W DAT 200, W RST 201, W CLK 201, W DAT 200, W DAT 100, "
              "R DAT, R DAT, W RST 200, W CLK 200, W DAT 200, W RST 201, W CLK 100, W DAT 200");
    EXPECT_EQ(Pad(PchPadRst), 0x201u);
}

TEST_F(PchBackendTest, AResetFoundHeldLowIsReleased) {
    MakePchBoard(0x200, 0x100, 0x100);
    ASSERT_TRUE(SelectPinBackend(L"Bracken Duro"));
    IcpPinOps.Init();
    IcpPinOps.Restore();
    EXPECT_EQ(Pad(PchPadRst), 0x201u);
    EXPECT_EQ(Pad(PchPadClk), 0x100u);
}

TEST_F(PchBackendTest, AnUnknownChipsetIsNotDriven) {
    MakePchBoard(0x201, 0x100, 0x100, 0x1234);
    EXPECT_FALSE(SelectPinBackend(L"Bracken Velo"));
    machine->ClearTrace();
    IcpPinOps.Init();
    IcpPinOps.SetRst(0);
    IcpPinOps.Restore();
    EXPECT_EQ(Accesses(), "");
}

// ---- super-I/O ----

// The chip's configuration ports: 0x87 0x87 to the index port enters, 0xAA
// leaves; register 0x07 selects the logical device; registers below 0x30
// are global.
class TestSuperIo : public sim::DeviceModel {
public:
    static constexpr u16 kKind = 0x7E01;
    u16 Kind() const override { return kKind; }
    const char* Name() const override { return "test-superio"; }

    bool Read(sim::DeviceContext&, const sim::IoClaim&, u64 offset, u8, u64& value) override {
        value = !entered ? 0xFF : offset == 0 ? index : Register();
        return true;
    }
    bool Write(sim::DeviceContext&, const sim::IoClaim&, u64 offset, u8, u64 value) override {
        const u8 v = static_cast<u8>(value);
        if (offset == 0) {
            if (!entered) {
                keys = v == SIO_ENTER_KEY ? keys + 1 : 0;
                entered = keys == 2;
            } else if (v == SIO_EXIT_KEY) {
                entered = false;
                keys = 0;
            } else {
                index = v;
            }
        } else if (entered) {
            Register() = v;
        }
        return true;
    }
    u8& Register() { return index < 0x30 ? global[index] : devices[global[SIO_LDN_SELECT] & 0x0F][index]; }
    u8& At(u8 device, u8 reg) { return devices[device][reg]; }
    void Reset(u16 chip) {
        std::memset(global, 0, sizeof global);
        std::memset(devices, 0, sizeof devices);
        global[SIO_CHIP_ID_HIGH] = static_cast<u8>(chip >> 8);
        global[SIO_CHIP_ID_LOW] = static_cast<u8>(chip);
        entered = false;
        keys = 0;
        index = 0;
    }

    bool entered = false;
    int keys = 0;
    u8 index = 0;
    u8 global[0x30] = {};
    u8 devices[16][256] = {};
};

TestSuperIo& SuperIoModel() {
    static TestSuperIo model;
    return model;
}

class SioBackendTest : public FlasherFixture {
protected:
    void MakeSioBoard(u16 chip, const std::string& name) {
        BoardSpec spec;
        spec.intel = false;
        spec.name = name;
        MakeBoard(spec);
        sim::RegisterDeviceModel(&SuperIoModel());
        SuperIoModel().Reset(chip);
        ASSERT_TRUE(machine->ClaimPorts(SIO_INDEX_PORT, 2, TestSuperIo::kKind, 0, 0));
    }
    // Port accesses since the last ClearTrace: "87 87 21 >C5 ..." with the
    // index port's writes bare, data writes as "=v" and data reads as ">v".
    std::string Ports() const {
        std::string out;
        char text[8];
        for (const auto& e : machine->Trace()) {
            if (e.op == sim::Op::PortWrite && e.address == SIO_INDEX_PORT) std::snprintf(text, sizeof text, "%02X", unsigned(e.value));
            else if (e.op == sim::Op::PortWrite) std::snprintf(text, sizeof text, "=%02X", unsigned(e.value));
            else if (e.op == sim::Op::PortRead && e.address == SIO_DATA_PORT) std::snprintf(text, sizeof text, ">%02X", unsigned(e.value));
            else continue;
            out += (out.empty() ? "" : " ") + std::string(text);
        }
        return out;
    }
    TestSuperIo& chip = SuperIoModel();
};

TEST_F(SioBackendTest, Chip11C9DrivesItsThreeBitsAndPutsThemBack) {
    MakeSioBoard(SioChip11C9, "Bracken Arca");
    chip.At(0x07, 0xE4) = 0x13 | 0x80;  // all three lines inputs, another pin's bit set
    chip.At(0x07, 0xE5) = 0x40;
    machine->ClearTrace();
    ASSERT_TRUE(SelectPinBackend(L"Bracken Arca"));
    EXPECT_FALSE(IsIntelPlatform);
    EXPECT_FALSE(SioDriveModeBoard);
    EXPECT_EQ(Ports(), "87 87 21 >11 20 >C9");
    EXPECT_EQ(SuperIo->DatBit, 0);

    IcpPinOps.Init();
    EXPECT_EQ(chip.At(0x07, 0xE4), 0x80);
    EXPECT_EQ(chip.At(0x07, 0xE5), 0x40);

    machine->ClearTrace();
    IcpPinOps.SetClk(1);
    EXPECT_EQ(Ports(), "E5 >40 E5 =42");
    machine->ClearTrace();
    IcpWriteBit(1);
    EXPECT_EQ(Ports(), "E5 >42 E5 =43 E5 >43 E5 =43 E5 >43 E5 =41");

    chip.At(0x07, 0xE5) |= 0x01;
    EXPECT_EQ(IcpPinOps.ReadDat(), 1);
    chip.At(0x07, 0xE5) &= ~0x01;
    EXPECT_EQ(IcpPinOps.ReadDat(), 0);

    IcpPinOps.Restore();
    EXPECT_EQ(chip.At(0x07, 0xE4), 0x13 | 0x80);
    EXPECT_EQ(chip.At(0x07, 0xE5), 0x40);

    machine->ClearTrace();
    ReleasePinBackend();
    EXPECT_EQ(Ports(), "AA");
    EXPECT_FALSE(chip.entered);
}

TEST_F(SioBackendTest, Chip62C5OnADriveModeBoardSwitchesDatsDriveMode) {
    MakeSioBoard(SioChip62C5, "Quillon TS6");
    chip.At(0x0F, 0xE3) = 0x10;  // DAT found in its other drive mode
    chip.At(0x09, 0xF0) = 0x30;  // CLK and DAT inputs
    ASSERT_TRUE(SelectPinBackend(L"Quillon TS6"));
    EXPECT_TRUE(PushPullBoard);
    EXPECT_TRUE(SioDriveModeBoard);
    EXPECT_EQ(SuperIo->DatBit, 4);
    IcpPinOps.Init();
    EXPECT_EQ(chip.At(0x0F, 0xE3), 0x00);
    EXPECT_EQ(chip.At(0x09, 0xF0), 0x00);

    machine->ClearTrace();
    IcpPinOps.DatToInput();
    EXPECT_EQ(Ports(), "07 =0F E3 >00 E3 =10 07 =09 F0 >00 F0 =10");
    machine->ClearTrace();
    SioDatToOutput();
    EXPECT_EQ(Ports(), "07 =0F E3 >10 E3 =00 07 =09 F0 >10 F0 =00");

    IcpPinOps.Restore();
    EXPECT_EQ(chip.At(0x0F, 0xE3), 0x10);
    EXPECT_EQ(chip.At(0x09, 0xF0), 0x30);
    EXPECT_EQ(chip.At(0x07, 0xE1) & 0x08, 0x08) << "RST released";
}

TEST_F(SioBackendTest, BasisLtUsesTheOtherPinsOfChip62C5) {
    MakeSioBoard(SioChip62C5, "Quillon Basis/LT");
    ASSERT_TRUE(SelectPinBackend(L"Quillon Basis/LT"));
    EXPECT_FALSE(SioDriveModeBoard) << "not \"Quillon Basis\" itself";
    EXPECT_EQ(SuperIo->Clk.Device, 0x08);
    EXPECT_EQ(SuperIo->Clk.Mask, 0x04);
    EXPECT_EQ(SuperIo->Dat.Mask, 0x08);
    EXPECT_EQ(SuperIo->DatBit, 3);
    EXPECT_EQ(SuperIo->Rst.Device, 0x07);
    machine->ClearTrace();
    SioSelectClkDevice();
    SioSelectRstDevice();
    EXPECT_EQ(Ports(), "07 =08 07 =07");
}

TEST_F(SioBackendTest, AnUnknownChipIsNotDriven) {
    MakeSioBoard(0x1234, "Bracken Arca");
    EXPECT_FALSE(SelectPinBackend(L"Bracken Arca"));
    machine->ClearTrace();
    IcpPinOps.Init();
    IcpPinOps.SetRst(0);
    IcpPinOps.Restore();
    EXPECT_EQ(Ports(), "");
    ReleasePinBackend();
    EXPECT_EQ(Ports(), "AA");
}

}  // namespace
}  // namespace flashertest
