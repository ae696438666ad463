#pragma once
// A super-I/O chip at the configuration ports 0x2E (index) and 0x2F (data),
// with GPIO pins on the nets of the ICP link (sim/Nets.h).
//
//   [superio]
//   chip ID                          the chip ID: register 0x21 << 8 | register 0x20
//   pin RST|CLK|DAT DEVICE DIRECTION DATA MASK [drive REGISTER]
//                                    the pin's logical device, its direction and
//                                    data registers there, its bit in them, and
//                                    its drive-mode register in logical device 0x0F
//   register DEVICE INDEX VALUE      a register's power-on value (DEVICE is
//                                    ignored for the global registers below 0x30);
//                                    set after the pins' power-on state below
//
// The ports answer only in the extended function mode: two writes of 0x87 to
// the index port enter it, 0xAA leaves it; outside it the ports read 0xFF and
// ignore writes. In the mode, a write to the index port selects a register
// and the data port reads and writes it. Registers 0x00 to 0x2F are global
// (0x07 selects the logical device, 0x20 and 0x21 hold the chip ID, read
// only); 0x30 to 0xFF belong to the selected logical device (0x00 to 0x1F;
// others read 0xFF).
//
// A pin: its bit in the direction register set makes it an input, clear an
// output driving the bit of its data register (the latch). A read of the
// data register gives the latch for outputs and the net's level for inputs.
// A pin with a drive-mode register is open-drain while its bit there is set
// (an output drives 0 and lets go for 1) and push-pull while it is clear.
// At power-on the pins are inputs with their latches 0.
#include "base/Types.h"
#include "sim/Device.h"

namespace sim {

constexpr u16 kSioIndexPort = 0x2E;
constexpr u8 kSioEnterKey = 0x87;
constexpr u8 kSioExitKey = 0xAA;
constexpr u8 kSioDeviceSelect = 0x07;
constexpr u8 kSioChipIdHigh = 0x21;
constexpr u8 kSioChipIdLow = 0x20;
constexpr u8 kSioDriveModeDevice = 0x0F;
constexpr u8 kSioDevices = 0x20;
constexpr u8 kSioFirstDeviceRegister = 0x30;

struct SioPinState {
    u8 used, device, direction, data, mask, hasDrive, driveRegister, pad;
};

struct SuperIoState {
    u8 entered;  // in the extended function mode
    u8 keys;     // enter keys written so far
    u8 index;    // the selected register
    u8 pad[5];
    SioPinState pins[3];  // by net
    u8 global[kSioFirstDeviceRegister];
    u8 devices[kSioDevices][256];
};

DeviceModel& SuperIoModel();

}  // namespace sim
