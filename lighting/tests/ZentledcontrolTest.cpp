// The LED strip link against the simulated machine's strips, on their
// serial lines: the search, the probe's answers and the frames sent.
#include "lighting/Zentledcontrol.h"

#include <gtest/gtest.h>

#include <fstream>

#include "os/SerialEnum.h"
#include "os/Sysroot.h"
#include "os/testing/PortHolder.h"
#include "sim/Strip.h"
#include "sim/testing/MachineFixture.h"

namespace {

using sim::StripAnswer;
using sim::StripMessage;

// Two strips: COM3 (instance 0) and COM12 (instance 1).
constexpr const char* kMachine = "[board]\nname Strip Machine\n[strip]\ncom 3\n[strip]\ncom 12\n";

// Tests drive the strip link, TZentLEDControl, against a simulated machine whose two strips sit
// behind COM3 and COM12. The fixture builds the machine before each test, takes the link's
// instance, and releases it afterwards. Helpers rewrite the published serial port list, read the
// messages each simulated strip recorded, count the opens of a strip, and queue a one-shot fault
// for the strip's next answer. FindPort's result codes checked here are 0 for found, 3 for not
// found and 1 for an unreadable port list; Send returns 0 or 3.
std::vector<u8> BytesOf(const sim::StripEvent& e) { return std::vector<u8>(e.bytes, e.bytes + e.length); }

// The frame of a mode, a speed and one colour with `lit` LEDs lit.
std::vector<u8> ExpectedFrame(u8 mode, u8 speed, u8 red, u8 green, u8 blue, int lit) {
    // A frame is the mode byte, the speed byte, then one triple per LED up to ZENT_LED_COUNT. The
    // first `lit` LEDs carry the colour and the rest are zeros.
    std::vector<u8> frame = {mode, speed};
    for (int i = 0; i < ZENT_LED_COUNT; ++i) {
        const bool on = i < lit;
        // The colour goes out green first: red 0x10, green 0x20, blue 0x30 becomes 0x20, 0x10,
        // 0x30.
        frame.insert(frame.end(), {u8(on ? green : 0), u8(on ? red : 0), u8(on ? blue : 0)});
    }
    return frame;
}

class ZentLedControlTest : public sim::testing::MachineFixture {
protected:
    void SetUp() override {
        CreateMachine(kMachine);
        ASSERT_TRUE(machine);
        strip = TZentLEDControl::Instance();
    }
    void TearDown() override { TZentLEDControl::Release(); }

    // Replaces the machine's port list.
    void List(const std::vector<os::SimulatedSerialPort>& ports) {
        ASSERT_TRUE(os::PublishSimulatedSerialPorts(ports, os::MachineFolder()));
    }
    std::vector<sim::StripEvent> Events(u16 instance = 0) { return sim::StripEvents(*machine, instance); }
    // Reads the strip's open counter under the machine's guard, so it is consistent with the
    // simulation's own updates.
    u32 Opens(u16 instance = 0) {
        sim::Machine::Guard g(*machine);
        return machine->State<sim::StripState>(sim::kStripKind, instance)->opens;
    }
    // The fault targets device operations of the strip kind with count 1, so only the next strip
    // answer is spoiled.
    void FailNextAnswer(u16 code) {
        sim::Fault f;
        f.op = sim::Op::Device;
        f.device = sim::kStripKind;
        f.code = code;
        f.count = 1;
        ASSERT_TRUE(machine->AddFault(f));
    }

    TZentLEDControl* strip = nullptr;
};

TEST_F(ZentLedControlTest, CandidatesAreUsbCaptionsAndTheirPortTakesEveryDigit) {
    // In the table, a caption is taken only when it reads like "USB ... Serial Device (COMn)" in
    // that case. Lower case, reordered words, other classes and captions without a COM number give
    // 3 and no probe. The port number keeps every digit, so COM12 reaches instance 1.
    struct Case {
        const char* caption;
        u32 com;
        int result;
        const char* portName;
        int probed;  // strip instance that got the probe, -1 none
    } cases[] = {
        {"USB Serial Device (COM3)", 3, 0, "\\\\.\\COM3", 0},
        {"USB Serial Device (COM12)", 12, 0, "\\\\.\\COM12", 1},
        {"USB COMposite Serial Device (COM12)", 12, 0, "\\\\.\\COM12", 1},
        {"usb serial device (COM3)", 3, 3, "", -1},
        {"Serial USB Device (COM3)", 3, 3, "", -1},
        {"Communications Port (COM3)", 3, 3, "", -1},
        {"USB Input Device", 3, 3, "", -1},
    };
    for (const Case& c : cases) {
        List({{c.com, "strip", c.caption}});
        // Releasing and taking the instance again gives each case a newly taken instance, so a
        // previous case's PortName or Present cannot satisfy this one.
        TZentLEDControl::Release();
        strip = TZentLEDControl::Instance();
        // Event counts are taken before the search, so only the probe this case causes is counted
        // on each strip.
        const size_t before[2] = {Events(0).size(), Events(1).size()};
        EXPECT_EQ(strip->FindPort(), c.result) << c.caption;
        EXPECT_EQ(strip->Present, c.result == 0) << c.caption;
        EXPECT_EQ(strip->PortName, c.portName) << c.caption;
        // The search opens the port only to probe it, so the handle must be closed again
        // afterwards.
        EXPECT_FALSE(os::IsValidHandle(strip->Port)) << c.caption;  // closed again
        for (u16 i = 0; i < 2; ++i) {
            const auto events = Events(i);
            EXPECT_EQ(events.size(), before[i] + (c.probed == i ? 1 : 0)) << c.caption;
            if (c.probed == i) {
                EXPECT_EQ(events.back().kind, u8(StripMessage::Probe)) << c.caption;
            }
        }
    }
}

// Each faulty answer, whether a wrong byte, silence, or an answer after the host has stopped
// reading, must give 3. The simulated strip records the kind of answer it gave.
TEST_F(ZentLedControlTest, OnlyTheByteOneProvesTheStripAndWithoutItNothingIsSent) {
    struct Case {
        u16 fault;  // 0: none
        int result;
        StripAnswer answer;
    } cases[] = {
        {0, 0, StripAnswer::Answered},
        {sim::kStripWrongProbeAnswer, 3, StripAnswer::Wrong},  // the character '1'
        {sim::kStripSilent, 3, StripAnswer::Silent},
        {sim::kStripLate, 3, StripAnswer::Late},  // after the host's wait and read
    };
    List({{3, "strip", "USB Serial Device (COM3)"}});
    for (const Case& c : cases) {
        // Clearing faults first keeps an unused fault from a previous case from spoiling this
        // case's probe.
        machine->ClearFaults();
        if (c.fault) FailNextAnswer(c.fault);
        EXPECT_EQ(strip->FindPort(), c.result) << c.fault;
        ASSERT_FALSE(Events().empty());
        EXPECT_EQ(Events().back().kind, u8(StripMessage::Probe));
        EXPECT_EQ(Events().back().answer, u8(c.answer)) << c.fault;

        // Without a strip, a send opens no port (the candidate may be anything).
        const u32 opens = Opens();
        const size_t events = Events().size();
        // With marker and again both set, a successful send records three messages (frame, marker,
        // frame) through one open. A failed search leaves Send at 3 without opening the port.
        EXPECT_EQ(strip->Send(1, 0, 0x10, 0x20, 0x30, true, true), c.result == 0 ? 0 : 3) << c.fault;
        EXPECT_EQ(Opens(), opens + (c.result == 0 ? 1 : 0)) << c.fault;
        EXPECT_EQ(Events().size(), events + (c.result == 0 ? 3 : 0)) << c.fault;
    }
}

TEST_F(ZentLedControlTest, TheSearchPassesOverPortsItCannotOpen) {
    // Holding COM3 makes the link's open of it fail, while COM4 fails because nothing stands
    // behind it. Neither is probed.
    os::testing::PortHolder holder("\\\\.\\COM3");  // another program has COM3 open
    ASSERT_TRUE(holder.Holding());
    List({{4, "strip", "USB Serial Device (COM4)"},  // no device behind it
          {3, "strip", "USB Serial Device (COM3)"}});
    EXPECT_EQ(strip->FindPort(), 3);  // not found, and not success
    EXPECT_FALSE(strip->Present);

    List({{4, "strip", "USB Serial Device (COM4)"},
          {3, "strip", "USB Serial Device (COM3)"},
          {12, "strip", "USB Serial Device (COM12)"}});
    // The search keeps going past COM4 and COM3 to COM12. The empty event list of instance 0
    // proves the held COM3 strip never saw a probe.
    EXPECT_EQ(strip->FindPort(), 0);
    EXPECT_EQ(strip->PortName, "\\\\.\\COM12");
    EXPECT_TRUE(Events(0).empty());

    // A damaged port list fails the search.
    std::ofstream(os::MachineFolder() + "/serial/ports", std::ios::trunc) << "COM3 strip\n";
    EXPECT_EQ(strip->FindPort(), 1);
    EXPECT_FALSE(strip->Present);
}

// Modes 3 and 4 light only the first 7 LEDs, and every other mode, 0 included, lights all of them
// (24 here).
TEST_F(ZentLedControlTest, MarqueeModesLightSevenLedsAndTheOthersAll) {
    ASSERT_EQ(strip->FindPort(), 0);
    struct Case {
        int mode;
        int lit;
    } cases[] = {{3, 7}, {4, 7}, {1, 24}, {2, 24}, {6, 24}, {0, 24}};
    for (const Case& c : cases) {
        EXPECT_EQ(strip->Send(c.mode, 2, 0x10, 0x20, 0x30, false, false), 0) << c.mode;
        const auto events = Events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().kind, u8(StripMessage::Frame)) << c.mode;
        EXPECT_EQ(BytesOf(events.back()), ExpectedFrame(u8(c.mode), 2, 0x10, 0x20, 0x30, c.lit)) << c.mode;
    }
    // Only the low bytes of mode and speed travel.
    EXPECT_EQ(strip->Send(0x101, 0x204, 1, 2, 3, false, false), 0);
    // 0x101 travels as 1 and 0x204 as 4.
    EXPECT_EQ(BytesOf(Events().back()), ExpectedFrame(1, 4, 1, 2, 3, 24));
}

// The marker byte is sent only when the marker flag is set, and the repeated frame only with both
// flags. `again` alone adds nothing, as the second case shows.
TEST_F(ZentLedControlTest, TheFinalStateIsFramedByTheMarker) {
    ASSERT_EQ(strip->FindPort(), 0);
    struct Case {
        bool marker, again;
        std::vector<StripMessage> sent;
    } cases[] = {
        {false, false, {StripMessage::Frame}},
        {false, true, {StripMessage::Frame}},
        {true, false, {StripMessage::Frame, StripMessage::Marker}},
        {true, true, {StripMessage::Frame, StripMessage::Marker, StripMessage::Frame}},
    };
    for (const Case& c : cases) {
        const size_t before = Events().size();
        EXPECT_EQ(strip->Send(0, 0, 0x40, 0x50, 0x60, c.marker, c.again), 0);
        const auto events = Events();
        ASSERT_EQ(events.size(), before + c.sent.size()) << c.marker << c.again;
        for (size_t i = 0; i < c.sent.size(); ++i) {
            const auto& e = events[before + i];
            EXPECT_EQ(e.kind, u8(c.sent[i]));
            const std::vector<u8> expected = e.kind == u8(StripMessage::Frame)
                                                 ? ExpectedFrame(0, 0, 0x40, 0x50, 0x60, 24)
                                                 : std::vector<u8>{0x55};
            EXPECT_EQ(BytesOf(e), expected);
        }
    }
}

// Once a send finds its port unopenable, it searches again. With no other strip, it clears Present
// and returns 3.
TEST_F(ZentLedControlTest, ASendWhosePortNoLongerOpensSearchesAgain) {
    List({{3, "strip", "USB Serial Device (COM3)"}});
    ASSERT_EQ(strip->FindPort(), 0);
    const u32 opens = Opens();
    {
        os::testing::PortHolder holder("\\\\.\\COM3");
        ASSERT_TRUE(holder.Holding());
        EXPECT_EQ(strip->Send(1, 0, 1, 2, 3, false, false), 3);  // the search found no other strip
        EXPECT_FALSE(strip->Present);
    }
    // From now on nothing is opened until a search finds the strip again.
    EXPECT_EQ(strip->Send(1, 0, 1, 2, 3, false, false), 3);
    // The one extra open is the holder's. The second send, made while not present, opened nothing.
    EXPECT_EQ(Opens(), opens + 1);  // the holder's
    // With the holder gone, a fresh search finds COM3 again, and sends succeed.
    EXPECT_EQ(strip->FindPort(), 0);
    EXPECT_EQ(strip->Send(1, 0, 1, 2, 3, false, false), 0);
}

}  // namespace
