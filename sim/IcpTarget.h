#pragma once
// The LED microcontroller's ICP pins on the machine's nets (sim/Nets.h): what
// a device model that embeds the part's core (sim/LedMcu.h) calls so that
// the part hears RST, CLK and DAT at the machine's virtual time and drives
// DAT as it answers.
//
// The part's faults come from the fault rules of the embedding model's
// device kind (Op::Device, any address), consulted each time the part
// enters ICP mode; they hold until its next entry:
//   blank-check  the next mass erase leaves one byte unerased (--count 1:
//                only the first pass of a flasher fails its blank check)
//   verify       the byte at --value programs with bit 0 flipped
//   no-id        the company and device IDs are not answered
//   lock         leaving ICP mode after programming locks the part
#include <string>
#include <vector>

#include "base/Types.h"
#include "sim/Device.h"
#include "sim/LedMcu.h"

namespace sim {

constexpr u16 ICP_FAULT_BLANK_CHECK = 20;
constexpr u16 ICP_FAULT_VERIFY = 21;
constexpr u16 ICP_FAULT_NO_ID = 22;
constexpr u16 ICP_FAULT_LOCK = 23;

// In Connect: listens to the three nets and brings the part up to their
// levels; false with a message when another model listens to them.
bool IcpTargetConnect(Machine& m, u16 device, u16 instance, LedMcuState& mcu, std::string& error);
// In NetChanged: passes the change to the part, then drives DAT as the part
// does, and takes the part's faults from the rules when it entered ICP mode.
void IcpTargetNetChanged(DeviceContext& ctx, LedMcuState& mcu, Net net, u8 level);

// The fault codes above, for the embedding model's FaultCodes.
std::vector<NamedCode> IcpTargetFaultCodes();
// For the embedding model's CheckFault: a rule of those codes names no
// address (each is consulted at 0 alone), and verify's value is a flash
// address.
FaultRefusal IcpTargetCheckFault(const Fault& rule, bool valueGiven);

}  // namespace sim
