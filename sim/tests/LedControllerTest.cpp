// The LED controller's registers, driven byte by byte as an SMBus host
// would: block writes and reads, the channel selection, the apply flag, the
// firmware that decides whether it answers.
#include "sim/LedController.h"
#include "sim/Smbus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "sim/Profile.h"
#include "sim/testing/MachineFixture.h"

namespace {

namespace ledc = sim::ledc;

using Bytes = std::vector<u8>;

// Drives the controller's byte-level functions on a state of its own, with no machine or bus
// around it.
class LedControllerTest : public ::testing::Test {
protected:
    // Every test starts with firmware 1.2, so the version register reads 1, 2 and the version word
    // is 0x0102.
    void SetUp() override { PowerOnWithFirmware(1, 2); }

    void PowerOnWithFirmware(u8 major, u8 minor) {
        // Power on comes first and leaves the flash blank, as the reset test relies on; the
        // shipped image for the version is then loaded into the controller's MCU.
        sim::LedControllerPowerOn(s, 0, ledc::kAddress);
        const Bytes image = sim::LedMcuShippedImage(major, minor);
        sim::LedMcuLoadFlash(s.mcu, image.data(), static_cast<u32>(image.size()));
    }

    // A whole block write as the bus carries it; false when a byte was not
    // acknowledged (the transfer then ends there).
    bool Write(u8 reg, const Bytes& data, int announced = -1) {
        // The stop is sent even when a byte was not acknowledged, so the next transfer starts
        // clean.
        const bool ok = WriteBytes(reg, data, announced);
        sim::LedControllerStop(s);
        return ok;
    }
    // Sends no stop, so a test can end the transfer itself: cut short, or dropped with Stop(s,
    // true).
    bool WriteBytes(u8 reg, const Bytes& data, int announced) {
        if (!sim::LedControllerStart(s, false) || !sim::LedControllerWriteByte(s, reg)) return false;
        // announced replaces the count byte, letting a test announce more or fewer bytes than it
        // sends.
        if (!sim::LedControllerWriteByte(s, static_cast<u8>(announced >= 0 ? announced : int(data.size()))))
            return false;
        for (u8 b : data) {
            if (!sim::LedControllerWriteByte(s, b)) return false;
        }
        return true;
    }
    // A whole block read: the bytes the count announced (at most 32).
    bool Read(u8 reg, Bytes& out, int countOverride = -1) {
        out.clear();
        if (!sim::LedControllerStart(s, false) || !sim::LedControllerWriteByte(s, reg) ||
            !sim::LedControllerStart(s, true, countOverride)) {
            sim::LedControllerStop(s);
            return false;
        }
        const u8 count = sim::LedControllerReadByte(s);
        // Reads as many bytes as the count byte announced, but no more than kLedBlockMax, whatever
        // count arrives.
        for (u32 i = 0; i < count && i < sim::kLedBlockMax; ++i) out.push_back(sim::LedControllerReadByte(s));
        sim::LedControllerStop(s);
        return true;
    }
    // Reads a register that must answer; a failed read leaves the result empty and fails the test.
    Bytes Register(u8 reg) {
        Bytes out;
        EXPECT_TRUE(Read(reg, out)) << "register " << int(reg);
        return out;
    }

    sim::LedControllerState s;
};

// Each case is a writable register with a value of its exact length: the first read checks the
// length, the write and second read check the round trip.
TEST_F(LedControllerTest, EveryRegisterHasItsLengthAndReadsBackWhatWasWritten) {
    struct Case {
        u8 reg;
        Bytes written;
    };
    const Case cases[] = {
        {ledc::CPUTYPE, {1}},
        {ledc::TMRCFG, {0x11, 0x03, 0x20, 0x44, 0x55}},
        {ledc::RPDCFG, {0}},
        {ledc::LEDSEL, {2}},
        {ledc::LEDMODE, {ledc::MODE_WAVE}},
        {ledc::LEDAPPLY, {1}},
        {ledc::PROP_STATIC, {1, 2, 3}},
        {ledc::PROP_BREATH, {1, 2, 3, 4}},
        {ledc::PROP_STROBE, {5, 6, 7, 8}},
        {ledc::PROP_CYCLE, {9, 10, 11, 12}},
        {ledc::PROP_RANDOM, {13}},
        {ledc::PROP_RNDCYC, {14}},
        {ledc::PROP_MUSIC, {0x34, 0x12, 0x40}},
        {ledc::PROP_WAVE, {15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.reg));
        EXPECT_EQ(Register(c.reg).size(), c.written.size());
        EXPECT_TRUE(Write(c.reg, c.written));
        EXPECT_EQ(Register(c.reg), c.written);
    }
    // Each accepted write counts once in writesTaken, one per case here.
    EXPECT_EQ(s.writesTaken, std::size(cases));
    EXPECT_EQ(s.writesIgnored, 0u);
}

TEST_F(LedControllerTest, WritesOfAnotherLengthOrAValueTheRegisterRefusesAreIgnored) {
    struct Case {
        const char* what;
        u8 reg;
        Bytes data;
    };
    const Case cases[] = {
        {"version is read only", ledc::FWVER, {9, 9}},
        {"one byte short", ledc::TMRCFG, {1, 2, 3, 4}},
        {"one byte more", ledc::PROP_STATIC, {1, 2, 3, 4}},
        {"no bytes", ledc::LEDMODE, {}},
        {"mode 0", ledc::LEDMODE, {0}},
        {"mode past Wave", ledc::LEDMODE, {0x19}},
        {"channel 4", ledc::LEDSEL, {4}},
        {"apply 2", ledc::LEDAPPLY, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes before = Register(c.reg);
        // Every case is acknowledged byte by byte and only then dropped, counted in writesIgnored,
        // not taken.
        EXPECT_TRUE(Write(c.reg, c.data));  // acknowledged, then dropped
        EXPECT_EQ(Register(c.reg), before);
    }
    EXPECT_EQ(s.writesTaken, 0u);
    EXPECT_EQ(s.writesIgnored, std::size(cases));
}

TEST_F(LedControllerTest, BytesBeyondTheBlockOrAnUnknownRegisterAreNotAcknowledged) {
    Bytes out;
    EXPECT_FALSE(Read(0x20, out));                      // no register 0x20
    EXPECT_FALSE(Write(0x40, {1}));
    // One byte was announced, so the second data byte is not acknowledged.
    EXPECT_FALSE(Write(ledc::LEDMODE, {ledc::MODE_WAVE, 0x12}, 1));  // more than announced
    // A count of 33 is past the 32-byte block limit and is refused at the count byte.
    EXPECT_FALSE(Write(ledc::LEDMODE, {}, 33));           // beyond the block protocol
    // A write cut short by the stop changes nothing.
    ASSERT_TRUE(WriteBytes(ledc::TMRCFG, {1, 2}, 5));
    sim::LedControllerStop(s);
    // Only two of five announced bytes came before the stop, so TMRCFG keeps its power-on value,
    // and the refused LEDMODE writes above left its power-on Static mode.
    EXPECT_EQ(Register(ledc::TMRCFG), (Bytes{0x00, 0x10, 0x27, 0x00, 0x00}));
    EXPECT_EQ(Register(ledc::LEDMODE), Bytes{ledc::MODE_STATIC});
}

TEST_F(LedControllerTest, ModesAndPropertiesBelongToTheSelectedChannel) {
    ASSERT_TRUE(Write(ledc::LEDSEL, {1}));
    ASSERT_TRUE(Write(ledc::LEDMODE, {ledc::MODE_BREATH}));
    ASSERT_TRUE(Write(ledc::PROP_BREATH, {0xFF, 0x33, 0x66, 7}));
    ASSERT_TRUE(Write(ledc::PROP_STATIC, {1, 2, 3}));  // the Static block of channel 1 too
    ASSERT_TRUE(Write(ledc::LEDSEL, {2}));
    // Channel 2 was never written, so it still shows the power-on Static mode and Breathing block
    // FF FF FF 100.
    EXPECT_EQ(Register(ledc::LEDMODE), Bytes{ledc::MODE_STATIC});
    EXPECT_EQ(Register(ledc::PROP_BREATH), (Bytes{0xFF, 0xFF, 0xFF, 100}));
    ASSERT_TRUE(Write(ledc::LEDSEL, {1}));
    EXPECT_EQ(Register(ledc::LEDMODE), Bytes{ledc::MODE_BREATH});
    EXPECT_EQ(Register(ledc::PROP_BREATH), (Bytes{0xFF, 0x33, 0x66, 7}));
    EXPECT_EQ(Register(ledc::PROP_STATIC), (Bytes{1, 2, 3}));

    // LedControllerLights gives what a channel's lights show; LedLightText formats it for version
    // 0x0102, with - for fields the mode lacks.
    const sim::LedLight one = sim::LedControllerLights(s, 1);
    EXPECT_EQ(one.mode, ledc::MODE_BREATH);
    EXPECT_EQ(sim::LedLightText(one, 0x0102), "breathing, colour FF 33 66, speed 7, saturation -");
    EXPECT_EQ(sim::LedLightText(sim::LedControllerLights(s, 0), 0x0102),
              "static, colour FF FF FF, speed -, saturation -");
}

TEST_F(LedControllerTest, WithApplyTheSelectedChannelDrivesEveryLightWhileReadsStayPerChannel) {
    ASSERT_TRUE(Write(ledc::LEDSEL, {3}));
    ASSERT_TRUE(Write(ledc::LEDMODE, {ledc::MODE_WAVE}));
    ASSERT_TRUE(Write(ledc::PROP_WAVE, {9}));
    // With apply set, every channel's lights take channel 3 as their source, while
    // LedControllerSetting still gives each channel's own mode.
    ASSERT_TRUE(Write(ledc::LEDAPPLY, {1}));
    for (u8 c = 0; c < ledc::kChannels; ++c) {
        const sim::LedLight light = sim::LedControllerLights(s, c);
        EXPECT_EQ(light.source, 3);
        EXPECT_EQ(sim::LedLightText(light, 0x0102), "wave, colour -, speed 9, saturation -");
        EXPECT_EQ(sim::LedControllerSetting(s, c).mode, c == 3 ? ledc::MODE_WAVE : ledc::MODE_STATIC);
    }
    // Selecting channel 0 while apply is on moves the source to channel 0, so channel 3's lights
    // show Static.
    ASSERT_TRUE(Write(ledc::LEDSEL, {0}));
    EXPECT_EQ(Register(ledc::LEDMODE), Bytes{ledc::MODE_STATIC});
    EXPECT_EQ(sim::LedControllerLights(s, 3).mode, ledc::MODE_STATIC);  // channel 0 drives now
    // Clearing apply gives each channel its own setting back.
    ASSERT_TRUE(Write(ledc::LEDAPPLY, {0}));
    EXPECT_EQ(sim::LedControllerLights(s, 3).mode, ledc::MODE_WAVE);
}

TEST_F(LedControllerTest, TheMusicBlockReadsByTheFirmwaresVersion) {
    // The same three bytes, read two ways: for version 13, speed 0x1234 (4660), low byte first,
    // and saturation 0x40 (64); for version 14, a colour.
    const sim::LedLight music{ledc::MODE_MUSIC, 0, {0x34, 0x12, 0x40, 0}};
    EXPECT_EQ(sim::LedLightText(music, 13), "music, colour -, speed 4660, saturation 64");
    EXPECT_EQ(sim::LedLightText(music, 14), "music, colour 34 12 40, speed -, saturation -");
    EXPECT_EQ(sim::LedLightText(sim::LedLight{ledc::MODE_OFF, 0, {}}, 14), "off");
}

TEST_F(LedControllerTest, TheVersionComesFromTheFirmwareInTheFlash) {
    EXPECT_EQ(Register(ledc::FWVER), (Bytes{1, 2}));
    EXPECT_EQ(sim::LedControllerVersion(s), 0x0102);
    // Reloading with firmware 1.4 changes what the version register reads, with no other step
    // needed.
    PowerOnWithFirmware(1, 4);
    EXPECT_EQ(Register(ledc::FWVER), (Bytes{1, 4}));
    EXPECT_EQ(sim::kLedMcuShippedImages[0].major, 1);
    EXPECT_EQ(sim::LedMcuShippedImage(1, 4).size(), sim::kLedMcuShippedImages[0].size);
}

TEST_F(LedControllerTest, NoAnswerWithoutFirmwareOrWhileHeldInReset) {
    Bytes out;
    // While Rst is at 0 the controller does not answer; setting it back to 1 restores replies.
    sim::LedMcuPinChanged(s.mcu, sim::LedMcuPin::Rst, 0, 1000);
    EXPECT_FALSE(Read(ledc::FWVER, out));
    sim::LedMcuPinChanged(s.mcu, sim::LedMcuPin::Rst, 1, 2000);
    EXPECT_TRUE(Read(ledc::FWVER, out));

    // Power on alone leaves a blank flash, and with no firmware neither reads nor writes are
    // acknowledged.
    sim::LedControllerPowerOn(s, 0, ledc::kAddress);  // blank flash
    EXPECT_FALSE(Read(ledc::FWVER, out));
    EXPECT_FALSE(Write(ledc::LEDMODE, {ledc::MODE_OFF}));
}

TEST_F(LedControllerTest, AReadCanAnnounceAnotherCountAndAWriteCanBeDropped) {
    Bytes out;
    // An announced count of 32 on a one-byte register brings 32 bytes, the first still the mode.
    ASSERT_TRUE(Read(ledc::LEDMODE, out, 32));
    ASSERT_EQ(out.size(), 32u);
    EXPECT_EQ(out[0], ledc::MODE_STATIC);
    ASSERT_TRUE(Read(ledc::FWVER, out, 0));
    EXPECT_TRUE(out.empty());

    ASSERT_TRUE(WriteBytes(ledc::RPDCFG, {0}, -1));
    // Stop(s, true) drops the completed write: RPDCFG keeps its power-on 1 and writesIgnored
    // counts it.
    sim::LedControllerStop(s, true);
    EXPECT_EQ(Register(ledc::RPDCFG), Bytes{1});
    EXPECT_EQ(s.writesIgnored, 1u);
}

// A state whose selected channel is out of range (a damaged machine file):
// the channel's registers touch nothing beyond the controller's own state.
TEST(LedControllerDamagedState, ASelectedChannelOutOfRangeReachesNoOtherState) {
    struct {
        sim::LedControllerState s;
        // A zeroed buffer placed right after the state catches any byte that indexing by the
        // out-of-range channel might reach; the test checks that it stays all zero.
        u8 beyond[ledc::kChannels * 256 * sim::kLedPropertyModes * sim::kLedPropertyBytes];
    } held {};
    sim::LedControllerPowerOn(held.s, 0, ledc::kAddress);
    held.s.channel = 0xFF;
    const sim::LedControllerState before = held.s;
    const u8 bytes[4] = {1, 2, 3, 4};
    for (u8 reg : {ledc::LEDMODE, ledc::PROP_STATIC, ledc::PROP_BREATH, ledc::PROP_WAVE}) {
        SCOPED_TRACE(int(reg));
        u8 out[sim::kLedBlockMax];
        std::memset(out, 0xEE, sizeof out);
        // Reads through channel 0xFF still return the register's length, filled with zeros.
        EXPECT_EQ(sim::LedControllerReadRegister(held.s, reg, out), ledc::RegisterLength(reg));
        EXPECT_EQ(Bytes(out, out + ledc::RegisterLength(reg)), Bytes(ledc::RegisterLength(reg), 0));
        // Writes through channel 0xFF are refused for each register, LEDMODE with a valid mode
        // too.
        EXPECT_FALSE(sim::LedControllerWriteRegister(held.s, reg, reg == ledc::LEDMODE ? &ledc::MODE_WAVE : bytes,
                                                     ledc::RegisterLength(reg)));
    }
    EXPECT_EQ(std::memcmp(&held.s, &before, sizeof before), 0);
    EXPECT_EQ(std::count(std::begin(held.beyond), std::end(held.beyond), 0), std::size(held.beyond));
}

// A board with an SMBus host on bus 0, for a controller section to follow.
const std::string kBoardWithHost = "[board]\nname T\n[processor]\ngroups 1\n[pci 00:1f.4]\nid 0x8086 0xA3E2\n"
                                   "class 0x0C0500\nword 0x04 0x0001\nbar 4 0x0000EFA1 32\n[smbus-pch 00:1f.4]\n";

// The profile section, and the controller on a board's bus.
class LedControllerSectionTest : public sim::testing::MachineFixture {};

TEST_F(LedControllerSectionTest, BadLinesAreRefusedWithTheirLine) {
    const struct {
        const char* lines;
        const char* message;
    } bad[] = {
        {"firmware 1\n", "line 2: 'firmware' takes MAJOR.MINOR"},
        {"firmware 1.256\n", "line 2: 'firmware' takes MAJOR.MINOR"},
        {"address 0xD5\n", "line 2: the address is the 8-bit form"},
        {"bus 8\n", "line 2:"},
        {"locked yes\n", "line 2: [led-controller] takes bus N"},
        {"colour 1\n", "line 2: [led-controller] takes bus N"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.lines);
        sim::Profile profile;
        std::string error;
        EXPECT_FALSE(sim::Profile::Parse(std::string("[led-controller]\n") + b.lines, "t", profile, error));
        EXPECT_NE(error.find(b.message), std::string::npos) << error;
    }
}

TEST_F(LedControllerSectionTest, TheControllerSitsOnTheBusOfItsHost) {
    sim::Profile profile;
    std::string error;
    ASSERT_TRUE(sim::Profile::Parse("[board]\nname T\n[processor]\ngroups 1\n[led-controller]\n", "t", profile, error));
    // A controller section alone fails machine creation, since no SMBus host drives bus 0.
    EXPECT_FALSE(sim::Machine::Create(profile, &error));
    EXPECT_NE(error.find("no SMBus host drives bus 0"), std::string::npos) << error;

    // kBoardWithHost puts an SMBus host at 00:1f.4; firmware 0.13 gives version bytes 0 and 13,
    // and locked sets the MCU's locked flag.
    CreateMachine(kBoardWithHost + "[led-controller]\nfirmware 0.13\nlocked\n");
    ASSERT_TRUE(machine);
    u8 version[2] = {};
    u8 count = 0;
    ASSERT_EQ(sim::SmbusBus(*machine, 0).BlockRead(ledc::kAddress, ledc::FWVER, version, 2, count),
              sim::SmbusStatus::Ok);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(version[1], 13);
    // The guard is taken before the controller state is read and held to the end of the test.
    sim::Machine::Guard g(*machine);
    const auto* st = machine->State<sim::LedControllerState>(u16(sim::DeviceKind::LedController));
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->mcu.locked, 1);
}

// The register map as the part's datasheet gives it, in literal numbers so
// that it holds whatever any header says: each register's number, length
// and layout, driven by block transfers on a board's SMBus.
class LedRegisterMapTest : public sim::testing::MachineFixture {
protected:
    void Board(const char* firmware) {
        // Drops any earlier machine so each board is built fresh with its own firmware.
        machine.reset();
        CreateMachine(kBoardWithHost + "[led-controller]\nfirmware " + firmware + "\n");
        ASSERT_TRUE(machine);
    }
    sim::SmbusStatus Write(u8 reg, Bytes bytes) {
        // 0xD4 is the controller's address written as a literal, so the map holds apart from any
        // header.
        return sim::SmbusBus(*machine, 0).BlockWrite(0xD4, reg, bytes.data(), u8(bytes.size()));
    }
    // The bytes a read of the register brings; the count it announced in `count`.
    Bytes Read(u8 reg, u8& count) {
        u8 data[32] = {};
        count = 0;
        if (sim::SmbusBus(*machine, 0).BlockRead(0xD4, reg, data, sizeof data, count) != sim::SmbusStatus::Ok)
            return {};
        // Caps the bytes at the buffer's 32 even if a larger count was announced.
        return Bytes(data, data + std::min<u32>(count, sizeof data));
    }
    Bytes Read(u8 reg) {
        u8 count = 0;
        return Read(reg, count);
    }
    // The selected channel's setting as its lights show it.
    std::string Shown() {
        sim::Machine::Guard g(*machine);
        const auto* st = machine->State<sim::LedControllerState>(u16(sim::DeviceKind::LedController));
        // Shows the selected channel's own setting, formatted by the version from the firmware in
        // flash.
        return sim::LedLightText(sim::LedControllerSetting(*st, st->channel), sim::LedControllerVersion(*st));
    }
};

TEST_F(LedRegisterMapTest, EachRegisterHasItsLengthAndLayout) {
    Board("1.2");
    struct Row {
        u8 reg;
        u8 length;
        Bytes written;   // a value the register takes
        u8 mode;         // for a property register, the mode it belongs to (written to 0x30 first)
        const char* shown;
    };
    const Row rows[] = {
        {0x03, 1, {0x01}, 0, nullptr},
        {0x51, 5, {0x11, 0x03, 0x20, 0x44, 0x55}, 0, nullptr},
        {0x61, 1, {0x00}, 0, nullptr},
        {0x32, 1, {0x01}, 0, nullptr},
        {0x31, 1, {0x02}, 0, nullptr},
        {0x30, 1, {0x18}, 0, nullptr},
        {0x11, 3, {0x01, 0x02, 0x03}, 0x11, "static, colour 01 02 03, speed -, saturation -"},
        {0x12, 4, {0x04, 0x05, 0x06, 0x07}, 0x12, "breathing, colour 04 05 06, speed 7, saturation -"},
        {0x13, 4, {0x08, 0x09, 0x0A, 0x0B}, 0x13, "strobe, colour 08 09 0A, speed 11, saturation -"},
        {0x14, 4, {0x0C, 0x0D, 0x0E, 0x0F}, 0x14, "cycling, colour 0C 0D 0E, speed 15, saturation -"},
        {0x15, 1, {0x10}, 0x15, "random, colour -, speed 16, saturation -"},
        {0x16, 1, {0x11}, 0x16, "random cycling, colour -, speed 17, saturation -"},
        {0x17, 3, {0x12, 0x13, 0x14}, 0x17, "music, colour 12 13 14, speed -, saturation -"},
        {0x18, 1, {0x15}, 0x18, "wave, colour -, speed 21, saturation -"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "register 0x" << std::hex << int(r.reg));
        u8 count = 0;
        const Bytes before = Read(r.reg, count);
        EXPECT_EQ(count, r.length) << "a read announces the register's length";
        // One byte short or one more: not the register's length, dropped.
        Bytes shorter(r.written.begin(), r.written.end() - 1), longer = r.written;
        longer.push_back(0x5A);
        for (const Bytes& wrong : {shorter, longer}) {
            EXPECT_EQ(Write(r.reg, wrong), sim::SmbusStatus::Ok);
            EXPECT_EQ(Read(r.reg), before);
        }
        // A property register is shown only under its mode, so the mode goes into 0x30 first.
        if (r.mode) {
            ASSERT_EQ(Write(0x30, {r.mode}), sim::SmbusStatus::Ok);
        }
        EXPECT_EQ(Write(r.reg, r.written), sim::SmbusStatus::Ok);
        EXPECT_EQ(Read(r.reg), r.written);
        if (r.shown) {
            EXPECT_EQ(Shown(), r.shown);
        }
    }
    // The firmware's version is read only: major, minor.
    EXPECT_EQ(Read(0x00), (Bytes{0x01, 0x02}));
    EXPECT_EQ(Write(0x00, {0x09, 0x09}), sim::SmbusStatus::Ok);
    EXPECT_EQ(Read(0x00), (Bytes{0x01, 0x02}));
}

TEST_F(LedRegisterMapTest, ValuesARegisterDoesNotTakeAreDropped) {
    Board("1.2");
    const struct {
        u8 reg;
        u8 value;
        u8 kept;
    } rows[] = {
        {0x31, 0x04, 0x00},  // channels 0 to 3
        {0x30, 0x0F, 0x11},  // modes 0x10 to 0x18
        {0x30, 0x19, 0x11},
        {0x32, 0x02, 0x00},  // a flag
    };
    // A refused value leaves the power-on value: channel 0, mode 0x11, flag 0.
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << "register 0x" << std::hex << int(r.reg) << " value 0x" << int(r.value));
        EXPECT_EQ(Write(r.reg, {r.value}), sim::SmbusStatus::Ok);
        EXPECT_EQ(Read(r.reg), Bytes{r.kept});
    }
}

TEST_F(LedRegisterMapTest, NumbersBetweenTheRegistersAreNotAcknowledged) {
    Board("1.2");
    for (u8 reg : {0x01, 0x02, 0x04, 0x10, 0x19, 0x2F, 0x33, 0x50, 0x52, 0x60, 0x62, 0xFF}) {
        SCOPED_TRACE(int(reg));
        // A number between registers is not acknowledged for writing, and a read brings no bytes.
        EXPECT_EQ(Write(reg, {0x00}), sim::SmbusStatus::Nak);
        u8 count = 0xEE;
        EXPECT_TRUE(Read(reg, count).empty());
    }
}

// The Music register's layout goes by the firmware's version word
// ((major << 8) | minor): from 0.14 on red, green, blue; before it the speed
// in 16 bits, low byte first, and the saturation.
TEST_F(LedRegisterMapTest, TheMusicLayoutFollowsTheFirmwaresVersion) {
    const struct {
        const char* firmware;
        const char* shown;
    } rows[] = {
        {"0.13", "music, colour -, speed 4660, saturation 64"},
        {"0.14", "music, colour 34 12 40, speed -, saturation -"},
        {"1.0", "music, colour 34 12 40, speed -, saturation -"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.firmware);
        Board(r.firmware);
        // Selects Music mode, then writes the same three bytes under each firmware, so only the
        // layout differs.
        ASSERT_EQ(Write(0x30, {0x17}), sim::SmbusStatus::Ok);
        ASSERT_EQ(Write(0x17, {0x34, 0x12, 0x40}), sim::SmbusStatus::Ok);
        EXPECT_EQ(Shown(), r.shown);
    }
}

}  // namespace
