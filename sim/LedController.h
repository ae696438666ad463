#pragma once
// The LED controller: the board's LED microcontroller as its firmware
// answers on the SMBus, with the registers of sim/LedRegisters.h.
// Plain-data state and functions, in the manner of sim/LedMcu.h, whose
// state it embeds: the flash, the lock and the ICP decoder are the part's,
// and the firmware in the flash decides whether the controller answers at
// all and which version it reports.
//
// Registers: FWVER reads the version bytes of the firmware; CPUTYPE, TMRCFG
// and RPDCFG read back what was written; LEDSEL selects a channel, LEDMODE
// and PROP_* are the selected channel's mode and property blocks; LEDAPPLY
// is the apply flag.
//
// Each channel keeps its mode and a property block per mode. While the
// apply flag is 1 the selected channel's mode and properties drive every
// channel's lights; reads stay per channel.
//
// A block write takes effect at its stop, and only when it carried exactly
// the register's length and a value the register takes (a mode code, a
// channel 0 to 3, an apply flag 0 or 1); anything else is ignored. A
// command byte that names no register is not acknowledged. A block read
// announces the register's length and sends its bytes.
// The mode and property registers of a state whose selected channel is out
// of range (a damaged machine file) read as zeros and take no writes.
//
// As a device model, "[led-controller]" in a profile, an SMBus slave:
//   bus N                   the bus of the profile's host controller (default 0)
//   address A               8-bit form (default 0xD4)
//   firmware MAJOR.MINOR    the flash holds that firmware image (the staged
//                           image of that version, see kLedMcuShippedImages);
//   firmware none           a blank flash (the default): no answer
//   locked                  the part is locked
// Faults (Op::Device rules of this kind; the address is the register):
//   no-answer      the register's command byte is not acknowledged
//   ignore-writes  a block write to the register is acknowledged and dropped
//   wrong-count    a read of the register announces the rule's value as count
//   blank-check, verify, no-id, lock: the part's ICP side (sim/IcpTarget.h)
// Its ICP pins listen to the nets RST, CLK and DAT (sim/Nets.h).
// Trace events: "set" (a write took effect; address the register, value its
// first bytes, first byte highest) and "ignored" (a whole block write that
// did not). `boardsim set led-controller flash FILE | lock`.
#include <string>
#include <type_traits>

#include "base/Types.h"
#include "sim/Device.h"
#include "sim/LedMcu.h"
#include "sim/LedRegisters.h"

namespace sim {

// Fault codes and trace events of the model.
constexpr u16 LED_FAULT_NO_ANSWER = 1;
constexpr u16 LED_FAULT_IGNORE_WRITES = 2;
constexpr u16 LED_FAULT_WRONG_COUNT = 3;
constexpr u8 LED_EVENT_SET = 1;
constexpr u8 LED_EVENT_IGNORED = 2;

inline constexpr u32 kLedPropertyModes = 8;   // MODE_STATIC .. MODE_WAVE
inline constexpr u32 kLedPropertyBytes = 4;   // the longest property block
inline constexpr u32 kLedBlockMax = 32;       // the SMBus block protocol's longest block

// Where a transfer stands.
enum class LedBusPhase : u8 { Idle = 0, Command, Count, Data, Read };

struct LedControllerState {
    LedMcuState mcu;
    u8 bus, address;  // where it sits on the SMBus
    // Registers.
    u8 channel;
    u8 apply;
    u8 cpuType;
    u8 rpdHighLow;
    u8 biosTimerCfg[5];
    u8 mode[ledc::kChannels];
    u8 property[ledc::kChannels][kLedPropertyModes][kLedPropertyBytes];
    // The transfer in progress.
    u8 phase;        // LedBusPhase
    u8 command;      // the register it addresses
    u8 count;        // a write's announced count
    u8 received;     // bytes of a write so far
    u8 readIndex;    // next byte of a read; 0 is the count
    u8 replyCount;   // the count a read announces
    u8 incoming[kLedBlockMax];
    u8 reply[kLedBlockMax];
    u32 writesTaken;    // block writes that changed a register
    u32 writesIgnored;  // block writes that did not
};
static_assert(std::is_trivially_copyable_v<LedControllerState> && std::is_standard_layout_v<LedControllerState>);

// What one channel's lights do.
struct LedLight {
    u8 mode;          // a mode code
    u8 source;        // the channel whose setting it shows
    u8 bytes[kLedPropertyBytes];  // the property block of that mode
};

// A part fresh from the factory (blank flash), on SMBus `bus` at `address`,
// its registers at their power-on values: channel 0 selected, apply 0,
// every channel Static, every property block white at speed 100.
void LedControllerPowerOn(LedControllerState& s, u8 bus, u8 address);

// The firmware runs (not in reset, not in ICP, flash not blank): only then
// does the controller answer on the SMBus.
bool LedControllerAnswers(const LedControllerState& s);
// The version word the firmware reports: (major << 8) | minor.
u16 LedControllerVersion(const LedControllerState& s);

// One register as a whole. Read: the register's bytes into `out`, returns
// their number (0 for a number that is no register). Write: true when the
// register took the bytes.
u8 LedControllerReadRegister(const LedControllerState& s, u8 reg, u8 (&out)[kLedBlockMax]);
bool LedControllerWriteRegister(LedControllerState& s, u8 reg, const u8* data, u32 count);

// The slave side of the SMBus, byte by byte. Start: false (no answer) while
// the firmware does not run. A read start announces the register's length,
// or `countOverride` when it is 0 or more. WriteByte: false when the byte
// is not acknowledged. Stop: a complete block write takes effect unless
// `ignoreWrite`.
bool LedControllerStart(LedControllerState& s, bool read, int countOverride = -1);
bool LedControllerWriteByte(LedControllerState& s, u8 byte);
u8 LedControllerReadByte(LedControllerState& s);
void LedControllerStop(LedControllerState& s, bool ignoreWrite = false);

// The lights of a channel as the apply flag has them.
LedLight LedControllerLights(const LedControllerState& s, u8 channel);
// A channel's own setting (its mode and that mode's property block).
LedLight LedControllerSetting(const LedControllerState& s, u8 channel);
// "breathing, colour FF 33 66, speed 100, saturation -": the mode and the
// fields its property block carries in the firmware's layout ("-" for the
// others).
std::string LedLightText(const LedLight& light, u16 version);
// "static", "random cycling", ...
const char* LedModeName(u8 mode);

DeviceModel& LedControllerModel();

}  // namespace sim
