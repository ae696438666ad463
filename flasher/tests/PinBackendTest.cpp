// The two pin back-ends, seen in the simulated machine's trace and on its
// nets: the PCH pads as memory dwords, the super-I/O through ports 0x2E/0x2F.
#include <gtest/gtest.h>

#include <cstdio>

#include "flasher/Icplink.h"
#include "flasher/Icppins.h"
#include "flasher/Nctsio.h"
#include "flasher/tests/FlasherFixture.h"
#include "sim/Device.h"
#include "sim/Nets.h"
#include "sim/SuperIo.h"

namespace flashertest {
namespace {

// ---- PCH pads ----

class PchBackendTest : public FlasherFixture {
protected:
    // Builds a board whose pad section places RST, CLK and DAT at fixed memory addresses, each
    // starting with the dword given. lpc defaults to 0x7A51. AnUnknownChipsetIsNotDriven passes
    // 0x1234, and with that value SelectPinBackend refuses the board.
    void MakePchBoard(u32 rst, u32 clk, u32 dat, u16 lpc = 0x7A51) {
        BoardSpec spec;
        spec.lpcDevice = lpc;
        // The text is about 101 characters with the three eight-digit values, so 160 leaves room.
        // snprintf would cut longer text rather than overrun.
        char lines[160];
        std::snprintf(lines, sizeof lines, "[pch-pads]\npad RST 0xFDAE04C8 0x%08X\npad CLK 0xFDAE07E0 0x%08X\n"
                      "pad DAT 0xFDAE07E8 0x%08X\n", rst, clk, dat);
        spec.extra = lines;
        MakeBoard(spec);
    }
    // Memory and port accesses since the last ClearTrace, as "W RST 200".
    std::string Accesses() const {
        // Walks the trace in order. Memory accesses are named by pad: writes carry the value in
        // bare hex (0x200 gives "W RST 200") and reads carry no value. Any port access appears
        // only as "PORT", so a stray super-I/O access still breaks the expected string.
        std::string out;
        for (const auto& e : machine->Trace()) {
            std::string what;
            if (e.op == sim::Op::PortRead || e.op == sim::Op::PortWrite) what = "PORT";
            if (e.op == sim::Op::MemRead || e.op == sim::Op::MemWrite) {
                // An address other than the three pads prints "?", so an access to a wrong address
                // shows up in the compared text.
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
    // Reads the whole four-byte pad straight from the simulated memory. A failed read is recorded
    // as a test failure, and the value stays 0.
    u32 Pad(u64 address) const {
        u32 v = 0;
        EXPECT_TRUE(machine->MemRead(address, &v, 4, 4));
        return v;
    }
    // Plays the part's side of the DAT net. With drive true the net goes to level. With drive
    // false the net is let go, so the pull-up shows.
    void DeviceDrivesDat(bool drive, u8 level) { sim::DriveNet(*machine, sim::Net::Dat, sim::NetSide::Device, drive, level); }
};

// The pads start with upper bits set (0x44000000). Only the low values 0x200, 0x201 and 0x100 ever
// appear in the writes, including the ones Restore makes.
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
    // On a PCH board these super-I/O selects make no memory or port access: the expected trace has
    // nothing between "W DAT 200" and "W DAT 100".
    SioSelectRstDevice();
    SioSelectClkDevice();
    SioSelectDatDevice();
    SioDatToOutput();
    IcpPinOps.DatToInput();
    DeviceDrivesDat(true, 0);
    EXPECT_EQ(IcpPinOps.ReadDat(), 0);
    DeviceDrivesDat(false, 0);
    EXPECT_EQ(IcpPinOps.ReadDat(), 1) << "the pull-up";
    // The trace shows three writes and no reads for this Init. Restore afterwards still writes
    // back the levels read by the first Init (RST 201, CLK 100, DAT 200).
    IcpPinOps.Init();  // a second Init keeps what the first one found
    IcpPinOps.Restore();
    EXPECT_EQ(Accesses(),
              "R RST, R CLK, R DAT, W RST 200, W CLK 200, W DAT 200, W RST 201, W CLK 201, W DAT 200, W DAT 100, "
              "R DAT, R DAT, W RST 200, W CLK 200, W DAT 200, W RST 201, W CLK 100, W DAT 200");
    EXPECT_EQ(Pad(PchPadRst), 0x201u);
    EXPECT_EQ(sim::NetLevel(*machine, sim::Net::Rst), 1);
}

// RST is found as 0x200. Restore writes 0x201 for it instead of the value found, so the part
// leaves reset.
TEST_F(PchBackendTest, AResetFoundHeldLowIsReleased) {
    MakePchBoard(0x200, 0x100, 0x100);
    ASSERT_TRUE(SelectPinBackend(L"Bracken Duro"));
    IcpPinOps.Init();
    IcpPinOps.Restore();
    EXPECT_EQ(Pad(PchPadRst), 0x201u);
    // CLK was written back as 0x100, yet the pad reads 0x102 because the simulated pad reflects
    // its pulled-up net in that bit.
    EXPECT_EQ(Pad(PchPadClk), 0x102u) << "an input again, reading its pulled-up net";
}

// The only change from the other boards is the LPC device 0x1234. Once selection fails, Init,
// SetRst and Restore reach neither memory nor ports.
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

// The super-I/O section of a board with the chip's pin map, as the boards
// of each case wire it.
std::string SuperIoSection(u16 chip, const std::string& name, const std::string& registers = "") {
    // The header is about 22 characters, well inside 32. Each pin line gives, in order, a logical
    // device, a register whose set mask bit makes the line an input, the register holding the
    // line's level, and the mask. "drive" names one more register.
    char head[32];
    std::snprintf(head, sizeof head, "[superio]\nchip 0x%04X\n", chip);
    std::string pins;
    if (chip == SioChip11C9) {
        pins = "pin RST 0x07 0xE4 0xE5 0x10\npin CLK 0x07 0xE4 0xE5 0x02\npin DAT 0x07 0xE4 0xE5 0x01\n";
    } else if (chip == SioChip62C5 && name == "Quillon Basis/LT") {
        pins = "pin RST 0x07 0xE0 0xE1 0x08\npin CLK 0x08 0xF0 0xF1 0x04\npin DAT 0x08 0xF0 0xF1 0x08\n";
    } else if (chip == SioChip62C5) {
        pins = "pin RST 0x07 0xE0 0xE1 0x08 drive 0xE6\npin CLK 0x09 0xF0 0xF1 0x20 drive 0xE3\n"
               "pin DAT 0x09 0xF0 0xF1 0x10 drive 0xE3\n";
    }
    // registers holds extra "register device index value" lines that preset the chip before
    // selection.
    return head + pins + registers;
}

class SioBackendTest : public FlasherFixture {
protected:
    void MakeSioBoard(u16 chip, const std::string& name, const std::string& registers = "") {
        BoardSpec spec;
        // intel false makes the board a non-Intel platform, which the tests check through
        // IsIntelPlatform.
        spec.intel = false;
        spec.name = name;
        spec.extra = SuperIoSection(chip, name, registers);
        MakeBoard(spec);
    }
    // Port accesses since the last ClearTrace: "87 87 21 >C5 ..." with the
    // index port's writes bare, data writes as "=v" and data reads as ">v".
    std::string Ports() const {
        // Only three kinds of trace entry are printed: index-port writes, other port writes, and
        // data-port reads. Memory entries and index-port reads are skipped. text[8] holds at most
        // ">FF" plus its terminator.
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
    // Reads the chip's register file directly by logical device and index, so these reads add
    // nothing to the port trace.
    sim::SuperIoState& Chip() { return *machine->State<sim::SuperIoState>(u16(sim::DeviceKind::SuperIo)); }
    u8 At(u8 device, u8 reg) { return Chip().devices[device][reg]; }
};

TEST_F(SioBackendTest, Chip11C9DrivesItsThreeBitsAndPutsThemBack) {
    // The three lines are inputs; another pin's bits are set.
    MakeSioBoard(SioChip11C9, "Bracken Arca", "register 0x07 0xE4 0x93\nregister 0x07 0xE5 0x40\n");
    machine->ClearTrace();
    ASSERT_TRUE(SelectPinBackend(L"Bracken Arca"));
    EXPECT_FALSE(IsIntelPlatform);
    EXPECT_FALSE(SioDriveModeBoard);
    // Selection writes 0x87 twice to the index port, then reads registers 0x21 and 0x20, which
    // return 0x11 and 0xC9.
    EXPECT_EQ(Ports(), "87 87 21 >11 20 >C9");
    EXPECT_EQ(SuperIo->DatBit, 0);

    IcpPinOps.Init();
    // Init clears only the three mask bits of E4 (0x93 to 0x80), making the lines outputs. It
    // leaves E5 at 0x40, so every net reads 0.
    EXPECT_EQ(At(0x07, 0xE4), 0x80);
    EXPECT_EQ(At(0x07, 0xE5), 0x40);
    for (const sim::NetInfo& net : sim::Nets(*machine)) EXPECT_EQ(net.level, 0) << sim::NetName(net.net);

    machine->ClearTrace();
    IcpPinOps.SetClk(1);
    // A level change is a read-modify-write of E5: read 0x40, write 0x40|0x02 = 0x42. No
    // logical-device select precedes it.
    EXPECT_EQ(Ports(), "E5 >40 E5 =42");
    machine->ClearTrace();
    IcpWriteBit(1);
    // A bit takes three read-modify-writes: DAT high (0x42 to 0x43), CLK high (0x43 unchanged),
    // then CLK low (0x41).
    EXPECT_EQ(Ports(), "E5 >42 E5 =43 E5 >43 E5 =43 E5 >43 E5 =41");

    IcpPinOps.DatToInput();
    sim::DriveNet(*machine, sim::Net::Dat, sim::NetSide::Device, true, 1);
    EXPECT_EQ(IcpPinOps.ReadDat(), 1);
    sim::DriveNet(*machine, sim::Net::Dat, sim::NetSide::Device, true, 0);
    EXPECT_EQ(IcpPinOps.ReadDat(), 0);
    sim::DriveNet(*machine, sim::Net::Dat, sim::NetSide::Device, false, 0);

    IcpPinOps.Restore();
    // Restore sets the three mask bits back (0x80|0x13 = 0x93). Masking E5 with 0xEC ignores the
    // three lines' own level bits.
    EXPECT_EQ(At(0x07, 0xE4), 0x13 | 0x80) << "inputs again";
    EXPECT_EQ(At(0x07, 0xE5) & 0xEC, 0x40) << "the other pins' bits as found";
    for (const sim::NetInfo& net : sim::Nets(*machine)) {
        EXPECT_FALSE(net.hostDrives) << sim::NetName(net.net);
        EXPECT_EQ(net.level, 1) << sim::NetName(net.net);
    }

    machine->ClearTrace();
    // Releasing the backend writes 0xAA to the index port, after which the chip is no longer
    // entered.
    ReleasePinBackend();
    EXPECT_EQ(Ports(), "AA");
    EXPECT_FALSE(Chip().entered);
}

TEST_F(SioBackendTest, Chip62C5OnADriveModeBoardSwitchesDatsDriveMode) {
    // DAT found in its other drive mode, CLK and DAT inputs.
    MakeSioBoard(SioChip62C5, "Quillon TS6", "register 0x0F 0xE3 0x10\n");
    ASSERT_TRUE(SelectPinBackend(L"Quillon TS6"));
    EXPECT_TRUE(PushPullBoard);
    EXPECT_TRUE(SioDriveModeBoard);
    EXPECT_EQ(SuperIo->DatBit, 4);
    // Init clears that bit in E3 and both the CLK and DAT masks in F0 of device 0x09.
    IcpPinOps.Init();
    EXPECT_EQ(At(0x0F, 0xE3), 0x00);
    EXPECT_EQ(At(0x09, 0xF0), 0x00);

    machine->ClearTrace();
    IcpPinOps.DatToInput();
    // DatToInput sets the drive bit in device 0x0F first, then DAT's input mask in device 0x09.
    // SioDatToOutput clears both, in the same order.
    EXPECT_EQ(Ports(), "07 =0F E3 >00 E3 =10 07 =09 F0 >00 F0 =10");
    machine->ClearTrace();
    SioDatToOutput();
    EXPECT_EQ(Ports(), "07 =0F E3 >10 E3 =00 07 =09 F0 >10 F0 =00");

    // E3 gets back its found 0x10. F0 gets both input masks (0x20|0x10 = 0x30). E1 of device 0x07
    // gets RST's 0x08 level bit.
    IcpPinOps.Restore();
    EXPECT_EQ(At(0x0F, 0xE3), 0x10);
    EXPECT_EQ(At(0x09, 0xF0), 0x30);
    EXPECT_EQ(At(0x07, 0xE1) & 0x08, 0x08) << "RST released";
    EXPECT_EQ(sim::NetLevel(*machine, sim::Net::Rst), 1);
}

TEST_F(SioBackendTest, BasisLtUsesTheOtherPinsOfChip62C5) {
    MakeSioBoard(SioChip62C5, "Quillon Basis/LT");
    ASSERT_TRUE(SelectPinBackend(L"Quillon Basis/LT"));
    EXPECT_FALSE(SioDriveModeBoard) << "not \"Quillon Basis\" itself";
    EXPECT_EQ(SuperIo->Clk.Device, 0x08);
    EXPECT_EQ(SuperIo->Clk.Mask, 0x04);
    EXPECT_EQ(SuperIo->Dat.Mask, 0x08);
    // DatBit is the position of DAT's mask bit: 0x08 is 1<<3, just as 0x10 gives 4 and 0x01 gives
    // 0 in the other tests.
    EXPECT_EQ(SuperIo->DatBit, 3);
    EXPECT_EQ(SuperIo->Rst.Device, 0x07);
    machine->ClearTrace();
    SioSelectClkDevice();
    SioSelectRstDevice();
    // Each select writes index 0x07, then the device number, to the data port.
    EXPECT_EQ(Ports(), "07 =08 07 =07");
}

TEST_F(SioBackendTest, AnUnknownChipIsNotDriven) {
    MakeSioBoard(0x1234, "Bracken Arca");
    // An unknown chip id fails selection, and the pin operations then touch no port.
    EXPECT_FALSE(SelectPinBackend(L"Bracken Arca"));
    machine->ClearTrace();
    IcpPinOps.Init();
    IcpPinOps.SetRst(0);
    IcpPinOps.Restore();
    EXPECT_EQ(Ports(), "");
    ReleasePinBackend();
    // ReleasePinBackend still writes 0xAA even though selection failed.
    EXPECT_EQ(Ports(), "AA");
}

}  // namespace
}  // namespace flashertest
