// The LED strip model on its serial line: the port it publishes, the
// messages it takes and answers, its faults and its line settings.
#include "sim/Strip.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "os/Error.h"
#include "os/Files.h"
#include "os/Serial.h"
#include "os/SerialEnum.h"
#include "sim/testing/MachineFixture.h"

namespace {

using sim::StripAnswer;
using sim::StripMessage;

// The profile every test starts from: SetUp appends two strip sections to it, and the first test
// recreates the machine from it alone, which leaves no strips and no serial ports.
constexpr const char* kBoard = "[board]\nname Strip Test\n";

// Builds a full-length frame whose first two bytes are the mode and speed and every other byte the
// fill; Frame(3, 2, 0x0A) gives 3, 2 and then 0x0A throughout, which the event text shows as LEDs
// 0-23 GRB 0A 0A 0A.
std::vector<u8> Frame(u8 mode, u8 speed, u8 fill) {
    std::vector<u8> frame(sim::kStripFrameLength, fill);
    frame[0] = mode;
    frame[1] = speed;
    return frame;
}

// Each test gets a machine with two strips, instance 0 on COM3 and instance 1 on COM12, so
// Events(0) and trace address 3 belong to COM3 and Events(1) to COM12.
class StripTest : public sim::testing::MachineFixture {
protected:
    void SetUp() override { CreateMachine(std::string(kBoard) + "[strip]\ncom 3\n[strip]\ncom 12\n"); }
    // Closes a port that a test left open, either on purpose or because a failed assertion
    // returned before its Close.
    void TearDown() override {
        if (os::IsValidHandle(port)) os::CloseHandle(port);
    }

    // Opens COM<n> and, unless told otherwise, sets it to 19200 8N1 with
    // the host's time-outs.
    void Open(u32 com = 3, u32 baud = os::CBR_19200) {
        // Opens only an existing port; once the machine that publishes it is gone, this open
        // fails, which the first test checks.
        port = os::CreateFile("\\\\.\\COM" + std::to_string(com), os::GENERIC_READ | os::GENERIC_WRITE, 0,
                              os::OPEN_EXISTING, 0);
        ASSERT_TRUE(os::IsValidHandle(port)) << os::GetLastError();
        // Only the baud rate is changed; every other line setting stays as GetCommState reports
        // it, so a later open can check what the line kept.
        os::DCB dcb;
        ASSERT_TRUE(os::GetCommState(port, &dcb));
        dcb.BaudRate = baud;
        ASSERT_TRUE(os::SetCommState(port, &dcb));
        // A read waits at most 300 ms in all, so a silent or late strip yields an empty answer
        // instead of a hanging test.
        os::COMMTIMEOUTS t;
        t.ReadTotalTimeoutConstant = 300;
        t.WriteTotalTimeoutConstant = 300;
        ASSERT_TRUE(os::SetCommTimeouts(port, &t));
    }
    // Resets the handle so TearDown does not close it a second time.
    void Close() {
        os::CloseHandle(port);
        port = os::InvalidHandle;
    }
    // Fails the test unless every byte was accepted in one write.
    void Write(const std::vector<u8>& bytes) {
        u32 written = 0;
        ASSERT_TRUE(os::WriteFile(port, bytes.data(), u32(bytes.size()), &written));
        ASSERT_EQ(written, bytes.size());
    }
    // What the strip answers within the read's time-out.
    std::vector<u8> Answer(u32 size = 4096) {
        // Reading fewer bytes than asked is normal: the buffer is cut to what arrived before the
        // time-out, so silence gives an empty vector and a frame-sized read can end as soon as the
        // echo is in.
        std::vector<u8> buffer(size);
        u32 read = 0;
        EXPECT_TRUE(os::ReadFile(port, buffer.data(), size, &read));
        buffer.resize(read);
        return buffer;
    }
    // The messages recorded for one strip instance, oldest first.
    std::vector<sim::StripEvent> Events(u16 instance = 0) { return sim::StripEvents(*machine, instance); }

    os::Handle port = os::InvalidHandle;
};

TEST_F(StripTest, EachStripIsAUsbSerialPortOfTheMachine) {
    std::vector<os::SerialPortInfo> ports;
    ASSERT_TRUE(os::EnumerateSerialPorts(ports));
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].Caption, "USB Serial Device (COM3)");
    EXPECT_EQ(ports[0].DevicePath, "\\\\.\\COM3");
    EXPECT_EQ(ports[1].Caption, "USB Serial Device (COM12)");

    // The second strip answers on its own port and records there.
    Open(12);
    // A probe is a full frame's length of the probe byte, and the strip's answer to it is the
    // single present byte.
    Write(std::vector<u8>(sim::kStripFrameLength, sim::kStripProbeByte));
    EXPECT_EQ(Answer(), std::vector<u8>{sim::kStripPresent});
    // Recording is per instance: the probe on COM12 leaves instance 0's list empty.
    EXPECT_TRUE(Events(0).empty());
    ASSERT_EQ(Events(1).size(), 1u);
    EXPECT_EQ(Events(1)[0].kind, u8(StripMessage::Probe));
    Close();

    // The ports go with the machine: COM3 opens by its device path before,
    // and not after.
    Open(3);
    Close();
    // Replaces the machine with one that has no strip section, so its serial ports disappear with
    // the old machine.
    CreateMachine(kBoard);
    ASSERT_TRUE(machine);
    ASSERT_TRUE(os::EnumerateSerialPorts(ports));
    EXPECT_TRUE(ports.empty());
    EXPECT_FALSE(os::IsValidHandle(
        os::CreateFile("\\\\.\\COM3", os::GENERIC_READ | os::GENERIC_WRITE, 0, os::OPEN_EXISTING, 0)));
}

TEST_F(StripTest, ProfileSectionsAreChecked) {
    // Bad com numbers (0, 256, a word, two values), a wrong key and sections with no com line;
    // each must fail either parsing or machine creation, and the error must name the profile file.
    const char* bad[] = {"[strip]\ncom 0\n", "[strip]\ncom 256\n", "[strip]\ncom three\n", "[strip]\nport 3\n",
                         "[strip]\ncom 3 4\n", "[strip]\n[strip]\n"};
    for (const char* section : bad) {
        sim::Profile profile;
        std::string error;
        const bool parsed = sim::Profile::Parse(std::string(kBoard) + section, "bad.profile", profile, error);
        const bool created = parsed && sim::Machine::Create(profile, &error) != nullptr;
        EXPECT_FALSE(created) << section;
        EXPECT_NE(error.find("bad.profile:"), std::string::npos) << error;
    }
}

TEST_F(StripTest, ProbesFramesAndMarkersAreTakenAndAnswered) {
    Open();
    const std::vector<u8> frame = Frame(3, 2, 0x0A);  // line ends pass unchanged
    Write(std::vector<u8>(sim::kStripFrameLength, sim::kStripProbeByte));
    EXPECT_EQ(Answer(), std::vector<u8>{sim::kStripPresent});
    Write(frame);
    // A frame is answered by echoing it unchanged, every byte included.
    EXPECT_EQ(Answer(sim::kStripFrameLength), frame);
    Write({sim::kStripMarker});
    EXPECT_EQ(Answer(sim::kStripFrameLength), std::vector<u8>{sim::kStripMarker});

    const auto events = Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, u8(StripMessage::Probe));
    EXPECT_EQ(events[1].kind, u8(StripMessage::Frame));
    EXPECT_EQ(std::vector<u8>(events[1].bytes, events[1].bytes + events[1].length), frame);
    EXPECT_EQ(events[2].kind, u8(StripMessage::Marker));
    for (const auto& e : events) EXPECT_EQ(e.answer, u8(StripAnswer::Answered));
    // Sequence numbers rise by one per message, so the frame, the second message here, prints as
    // #2.
    EXPECT_EQ(events[2].seq, events[0].seq + 2);
    EXPECT_EQ(sim::StripEventText(events[1]),
              "#2 frame: mode 3, speed 2, LEDs 0-23 GRB 0A 0A 0A; answered");

    // Each message is traced at the port's number.
    const auto trace = TraceOf(sim::Op::Device);
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[1].device, sim::kStripKind);
    EXPECT_EQ(trace[1].code, u8(StripMessage::Frame));
    EXPECT_EQ(trace[1].address, 3u);
}

TEST_F(StripTest, BytesThatStopComingAndBytesAtAnotherSpeedAreStray) {
    Open();
    // Three bytes followed by a pause become one stray message of length 3 that gets no answer.
    Write({1, 2, 3});
    EXPECT_TRUE(Answer().empty());
    Write({sim::kStripMarker});  // after the pause: a message of its own
    EXPECT_EQ(Answer(1), std::vector<u8>{sim::kStripMarker});
    Close();

    // At 9600 baud the strip does not read the frame as a frame: its bytes are recorded as one or
    // more silent stray messages whose lengths add up to the frame length.
    Open(3, os::CBR_9600);
    Write(Frame(1, 0, 0x20));
    EXPECT_TRUE(Answer().empty());
    const auto events = Events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0].kind, u8(StripMessage::Stray));
    EXPECT_EQ(events[0].length, 3u);
    EXPECT_EQ(events[1].kind, u8(StripMessage::Marker));
    u32 noise = 0;  // the frame, in one piece or more
    for (size_t i = 2; i < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, u8(StripMessage::Stray));
        EXPECT_EQ(events[i].answer, u8(StripAnswer::Silent));
        noise += events[i].length;
    }
    EXPECT_EQ(noise, sim::kStripFrameLength);
}

// A recent-message slot out of range (a damaged machine file) still records
// the message among the strip's own, and nowhere else.
TEST_F(StripTest, ADamagedEventSlotStaysWithinTheStrip) {
    // A copy of instance 1's state, compared byte for byte after the receive to show that the bad
    // head of instance 0 wrote nothing into it.
    sim::StripState second {};
    {
        sim::Machine::Guard g(*machine);
        // One past the last slot, as a damaged machine file could leave it.
        machine->State<sim::StripState>(sim::kStripKind, 0)->head = sim::kStripEventCount;
        second = *machine->State<sim::StripState>(sim::kStripKind, 1);
    }
    const std::vector<u8> probe(sim::kStripFrameLength, sim::kStripProbeByte);
    u32 delayMs = 0;
    // The message is handed straight to the strip model, without the serial port, for instance 0.
    EXPECT_EQ(sim::StripReceive(*machine, 0, StripMessage::Probe, probe.data(), u32(probe.size()), delayMs),
              std::vector<u8>{sim::kStripPresent});
    {
        sim::Machine::Guard g(*machine);
        EXPECT_EQ(std::memcmp(machine->State<sim::StripState>(sim::kStripKind, 1), &second, sizeof second), 0);
    }
    ASSERT_EQ(Events(0).size(), 1u);
    EXPECT_EQ(Events(0)[0].kind, u8(StripMessage::Probe));
}

TEST_F(StripTest, FaultsSilenceTheStripDelayItOrSpoilTheProbeAnswer) {
    struct Case {
        u16 code;
        StripAnswer answer;
        std::vector<u8> read;  // within the host's time-out
    } cases[] = {
        {sim::kStripSilent, StripAnswer::Silent, {}},
        {sim::kStripLate, StripAnswer::Late, {}},
        {sim::kStripWrongProbeAnswer, StripAnswer::Wrong, {'1'}},
    };
    for (const Case& c : cases) {
        // Each case starts with no rules, so a rule left over from an earlier case cannot change
        // its answer.
        machine->ClearFaults();
        sim::Fault f;
        f.op = sim::Op::Device;
        f.device = sim::kStripKind;
        f.code = c.code;
        // The rule matches only port 3 and only one message, so the second probe of each case is
        // answered normally.
        f.first = f.last = 3;
        f.count = 1;
        ASSERT_TRUE(machine->AddFault(f));
        Open();
        Write(std::vector<u8>(sim::kStripFrameLength, sim::kStripProbeByte));
        EXPECT_EQ(Answer(), c.read) << c.code;
        EXPECT_EQ(Events().back().answer, u8(c.answer)) << c.code;
        if (c.code == sim::kStripLate) {
            // The late answer arrives after kStripLateMs, beyond the 300 ms read time-out, and is
            // still read.
            std::this_thread::sleep_for(std::chrono::milliseconds(sim::kStripLateMs));
            EXPECT_EQ(Answer(), std::vector<u8>{sim::kStripPresent});  // it did come
        }
        Write(std::vector<u8>(sim::kStripFrameLength, sim::kStripProbeByte));  // the rule has run out
        EXPECT_EQ(Answer(), std::vector<u8>{sim::kStripPresent}) << c.code;
        Close();
    }
    // A rule for another port leaves this one alone.
    sim::Fault other;
    other.op = sim::Op::Device;
    other.device = sim::kStripKind;
    other.code = sim::kStripSilent;
    // A rule for port 12 only, so COM3's probe is still answered.
    other.first = other.last = 12;
    ASSERT_TRUE(machine->AddFault(other));
    Open();
    Write(std::vector<u8>(sim::kStripFrameLength, sim::kStripProbeByte));
    EXPECT_EQ(Answer(), std::vector<u8>{sim::kStripPresent});
}

TEST_F(StripTest, LineSettingsStayAndBytesSentBeforeTheCloseStillArrive) {
    Open();
    Write(Frame(6, 4, 0x11));
    Close();  // at once: the strip still takes the frame
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0].kind, u8(StripMessage::Frame));
    EXPECT_EQ(Events()[0].answer, u8(StripAnswer::Answered));

    // The next open, without new settings, finds the line at 19200 8N1.
    port = os::CreateFile("\\\\.\\COM3", os::GENERIC_READ | os::GENERIC_WRITE, 0, os::OPEN_EXISTING, 0);
    ASSERT_TRUE(os::IsValidHandle(port));
    os::DCB dcb;
    ASSERT_TRUE(os::GetCommState(port, &dcb));
    EXPECT_EQ(dcb.BaudRate, os::CBR_19200);
    Write({sim::kStripMarker});
    EXPECT_EQ(Answer(1), std::vector<u8>{sim::kStripMarker});
    Close();

    sim::Machine::Guard g(*machine);
    // Each open of the port is counted: the two opens in this test.
    EXPECT_EQ(machine->State<sim::StripState>(sim::kStripKind, 0)->opens, 2u);
}

}  // namespace
