#pragma once
// The system builder's LED strip: 24 LEDs behind a USB serial port.
//
// Profile section "[strip]" with "com N" (the port's number, default 3; one
// section per strip). The machine publishes each strip as the serial port
// "USB Serial Device (COM<n>)" (os/SerialEnum.h). Opening that port starts
// the strip's side of the line in the opening process: a pseudo-terminal
// whose slave side the serial layer drives and whose master side a thread
// serves with this model until the port is closed (sim/StripLine.cpp).
//
// The line runs at 19200 baud, 8 data bits, no parity, 1 stop bit; bytes sent
// with other settings come out garbled and are taken as stray bytes. The
// line settings stay with the strip from one open to the next. Messages:
//   probe   74 bytes of 0xC0       answered with the byte 0x01
//   frame   74 bytes: mode, speed, then green, red, blue of LEDs 0 to 23;
//           answered with the frame as the strip took it (74 bytes)
//   marker  the byte 0x55 where a message starts; answered with 0x55
// Bytes of a message that stop coming for kStripGapMs are stray bytes.
//
// Faults (Op::Device rules for kind kStripKind, at the port's COM number):
//   kStripSilent  the strip answers nothing
//   kStripLate    the answer comes kStripLateMs after the message, later than
//                 a host waits for it (100 ms, then a read of at most 300 ms)
//   kStripWrongProbeAnswer  the probe is answered with the character '1' (0x31)
// Each message is traced (Op::Device, code = its kind, address = the COM
// number, value = its first bytes) and kept in the strip's recent events.
#include <string>
#include <vector>

#include "base/Types.h"
#include "sim/Device.h"
#include "sim/Machine.h"

namespace os {
class SerialProvider;
}

namespace sim {

constexpr u16 kStripKind = static_cast<u16>(DeviceKind::Strip);
constexpr u32 kStripFrameLength = 74;
constexpr u32 kStripLeds = 24;
constexpr u8 kStripProbeByte = 0xC0;
constexpr u8 kStripMarker = 0x55;
constexpr u8 kStripPresent = 0x01;
constexpr u32 kStripGapMs = 200;
constexpr u32 kStripLateMs = 600;
constexpr u32 kStripEventCount = 16;

// Fault codes.
constexpr u16 kStripSilent = 1;
constexpr u16 kStripLate = 2;
constexpr u16 kStripWrongProbeAnswer = 3;

enum class StripMessage : u8 { Probe = 1, Frame, Marker, Stray };
enum class StripAnswer : u8 { Answered = 0, Silent, Late, Wrong };

// One message the strip received.
struct StripEvent {
    u64 seq;      // 1, 2, ... in the order received, over the machine's life
    u8 kind;      // StripMessage
    u8 answer;    // StripAnswer
    u8 length;    // bytes received (at most kStripFrameLength)
    u8 pad[5];
    u8 bytes[kStripFrameLength];
    u8 pad2[6];
};

// The strip's state block in the machine.
struct StripState {
    u32 com;          // its port number
    u32 opens;        // times its port was opened
    u32 received[4];  // messages of each kind (StripMessage - 1)
    u32 head;         // next slot of `events`
    u32 pad;
    u64 lastSeq;
    u8 lineSaved;     // `line` holds the settings the last open left
    u8 pad2[7];
    u8 line[64];      // the terminal settings (struct termios)
    StripEvent events[kStripEventCount];
};

// The strip instances of a machine: their instance numbers.
std::vector<u16> StripInstances(Machine& m);
// The instance whose port is COM<com>; false when there is none.
bool FindStrip(Machine& m, u32 com, u16& instance);
// The strip's recent messages, oldest first.
std::vector<StripEvent> StripEvents(Machine& m, u16 instance = 0);
// One message as boardsim shows it, e.g. "#3 frame: mode 3, speed 2, LEDs
// 0-6 GRB 20 10 30, 7-23 GRB 00 00 00; answered".
std::string StripEventText(const StripEvent& e);

// What the strip does with one message: records it and returns the answer,
// to be sent after `delayMs` (no answer: empty).
std::vector<u8> StripReceive(Machine& m, u16 instance, StripMessage kind, const u8* bytes, u32 length,
                             u32& delayMs);

// The model (listed in AllDeviceModels), and the provider of its serial line
// (sim/StripLine.cpp), registered with the serial layer by the model's unit.
DeviceModel& StripModel();
os::SerialProvider& StripLineProvider();

}  // namespace sim
