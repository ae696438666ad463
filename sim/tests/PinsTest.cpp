// The nets of the ICP link and the pins on them: the PCH pads, the
// super-I/O's GPIO pins, and the LED microcontroller's side (sim/IcpTarget.h).
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "sim/Device.h"
#include "sim/IcpTarget.h"
#include "sim/Nets.h"
#include "sim/PchPads.h"
#include "sim/SuperIo.h"
#include "sim/testing/MachineFixture.h"

namespace sim::testing {
namespace {

// Each test model's state is allocated and later found under its own kind and instance, as Mcu()
// does with kPartKind, so the two kinds must differ.
constexpr u16 kListenerKind = 0x7F21;
constexpr u16 kPartKind = 0x7F22;
// The MMIO addresses of the three pads; they must match the addresses that kPads gives each pad.
constexpr u64 kRst = 0xFDAE04C8, kClk = 0xFDAE07E0, kDat = 0xFDAE07E8;

// Hears every net; records each change with its time, and answers a CLK
// level on DAT (inverted) while `answer` is set.
class Listener : public DeviceModel {
public:
    u16 Kind() const override { return kListenerKind; }
    const char* Name() const override { return "test-listener"; }
    bool Create(Machine& m, const ProfileSection&, u16 instance, std::string& error) override {
        // Only the allocation matters: Create fails when the machine cannot hand out the state,
        // and the 8 bytes are never read in this file.
        return m.AllocDeviceState(Kind(), instance, 8) != nullptr;
    }
    bool Connect(Machine& m, u16 instance, std::string& error) override {
        // Listening is registered net by net; if any of the three is refused, Connect stops and
        // reports the error that ListenToNet filled in.
        for (Net net : {Net::Rst, Net::Clk, Net::Dat})
            if (!ListenToNet(m, net, Kind(), instance, error)) return false;
        return true;
    }
    void NetChanged(DeviceContext& ctx, Net net, u8 level) override {
        heard.emplace_back(net, level, ctx.Now());
        // The answer is inverted: CLK low drives DAT high and CLK high drives DAT low. It is
        // driven from inside the hook, so a test can check that a change made during a
        // notification is delivered too.
        if (answer && net == Net::Clk) ctx.DriveNet(Net::Dat, NetSide::Device, true, level ? 0 : 1);
    }
    // Each entry holds the net, its new level and the machine time. The model is static, so SetUp
    // clears this vector and answer before every test.
    std::vector<std::tuple<Net, u8, u64>> heard;
    bool answer = false;
};

// The LED microcontroller's programming side alone, on the nets.
class Part : public DeviceModel {
public:
    u16 Kind() const override { return kPartKind; }
    const char* Name() const override { return "test-icp-part"; }
    bool Create(Machine& m, const ProfileSection&, u16 instance, std::string&) override {
        auto* mcu = static_cast<LedMcuState*>(m.AllocDeviceState(Kind(), instance, sizeof(LedMcuState)));
        // The state is powered on as soon as it exists, before Connect hands it to
        // IcpTargetConnect.
        if (mcu) LedMcuPowerOn(*mcu);
        return mcu != nullptr;
    }
    bool Connect(Machine& m, u16 instance, std::string& error) override {
        return IcpTargetConnect(m, Kind(), instance, *m.State<LedMcuState>(Kind(), instance), error);
    }
    void NetChanged(DeviceContext& ctx, Net net, u8 level) override {
        IcpTargetNetChanged(ctx, *ctx.State<LedMcuState>(), net, level);
    }
    // The fault codes come from the ICP target, so rules such as ICP_FAULT_NO_ID can be added
    // against kPartKind.
    std::vector<NamedCode> FaultCodes() const override { return IcpTargetFaultCodes(); }
};

// RegisterDeviceModel takes the model's address, and a function-local static keeps that address
// valid for every test in the process.
Listener& TheListener() {
    static Listener model;
    return model;
}
Part& ThePart() {
    static Part model;
    return model;
}

// Each pad line gives a net name, an address and an optional power-up value. RST starts at 0x201,
// which the pad test shows to be an output driving high; CLK and DAT start released.
const std::string kPads = "[pch-pads]\npad RST 0xFDAE04C8 0x201\npad CLK 0xFDAE07E0\npad DAT 0xFDAE07E8\n";

class PinsTest : public MachineFixture {
protected:
    void SetUp() override {
        RegisterDeviceModel(&TheListener());
        RegisterDeviceModel(&ThePart());
        // The static models outlive each test, so whatever an earlier test heard or set must be
        // reset here.
        TheListener().heard.clear();
        TheListener().answer = false;
    }
    void Make(const std::string& sections) {
        CreateMachine("[board]\nname Pins Board\n[memory]\nram 0 0x10000\n" + sections);
        // An ASSERT inside a helper returns only from the helper, so a caller that needs the
        // machine must not go on after a failure.
        ASSERT_TRUE(machine);
    }
    void Pad(u64 address, u32 value) { ASSERT_TRUE(machine->MemWrite(address, &value, 4, 4)); }
    u32 Pad(u64 address) {
        u32 value = 0;
        EXPECT_TRUE(machine->MemRead(address, &value, 4, 4));
        return value;
    }
    void Out(u16 port, u8 value) { ASSERT_TRUE(machine->PortWrite(port, 1, value)); }
    u8 In(u16 port) {
        u32 value = 0;
        EXPECT_TRUE(machine->PortRead(port, 1, value));
        return static_cast<u8>(value);
    }
    // The super-I/O is reached through the index port 0x2E and the data port 0x2F: the index is
    // written first, then the data port reads or writes that register.
    void SioWrite(u8 index, u8 value) {
        Out(0x2E, index);
        Out(0x2F, value);
    }
    u8 SioRead(u8 index) {
        Out(0x2E, index);
        return In(0x2F);
    }
    // Nets returns a table indexed by the net's numeric value.
    NetInfo Info(Net net) const { return Nets(*machine)[static_cast<u8>(net)]; }
    u32 Events(u8 code) const {
        u32 n = 0;
        // Counts trace entries from the Nets device that carry this code, so a test that clears
        // the trace first counts only its own events.
        for (const TraceEntry& e : machine->Trace())
            n += e.op == Op::Device && e.device == u16(DeviceKind::Nets) && e.code == code;
        return n;
    }
};

TEST_F(PinsTest, ANetsLevelFollowsItsDriversAndItsPullUp) {
    Make("[test-listener]\n");
    // Each case drives CLK from the host side and the device side, then gives the expected level
    // and whether a contention begins. With no driver the pull-up reads 1, one driver sets the
    // level, and two drivers that disagree read 0 and count one contention.
    const struct {
        bool host;
        u8 hostLevel;
        bool device;
        u8 deviceLevel;
        u8 level;
        bool contention;
    } cases[] = {
        {false, 0, false, 0, 1, false}, {true, 0, false, 0, 0, false}, {true, 1, false, 0, 1, false},
        {false, 0, true, 0, 0, false},  {true, 1, true, 1, 1, false},  {true, 1, true, 0, 0, true},
        {true, 0, true, 1, 0, true},    {true, 0, true, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "host " << c.host << "/" << int(c.hostLevel) << ", device " << c.device
                                          << "/" << int(c.deviceLevel));
        // Both sides let go before each case, so any contention from the previous case ends and
        // the next one counts as a new start.
        DriveNet(*machine, Net::Clk, NetSide::Host, false, 0);
        DriveNet(*machine, Net::Clk, NetSide::Device, false, 0);
        const u32 contentions = Info(Net::Clk).contentions;
        DriveNet(*machine, Net::Clk, NetSide::Host, c.host, c.hostLevel);
        DriveNet(*machine, Net::Clk, NetSide::Device, c.device, c.deviceLevel);
        EXPECT_EQ(NetLevel(*machine, Net::Clk), c.level);
        // The count is compared as a difference because contentions accumulates over the machine's
        // whole life.
        EXPECT_EQ(Info(Net::Clk).contentions - contentions, c.contention ? 1u : 0u);
    }
}

TEST_F(PinsTest, AChangeReachesTheListenerAtOnceAndIsTraced) {
    Make("[test-listener]\n");
    // The trace is cleared first so that Events counts only the changes made below. No time passes
    // between the drives, so every entry heard carries the same time, at.
    machine->ClearTrace();
    machine->Advance(5000);
    const u64 at = machine->Now();
    // RST rests at 1 from its pull-up. Driving it low is one change, the repeat is none, and
    // letting go is a second change: two entries, two traced events and two counted changes.
    DriveNet(*machine, Net::Rst, NetSide::Host, true, 0);
    DriveNet(*machine, Net::Rst, NetSide::Host, true, 0);  // no change: nobody is told
    DriveNet(*machine, Net::Rst, NetSide::Host, false, 0);
    EXPECT_EQ(TheListener().heard, (std::vector<std::tuple<Net, u8, u64>> {{Net::Rst, 0, at}, {Net::Rst, 1, at}}));
    EXPECT_EQ(Events(NET_EVENT_LEVEL), 2u);
    EXPECT_EQ(Info(Net::Rst).changes, 2u);

    // A listener that drives a net from its hook: both changes are heard, in order.
    TheListener().heard.clear();
    TheListener().answer = true;
    // CLK falls to 0 and the listener answers by driving DAT to 1. DAT already reads 1 from its
    // pull-up, so only the CLK change is heard.
    DriveNet(*machine, Net::Clk, NetSide::Host, true, 0);
    EXPECT_EQ(TheListener().heard, (std::vector<std::tuple<Net, u8, u64>> {{Net::Clk, 0, at}}))
        << "DAT driven high by the device: no change";
    // CLK rises and the listener drives DAT low from inside its hook. The DAT change is delivered
    // after the CLK change, at the same time.
    DriveNet(*machine, Net::Clk, NetSide::Host, true, 1);
    EXPECT_EQ(TheListener().heard.back(), std::make_tuple(Net::Dat, u8(0), at));
    EXPECT_EQ(NetLevel(*machine, Net::Dat), 0);

    std::string error;
    // DAT already has test-listener on it, so another kind that asks to listen there is refused,
    // and the error names the listener that holds the net.
    EXPECT_FALSE(ListenToNet(*machine, Net::Dat, kPartKind, 0, error));
    EXPECT_NE(error.find("test-listener"), std::string::npos);
}

TEST_F(PinsTest, ContentionIsCountedAndTracedWhenItBegins) {
    Make("");
    machine->ClearTrace();
    // Traced step by step: device high then host low begins a contention (1); the repeated host
    // low changes nothing; device low ends it because both now agree; device high begins a second
    // one (2). Only beginnings are counted and traced.
    DriveNet(*machine, Net::Dat, NetSide::Device, true, 1);
    DriveNet(*machine, Net::Dat, NetSide::Host, true, 0);
    DriveNet(*machine, Net::Dat, NetSide::Host, true, 0);
    DriveNet(*machine, Net::Dat, NetSide::Device, true, 0);
    DriveNet(*machine, Net::Dat, NetSide::Device, true, 1);
    EXPECT_EQ(Info(Net::Dat).contentions, 2u);
    EXPECT_EQ(Events(NET_EVENT_CONTENTION), 2u);
}

TEST_F(PinsTest, AStuckNetReadsLowWhoeverDrivesIt) {
    Make(kPads);
    Fault f;
    f.op = Op::Device;
    f.device = u16(DeviceKind::Nets);
    f.code = NET_FAULT_STUCK_LOW;
    // The fault's first and last give a range of nets; here the range covers DAT alone, so CLK
    // keeps working.
    f.first = f.last = u8(Net::Dat);
    ASSERT_TRUE(machine->AddFault(f));
    // 0x201 drives the pad high, yet the stuck net reads 0.
    Pad(kDat, 0x201);
    EXPECT_EQ(NetLevel(*machine, Net::Dat), 0);
    EXPECT_TRUE(Info(Net::Dat).stuckLow);
    Pad(kClk, 0x201);
    EXPECT_EQ(NetLevel(*machine, Net::Clk), 1) << "the other nets work";
    // ClearFaults lifts the stuck state, and the next pad write makes DAT follow its driver again.
    machine->ClearFaults();
    Pad(kDat, 0x201);
    EXPECT_EQ(NetLevel(*machine, Net::Dat), 1);
}

TEST_F(PinsTest, PadsDriveTheirNetsAndReadThemBack) {
    Make(kPads + "[test-listener]\n");
    EXPECT_EQ(NetLevel(*machine, Net::Rst), 1);
    EXPECT_TRUE(Info(Net::Rst).hostDrives) << "RST's pad powers up as an output driving high";
    // CLK's pad powers up released: 0x100, plus bit 1 reading the pulled-up net as high, gives
    // 0x102.
    EXPECT_EQ(Pad(kClk), 0x102u) << "an input reads its net in bit 1";

    Pad(kClk, 0x200);
    EXPECT_EQ(NetLevel(*machine, Net::Clk), 0);
    EXPECT_EQ(Pad(kClk), 0x200u) << "no input buffer: bit 1 reads 0";
    Pad(kClk, 0x201);
    EXPECT_EQ(NetLevel(*machine, Net::Clk), 1);
    Pad(kDat, 0x100);
    EXPECT_FALSE(Info(Net::Dat).hostDrives);
    // With the pad released, DAT's level comes from the device alone: driven low, bit 1 reads 0
    // and the pad reads 0x100; released, the pull-up makes it 0x102.
    DriveNet(*machine, Net::Dat, NetSide::Device, true, 0);
    EXPECT_EQ(Pad(kDat), 0x100u);
    DriveNet(*machine, Net::Dat, NetSide::Device, false, 0);
    EXPECT_EQ(Pad(kDat), 0x102u);

    // Bit 1 is never stored; the other bits are kept as written; a byte
    // write changes its byte only.
    Pad(kDat, 0x44000003);
    EXPECT_EQ(Pad(kDat), 0x44000003u);
    EXPECT_EQ(NetLevel(*machine, Net::Dat), 1);
    const u8 off = 0x01;
    // Writing 0x01 to byte 1 sets bit 8 and leaves bytes 0, 2 and 3 alone, which gives 0x44000103.
    ASSERT_TRUE(machine->MemWrite(kDat + 1, &off, 1, 1));
    EXPECT_EQ(Pad(kDat), 0x44000103u) << "bit 8 set: the pad lets go";
    EXPECT_FALSE(Info(Net::Dat).hostDrives);

    // RST's power-up drive high matches its pull-up and causes no change, so the first change the
    // listener hears is CLK falling at the 0x200 write.
    const std::vector<std::tuple<Net, u8, u64>>& heard = TheListener().heard;
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(std::get<0>(heard.front()), Net::Clk);
}

TEST_F(PinsTest, PadSectionsAreChecked) {
    // Each text must fail to parse: an empty section, an unknown net, an address off a 4-byte
    // boundary, a net given twice, two pads at one address, a power-up value over 32 bits, an
    // unknown key, and a section argument. Each error must name the file.
    const char* bad[] = {
        "[pch-pads]\n",
        "[pch-pads]\npad XYZ 0x1000\n",
        "[pch-pads]\npad RST 0x1002\n",
        "[pch-pads]\npad RST 0x1000\npad RST 0x1004\n",
        "[pch-pads]\npad RST 0x1000\npad CLK 0x1000\n",
        "[pch-pads]\npad RST 0x1000 0x100000000\n",
        "[pch-pads]\nport RST 0x1000\n",
        "[pch-pads 1]\npad RST 0x1000\n",
    };
    for (const char* section : bad) {
        Profile p;
        std::string error;
        EXPECT_FALSE(Profile::Parse(std::string("[board]\nname X\n") + section, "bad.profile", p, error)) << section;
        EXPECT_NE(error.find("bad.profile"), std::string::npos);
    }
    Profile p;
    std::string error;
    // The pads section parses on its own. The overlap with the RAM from 0xFDAE0000 to 0xFDAE0FFF,
    // which holds all three pad addresses, is caught only when the machine is built.
    ASSERT_TRUE(Profile::Parse("[board]\nname X\n[memory]\nram 0xFDAE0000 0x1000\n" + kPads, "t", p, error)) << error;
    EXPECT_FALSE(Machine::Create(p, &error)) << "a pad on RAM";
    EXPECT_NE(error.find("overlaps"), std::string::npos);
}

// ---- super-I/O ----

const std::string kSuperIo =
    "[superio]\nchip 0x62C5\npin RST 0x07 0xE0 0xE1 0x08 drive 0xE6\npin CLK 0x09 0xF0 0xF1 0x20 drive 0xE3\n"
    "pin DAT 0x09 0xF0 0xF1 0x10 drive 0xE3\nregister 0x09 0xF1 0x41\nregister 0x0F 0xE3 0x30\n";

TEST_F(PinsTest, SuperIoAnswersOnlyInItsExtendedFunctionMode) {
    Make(kSuperIo);
    EXPECT_EQ(SioRead(0x20), 0xFF);
    // The mode opens only when 0x87 is written to the index port twice in a row. The 0x55 here
    // breaks the first pair, so index 0x21 still reads 0xFF.
    Out(0x2E, 0x87);
    Out(0x2E, 0x55);  // another byte between the keys
    Out(0x2E, 0x87);
    EXPECT_EQ(SioRead(0x21), 0xFF);
    Out(0x2E, 0x87);
    Out(0x2E, 0x87);
    // The profile's chip value 0x62C5 reads back with its high byte at index 0x21 and its low byte
    // at 0x20.
    EXPECT_EQ(SioRead(0x21), 0x62);
    EXPECT_EQ(SioRead(0x20), 0xC5);
    SioWrite(0x20, 0x00);
    EXPECT_EQ(SioRead(0x20), 0xC5) << "the chip ID is read only";
    // Index 0x07 selects the logical device; device 0x09 holds the CLK and DAT registers.
    SioWrite(0x07, 0x09);
    EXPECT_EQ(In(0x2E), 0x07) << "the index port reads the selected index";
    // 0x41 is what the profile stored, ORed with CLK's bit 0x20 and DAT's bit 0x10, both inputs
    // reading their pulled-up nets as 1: 0x41 | 0x30 = 0x71.
    EXPECT_EQ(SioRead(0xF1), 0x71) << "0x41 as stored, the input pins' bits from their nets";
    SioWrite(0x07, 0x20);
    EXPECT_EQ(SioRead(0xF1), 0xFF) << "no logical device 0x20";
    // Writing 0xAA to the index port leaves the mode. After that the data port reads 0xFF and the
    // next logical-device write is dropped, so after re-entry 0x07 still holds 0x20.
    Out(0x2E, 0xAA);
    EXPECT_EQ(In(0x2F), 0xFF);
    SioWrite(0x07, 0x09);
    Out(0x2E, 0x87);
    Out(0x2E, 0x87);
    EXPECT_EQ(SioRead(0x07), 0x20) << "writes outside the mode are ignored";
}

TEST_F(PinsTest, SuperIoPinsDriveTheirNets) {
    Make(kSuperIo);
    Out(0x2E, 0x87);
    Out(0x2E, 0x87);
    // The pin fields are net, logical device, direction register, data register, bit, and an
    // optional drive register. CLK and DAT share registers 0xF0 and 0xF1, at bits 0x20 and 0x10.
    SioWrite(0x07, 0x09);
    // 0x30 sets both pin bits in the direction register, and a set bit marks an input.
    EXPECT_EQ(SioRead(0xF0), 0x30) << "the pins power up as inputs";
    EXPECT_EQ(SioRead(0xF1), 0x71) << "inputs read their nets, other bits as stored";
    EXPECT_FALSE(Info(Net::Clk).hostDrives);

    // 0x01 keeps bit 0 and clears the CLK and DAT latch bits, 0x20 and 0x10.
    SioWrite(0xF1, 0x01);   // latches low
    // The drive register holds 0x30 from the profile, which leaves both pins open-drain: an output
    // can pull low but cannot drive high.
    SioWrite(0xF0, 0x00);   // outputs, open-drain: a low is driven
    EXPECT_EQ(NetLevel(*machine, Net::Clk), 0);
    EXPECT_EQ(NetLevel(*machine, Net::Dat), 0);
    // 0x21 sets CLK's latch bit 0x20. The open-drain output lets go and the pull-up gives 1, while
    // DAT stays low.
    SioWrite(0xF1, 0x21);   // CLK's latch high: open-drain lets go
    EXPECT_FALSE(Info(Net::Clk).hostDrives);
    EXPECT_EQ(NetLevel(*machine, Net::Clk), 1);
    // The drive register 0xE3 lies in logical device 0x0F, where the profile's register line puts
    // it. Clearing it makes CLK push-pull, so its high latch is now actively driven.
    SioWrite(0x07, 0x0F);
    SioWrite(0xE3, 0x00);   // push-pull
    EXPECT_TRUE(Info(Net::Clk).hostDrives);
    EXPECT_EQ(Info(Net::Clk).hostLevel, 1);

    // DAT an input again: the data register reads the net, not the latch.
    SioWrite(0x07, 0x09);
    // 0x10 turns DAT back into an input and leaves CLK an output.
    SioWrite(0xF0, 0x10);
    DriveNet(*machine, Net::Dat, NetSide::Device, true, 0);
    // 0x21 is bit 0 as stored plus CLK's latch bit 0x20, read back because CLK is an output. DAT's
    // bit 0x10 follows the device: 0 when it drives low, set when it drives high, which gives
    // 0x31.
    EXPECT_EQ(SioRead(0xF1), 0x21);
    DriveNet(*machine, Net::Dat, NetSide::Device, true, 1);
    EXPECT_EQ(SioRead(0xF1), 0x31);
    // An output reads its latch.
    SioWrite(0xF0, 0x00);
    EXPECT_EQ(SioRead(0xF1) & 0x10, 0x00);
    EXPECT_EQ(Info(Net::Dat).contentions, 1u) << "DAT driven low against the device's high";

    // RST lies in another logical device.
    SioWrite(0x07, 0x07);
    SioWrite(0xE0, 0x00);
    EXPECT_EQ(NetLevel(*machine, Net::Rst), 0);
}

TEST_F(PinsTest, SuperIoSectionsAreChecked) {
    // The refused lines are: a pin before any chip, a chip over 16 bits, an unknown net, logical
    // device 0x20, a pin on index 0x20 (the chip-ID register read above), one register used for
    // both direction and data, the two-bit mask 0x18, drive with no register, a net given twice, a
    // register line without a value, and an unknown key.
    const char* bad[] = {
        "[superio]\npin RST 0x07 0xE0 0xE1 0x08\n",                   // no chip
        "[superio]\nchip 0x10000\n",                                   // too large
        "[superio]\nchip 1\npin XYZ 0x07 0xE0 0xE1 0x08\n",
        "[superio]\nchip 1\npin RST 0x20 0xE0 0xE1 0x08\n",            // device beyond the chip
        "[superio]\nchip 1\npin RST 0x07 0x20 0xE1 0x08\n",            // a global register
        "[superio]\nchip 1\npin RST 0x07 0xE0 0xE0 0x08\n",            // direction = data
        "[superio]\nchip 1\npin RST 0x07 0xE0 0xE1 0x18\n",            // two bits
        "[superio]\nchip 1\npin RST 0x07 0xE0 0xE1 0x08 drive\n",
        "[superio]\nchip 1\npin RST 0x07 0xE0 0xE1 0x08\npin RST 0x07 0xE2 0xE3 0x08\n",
        "[superio]\nchip 1\nregister 0x07 0xE0\n",
        "[superio]\nchip 1\nport 0x2E\n",
    };
    for (const char* section : bad) {
        Profile p;
        std::string error;
        EXPECT_FALSE(Profile::Parse(std::string("[board]\nname X\n") + section, "bad.profile", p, error)) << section;
    }
}

// ---- the microcontroller on the nets ----

// The host side of the ICP link on the PCH pads, with its waits on the
// machine's clock.
class IcpOnPadsTest : public PinsTest {
protected:
    void SetUp() override {
        PinsTest::SetUp();
        // Each test builds a machine with only the pads and the part, so the part's traffic is all
        // that crosses the nets.
        Make(kPads + "[test-icp-part]\n");
    }
    // 0x201 drives a pad high and 0x200 drives it low, so a pad given to Set is always left
    // driving.
    void Set(u64 pad, u8 level) { Pad(pad, level ? 0x201 : 0x200); }
    // Wait takes microseconds, and Advance is given a thousand times that many units.
    void Wait(u64 us) { machine->Advance(us * 1000); }
    void Bit(u8 bit) {
        // DAT is set before CLK rises, so it holds steady through the whole clock pulse.
        Set(kDat, bit);
        Set(kClk, 1);
        Set(kClk, 0);
    }
    void Word(u32 word) {
        // The word's low 24 bits go out most significant first, with i running from 23 down to 0.
        for (int i = 23; i >= 0; --i) Bit((word >> i) & 1);
    }
    u8 ReadByte() {
        // 0x100 releases DAT so the part can drive it. Each bit is sampled from pad bit 1 while
        // CLK is high and shifted in most significant first.
        Pad(kDat, 0x100);
        u8 value = 0;
        for (int i = 0; i < 8; ++i) {
            Set(kClk, 1);
            value = static_cast<u8>(value << 1 | ((Pad(kDat) >> 1) & 1));
            Set(kClk, 0);
        }
        return value;
    }
    void EnterLong() {
        // All three nets are held low for 20,000 us before the pattern.
        Set(kDat, 0);
        Set(kClk, 0);
        Set(kRst, 0);
        Wait(20000);
        // The 26 pattern bits go out on RST, bit 25 first. The first is held 120,000 us and each
        // of the other 25 is held 10,000 us; then the entry word follows on CLK and DAT.
        for (int bit = 25; bit >= 0; --bit) {
            Set(kRst, (ICP_ENTRY_PATTERN >> bit) & 1);
            Wait(bit == 25 ? 120000 : 10000);
        }
        Word(ICP_ENTRY_WORD);
    }
    u8 CompanyId() {
        Word(ICP_CMD_READ_CID);
        const u8 id = ReadByte();
        Bit(1);
        return id;
    }
    // The part's state is looked up by its kind, where Part::Create allocated it.
    LedMcuState& Mcu() { return *machine->State<LedMcuState>(kPartKind); }
};

TEST_F(IcpOnPadsTest, ThePartAnswersThroughThePads) {
    EnterLong();
    EXPECT_TRUE(LedMcuInIcp(Mcu()));
    EXPECT_EQ(CompanyId(), kLedMcuCompanyId);
    // ReadByte releases DAT before the part answers, so the read causes no contention.
    EXPECT_EQ(Info(Net::Dat).contentions, 0u);
    EXPECT_EQ(Mcu().entries, 1u);
}

TEST_F(IcpOnPadsTest, FaultRulesAreTakenAtEachEntry) {
    Fault f;
    f.op = Op::Device;
    f.device = kPartKind;
    f.code = ICP_FAULT_NO_ID;
    // count 1 limits each rule to one firing. The second fault reuses f, so it keeps count 1.
    f.count = 1;
    ASSERT_TRUE(machine->AddFault(f));
    f.code = ICP_FAULT_VERIFY;
    // For the verify fault, value gives the weak cell's address, which shows up in
    // faults.weakCellAddress after entry.
    f.value = 0x123;
    ASSERT_TRUE(machine->AddFault(f));
    EnterLong();
    // With the ID withheld, nothing drives DAT during the read, so the pull-up gives eight 1 bits:
    // 0xFF.
    EXPECT_EQ(CompanyId(), 0xFF) << "not driven: the pull-up";
    EXPECT_EQ(Mcu().faults.weakCellAddress, 0x123u);
    // RST is raised and held 5,000 us before the second entry. By then both rules have used their
    // single firing.
    Set(kRst, 1);
    Wait(5000);
    EnterLong();
    EXPECT_EQ(CompanyId(), kLedMcuCompanyId) << "the rule fired once";
    EXPECT_EQ(Mcu().faults.verifyFailsAlways, 0);
}

}  // namespace
}  // namespace sim::testing
