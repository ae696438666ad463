#pragma once
// GPIO pads of an Intel PCH on the nets of the ICP link (sim/Nets.h): each
// pad is one 32-bit pad configuration register in physical memory.
//
//   [pch-pads]
//   pad RST|CLK|DAT ADDRESS [VALUE]   the pad's register and its power-on
//                                     value (default 0x100: an input)
//
// Register bits (the others are kept as written):
//   0  PAD_TX_STATE    the level the pad drives
//   1  PAD_RX_STATE    the level read: the net's while bit 9 is clear, else 0
//                      (writes to it are ignored)
//   8  PAD_TX_DISABLE  set: the output buffer is off, the pad lets go of the
//                      net; clear: the pad drives the net with bit 0
//   9  PAD_RX_DISABLE  set: the input buffer is off
// A write takes effect at once: the pad drives or lets go of its net.
#include "base/Types.h"
#include "sim/Device.h"

namespace sim {

constexpr u32 PAD_TX_STATE = 1u << 0;
constexpr u32 PAD_RX_STATE = 1u << 1;
constexpr u32 PAD_TX_DISABLE = 1u << 8;
constexpr u32 PAD_RX_DISABLE = 1u << 9;
constexpr u32 kPadPowerOnValue = PAD_TX_DISABLE;

struct PchPadState {
    u8 used, net, pad[2];
    u32 value;  // as written, PAD_RX_STATE clear
    u64 address;
};

struct PchPadsState {
    PchPadState pads[3];  // by net
};

DeviceModel& PchPadsModel();

}  // namespace sim
