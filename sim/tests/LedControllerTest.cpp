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

using Bytes = std::vector<u8>;

class LedControllerTest : public ::testing::Test {
protected:
    void SetUp() override { PowerOnWithFirmware(1, 2); }

    void PowerOnWithFirmware(u8 major, u8 minor) {
        sim::LedControllerPowerOn(s, 0, nv51::DeviceAddress);
        const Bytes image = sim::LedMcuShippedImage(major, minor);
        sim::LedMcuLoadFlash(s.mcu, image.data(), static_cast<u32>(image.size()));
    }

    // A whole block write as the bus carries it; false when a byte was not
    // acknowledged (the transfer then ends there).
    bool Write(u8 reg, const Bytes& data, int announced = -1) {
        const bool ok = WriteBytes(reg, data, announced);
        sim::LedControllerStop(s);
        return ok;
    }
    bool WriteBytes(u8 reg, const Bytes& data, int announced) {
        if (!sim::LedControllerStart(s, false) || !sim::LedControllerWriteByte(s, reg)) return false;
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
        for (u32 i = 0; i < count && i < sim::kLedBlockMax; ++i) out.push_back(sim::LedControllerReadByte(s));
        sim::LedControllerStop(s);
        return true;
    }
    Bytes Register(u8 reg) {
        Bytes out;
        EXPECT_TRUE(Read(reg, out)) << "register " << int(reg);
        return out;
    }

    sim::LedControllerState s;
};

TEST_F(LedControllerTest, EveryRegisterHasItsLengthAndReadsBackWhatWasWritten) {
    struct Case {
        u8 reg;
        Bytes written;
    };
    const Case cases[] = {
        {CMD_CPU_TYPE, {1}},
        {CMD_BIOS_TIMER_CFG, {0x11, 0x03, 0x20, 0x44, 0x55}},
        {CMD_RPD_HIGH_LOW, {0}},
        {CMD_LED_CHANNEL, {2}},
        {CMD_LED_MODE, {LED_MODE_WAVE}},
        {CMD_LED_APPLY, {1}},
        {CMD_LED_STATIC_PROPERTY, {1, 2, 3}},
        {CMD_LED_BREATHING_PROPERTY, {1, 2, 3, 4}},
        {CMD_LED_STROBE_PROPERTY, {5, 6, 7, 8}},
        {CMD_LED_CYCLING_PROPERTY, {9, 10, 11, 12}},
        {CMD_LED_RANDOM_PROPERTY, {13}},
        {CMD_LED_RANDCLING_PROPERTY, {14}},
        {CMD_LED_MUSIC_PROPERTY, {0x34, 0x12, 0x40}},
        {CMD_LED_WAVE_PROPERTY, {15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.reg));
        EXPECT_EQ(Register(c.reg).size(), c.written.size());
        EXPECT_TRUE(Write(c.reg, c.written));
        EXPECT_EQ(Register(c.reg), c.written);
    }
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
        {"version is read only", CMD_VERSION, {9, 9}},
        {"one byte short", CMD_BIOS_TIMER_CFG, {1, 2, 3, 4}},
        {"one byte more", CMD_LED_STATIC_PROPERTY, {1, 2, 3, 4}},
        {"no bytes", CMD_LED_MODE, {}},
        {"mode 0", CMD_LED_MODE, {0}},
        {"mode past Wave", CMD_LED_MODE, {0x19}},
        {"channel 4", CMD_LED_CHANNEL, {4}},
        {"apply 2", CMD_LED_APPLY, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes before = Register(c.reg);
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
    EXPECT_FALSE(Write(CMD_LED_MODE, {LED_MODE_WAVE, 0x12}, 1));  // more than announced
    EXPECT_FALSE(Write(CMD_LED_MODE, {}, 33));           // beyond the block protocol
    // A write cut short by the stop changes nothing.
    ASSERT_TRUE(WriteBytes(CMD_BIOS_TIMER_CFG, {1, 2}, 5));
    sim::LedControllerStop(s);
    EXPECT_EQ(Register(CMD_BIOS_TIMER_CFG), (Bytes{0x00, 0x10, 0x27, 0x00, 0x00}));
    EXPECT_EQ(Register(CMD_LED_MODE), Bytes{LED_MODE_STATIC});
}

TEST_F(LedControllerTest, ModesAndPropertiesBelongToTheSelectedChannel) {
    ASSERT_TRUE(Write(CMD_LED_CHANNEL, {1}));
    ASSERT_TRUE(Write(CMD_LED_MODE, {LED_MODE_BREATHING}));
    ASSERT_TRUE(Write(CMD_LED_BREATHING_PROPERTY, {0xFF, 0x33, 0x66, 7}));
    ASSERT_TRUE(Write(CMD_LED_STATIC_PROPERTY, {1, 2, 3}));  // the Static block of channel 1 too
    ASSERT_TRUE(Write(CMD_LED_CHANNEL, {2}));
    EXPECT_EQ(Register(CMD_LED_MODE), Bytes{LED_MODE_STATIC});
    EXPECT_EQ(Register(CMD_LED_BREATHING_PROPERTY), (Bytes{0xFF, 0xFF, 0xFF, 100}));
    ASSERT_TRUE(Write(CMD_LED_CHANNEL, {1}));
    EXPECT_EQ(Register(CMD_LED_MODE), Bytes{LED_MODE_BREATHING});
    EXPECT_EQ(Register(CMD_LED_BREATHING_PROPERTY), (Bytes{0xFF, 0x33, 0x66, 7}));
    EXPECT_EQ(Register(CMD_LED_STATIC_PROPERTY), (Bytes{1, 2, 3}));

    const sim::LedLight one = sim::LedControllerLights(s, 1);
    EXPECT_EQ(one.mode, LED_MODE_BREATHING);
    EXPECT_EQ(sim::LedLightText(one, 0x0102), "breathing, colour FF 33 66, speed 7, saturation -");
    EXPECT_EQ(sim::LedLightText(sim::LedControllerLights(s, 0), 0x0102),
              "static, colour FF FF FF, speed -, saturation -");
}

TEST_F(LedControllerTest, WithApplyTheSelectedChannelDrivesEveryLightWhileReadsStayPerChannel) {
    ASSERT_TRUE(Write(CMD_LED_CHANNEL, {3}));
    ASSERT_TRUE(Write(CMD_LED_MODE, {LED_MODE_WAVE}));
    ASSERT_TRUE(Write(CMD_LED_WAVE_PROPERTY, {9}));
    ASSERT_TRUE(Write(CMD_LED_APPLY, {1}));
    for (u8 c = 0; c < nv51::ChannelCount; ++c) {
        const sim::LedLight light = sim::LedControllerLights(s, c);
        EXPECT_EQ(light.source, 3);
        EXPECT_EQ(sim::LedLightText(light, 0x0102), "wave, colour -, speed 9, saturation -");
        EXPECT_EQ(sim::LedControllerSetting(s, c).mode, c == 3 ? LED_MODE_WAVE : LED_MODE_STATIC);
    }
    ASSERT_TRUE(Write(CMD_LED_CHANNEL, {0}));
    EXPECT_EQ(Register(CMD_LED_MODE), Bytes{LED_MODE_STATIC});
    EXPECT_EQ(sim::LedControllerLights(s, 3).mode, LED_MODE_STATIC);  // channel 0 drives now
    ASSERT_TRUE(Write(CMD_LED_APPLY, {0}));
    EXPECT_EQ(sim::LedControllerLights(s, 3).mode, LED_MODE_WAVE);
}

TEST_F(LedControllerTest, TheMusicBlockReadsByTheFirmwaresVersion) {
    const sim::LedLight music{LED_MODE_MUSIC, 0, {0x34, 0x12, 0x40, 0}};
    EXPECT_EQ(sim::LedLightText(music, 13), "music, colour -, speed 4660, saturation 64");
    EXPECT_EQ(sim::LedLightText(music, 14), "music, colour 34 12 40, speed -, saturation -");
    EXPECT_EQ(sim::LedLightText(sim::LedLight{LED_MODE_OFF, 0, {}}, 14), "off");
}

TEST_F(LedControllerTest, TheVersionComesFromTheFirmwareInTheFlash) {
    EXPECT_EQ(Register(CMD_VERSION), (Bytes{1, 2}));
    EXPECT_EQ(sim::LedControllerVersion(s), 0x0102);
    PowerOnWithFirmware(1, 4);
    EXPECT_EQ(Register(CMD_VERSION), (Bytes{1, 4}));
    EXPECT_EQ(sim::kLedMcuShippedImages[0].major, 1);
    EXPECT_EQ(sim::LedMcuShippedImage(1, 4).size(), sim::kLedMcuShippedImages[0].size);
}

TEST_F(LedControllerTest, NoAnswerWithoutFirmwareOrWhileHeldInReset) {
    Bytes out;
    sim::LedMcuPinChanged(s.mcu, sim::LedMcuPin::Rst, 0, 1000);
    EXPECT_FALSE(Read(CMD_VERSION, out));
    sim::LedMcuPinChanged(s.mcu, sim::LedMcuPin::Rst, 1, 2000);
    EXPECT_TRUE(Read(CMD_VERSION, out));

    sim::LedControllerPowerOn(s, 0, nv51::DeviceAddress);  // blank flash
    EXPECT_FALSE(Read(CMD_VERSION, out));
    EXPECT_FALSE(Write(CMD_LED_MODE, {LED_MODE_OFF}));
}

TEST_F(LedControllerTest, AReadCanAnnounceAnotherCountAndAWriteCanBeDropped) {
    Bytes out;
    ASSERT_TRUE(Read(CMD_LED_MODE, out, 32));
    ASSERT_EQ(out.size(), 32u);
    EXPECT_EQ(out[0], LED_MODE_STATIC);
    ASSERT_TRUE(Read(CMD_VERSION, out, 0));
    EXPECT_TRUE(out.empty());

    ASSERT_TRUE(WriteBytes(CMD_RPD_HIGH_LOW, {0}, -1));
    sim::LedControllerStop(s, true);
    EXPECT_EQ(Register(CMD_RPD_HIGH_LOW), Bytes{1});
    EXPECT_EQ(s.writesIgnored, 1u);
}

// A state whose selected channel is out of range (a damaged machine file):
// the channel's registers touch nothing beyond the controller's own state.
TEST(LedControllerDamagedState, ASelectedChannelOutOfRangeReachesNoOtherState) {
    struct {
        sim::LedControllerState s;
        u8 beyond[nv51::ChannelCount * 256 * sim::kLedPropertyModes * sim::kLedPropertyBytes];
    } held {};
    sim::LedControllerPowerOn(held.s, 0, nv51::DeviceAddress);
    held.s.channel = 0xFF;
    const sim::LedControllerState before = held.s;
    const u8 bytes[4] = {1, 2, 3, 4};
    for (u8 reg : {CMD_LED_MODE, CMD_LED_STATIC_PROPERTY, CMD_LED_BREATHING_PROPERTY, CMD_LED_WAVE_PROPERTY}) {
        SCOPED_TRACE(int(reg));
        u8 out[sim::kLedBlockMax];
        std::memset(out, 0xEE, sizeof out);
        EXPECT_EQ(sim::LedControllerReadRegister(held.s, reg, out), nv51::RegisterLength(reg));
        EXPECT_EQ(Bytes(out, out + nv51::RegisterLength(reg)), Bytes(nv51::RegisterLength(reg), 0));
        EXPECT_FALSE(sim::LedControllerWriteRegister(held.s, reg, reg == CMD_LED_MODE ? &LED_MODE_WAVE : bytes,
                                                     nv51::RegisterLength(reg)));
    }
    EXPECT_EQ(std::memcmp(&held.s, &before, sizeof before), 0);
    EXPECT_EQ(std::count(std::begin(held.beyond), std::end(held.beyond), 0), std::size(held.beyond));
}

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
    const std::string host = "[board]\nname T\n[processor]\ngroups 1\n[pci 00:1f.4]\nid 0x8086 0xA3E2\n"
                             "class 0x0C0500\nword 0x04 0x0001\nbar 4 0x0000EFA1 32\n[smbus-pch 00:1f.4]\n";
    sim::Profile profile;
    std::string error;
    ASSERT_TRUE(sim::Profile::Parse("[board]\nname T\n[processor]\ngroups 1\n[led-controller]\n", "t", profile, error));
    EXPECT_FALSE(sim::Machine::Create(profile, &error));
    EXPECT_NE(error.find("no SMBus host drives bus 0"), std::string::npos) << error;

    CreateMachine(host + "[led-controller]\nfirmware 0.13\nlocked\n");
    ASSERT_TRUE(machine);
    u8 version[2] = {};
    u8 count = 0;
    ASSERT_EQ(sim::SmbusBus(*machine, 0).BlockRead(nv51::DeviceAddress, CMD_VERSION, version, 2, count),
              sim::SmbusStatus::Ok);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(version[1], 13);
    sim::Machine::Guard g(*machine);
    const auto* st = machine->State<sim::LedControllerState>(u16(sim::DeviceKind::LedController));
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->mcu.locked, 1);
}

}  // namespace
