#pragma once
// The nets of the LED microcontroller's programming link: RST, CLK and DAT.
//
// Pins of different devices meet on a net without knowing each other. A net
// has two drivers, the host's side (a PCH pad, a super-I/O GPIO pin) and the
// device's side (the microcontroller), and a pull-up that gives it level 1
// when nobody drives it. Its level:
//   - the host's level when only the host drives, the device's when only
//     the device drives, 1 when neither does;
//   - 0 when both drive and one of them drives 0: a contention, counted and
//     traced when it begins;
//   - 0 while the net is stuck low (a fault, below).
// A level change is traced (Op::Device, device kind Nets, the net as instance
// and address, the new level as value) and reaches the net's listening model
// at once, through its NetChanged hook (sim/Device.h), at the machine's
// current virtual time. A listener may drive nets from its hook.
//
// Every machine has the three nets, idle (pulled up, nobody driving). Models
// drive them from their hooks through DeviceContext; one model per net may
// listen to it (ListenToNet, in Connect).
//
// Fault (Op::Device rule for DeviceKind::Nets, --at the net's number):
//   stuck-low   the net reads 0, whoever drives it; the rule is consulted
//               each time a driver changes, so it takes hold at the next
//               drive of the net.
#include <string>
#include <vector>

#include "base/Types.h"
#include "sim/Machine.h"

namespace sim {

enum class Net : u8 { Rst = 0, Clk = 1, Dat = 2 };
constexpr u8 kNetCount = 3;

enum class NetSide : u8 { Host, Device };

// Fault code and trace events of the nets.
constexpr u16 NET_FAULT_STUCK_LOW = 1;
constexpr u8 NET_EVENT_LEVEL = 1;       // value: the new level
constexpr u8 NET_EVENT_CONTENTION = 2;  // value: the host's level

const char* NetName(Net net);
// "RST", "rst", "0" ...: a net by its name or number; false when none.
bool NetFromText(const std::string& text, Net& net);

// What a net is now, for tools and tests.
struct NetInfo {
    Net net = Net::Rst;
    u8 level = 1;
    bool hostDrives = false;
    u8 hostLevel = 0;
    bool deviceDrives = false;
    u8 deviceLevel = 0;
    bool stuckLow = false;
    u16 listener = 0;  // device kind of the listening model (0: none) and its instance
    u16 listenerInstance = 0;
    u32 changes = 0;      // level changes since the machine was made
    u32 contentions = 0;  // times both sides began to drive against each other
};
std::vector<NetInfo> Nets(const Machine& m);

// Wiring, at machine creation: makes the instance the net's listening model;
// false with a message when another model listens to it already.
bool ListenToNet(Machine& m, Net net, u16 device, u16 instance, std::string& error);

// One side of the net starts driving `level`, or lets go (`drive` false).
// Changes the level as described above.
void DriveNet(Machine& m, Net net, NetSide side, bool drive, u8 level);
u8 NetLevel(const Machine& m, Net net);

// The pseudo-model of the nets: their names in boardsim, events and fault.
class DeviceModel;
DeviceModel& NetsModel();

}  // namespace sim
