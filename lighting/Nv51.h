#pragma once
// The "NV51 command set": the registers of the LED microcontroller at SMBus
// device 0xD4 (8-bit address form), its mode codes and the length of each
// register. Every register is one SMBus block transfer with the register
// number as command byte. Header only: Velarin's lighting model, Tolvane's
// post-flash configuration and the simulated controller share it.
#include "base/Types.h"

inline constexpr u8 CMD_VERSION = 0x00;                 // 2 (read): major, minor
inline constexpr u8 CMD_CPU_TYPE = 0x03;                // 1: 1 on Intel processors
inline constexpr u8 CMD_LED_STATIC_PROPERTY = 0x11;     // 3: red, green, blue
inline constexpr u8 CMD_LED_BREATHING_PROPERTY = 0x12;  // 4: red, green, blue, speed
inline constexpr u8 CMD_LED_STROBE_PROPERTY = 0x13;     // 4: red, green, blue, speed
inline constexpr u8 CMD_LED_CYCLING_PROPERTY = 0x14;    // 4: red, green, blue, speed
inline constexpr u8 CMD_LED_RANDOM_PROPERTY = 0x15;     // 1: speed
inline constexpr u8 CMD_LED_RANDCLING_PROPERTY = 0x16;  // 1: speed (Random Cycling)
inline constexpr u8 CMD_LED_MUSIC_PROPERTY = 0x17;      // 3: see nv51::MusicHasColour
inline constexpr u8 CMD_LED_WAVE_PROPERTY = 0x18;       // 1: speed
inline constexpr u8 CMD_LED_MODE = 0x30;                // 1: mode code of the selected channel
inline constexpr u8 CMD_LED_CHANNEL = 0x31;             // 1: selected channel, 0 to 3
inline constexpr u8 CMD_LED_APPLY = 0x32;               // 1: 1 the selected channel drives all
inline constexpr u8 CMD_BIOS_TIMER_CFG = 0x51;          // 5: bytes 1, 2 a 16-bit value
inline constexpr u8 CMD_RPD_HIGH_LOW = 0x61;            // 1

// Mode codes; for Static to Wave the code is also the number of the mode's
// property register.
inline constexpr u8 LED_MODE_OFF = 0x10;
inline constexpr u8 LED_MODE_STATIC = 0x11;
inline constexpr u8 LED_MODE_BREATHING = 0x12;
inline constexpr u8 LED_MODE_STROBE = 0x13;
inline constexpr u8 LED_MODE_CYCLING = 0x14;
inline constexpr u8 LED_MODE_RANDOM = 0x15;
inline constexpr u8 LED_MODE_RANDOM_CYCLING = 0x16;
inline constexpr u8 LED_MODE_MUSIC = 0x17;
inline constexpr u8 LED_MODE_WAVE = 0x18;

namespace nv51 {

inline constexpr u8 DeviceAddress = 0xD4;
inline constexpr u8 ChannelCount = 4;
// The longest register (CMD_BIOS_TIMER_CFG).
inline constexpr u8 MaxRegisterLength = 5;

constexpr bool IsMode(u8 code) { return code >= LED_MODE_OFF && code <= LED_MODE_WAVE; }
constexpr bool IsChannel(u32 channel) { return channel < ChannelCount; }

// The bytes of a mode's property register; 0 for Off and unknown codes.
constexpr u8 PropertyLength(u8 mode) {
    switch (mode) {
    case LED_MODE_STATIC: return 3;
    case LED_MODE_BREATHING: case LED_MODE_STROBE: case LED_MODE_CYCLING: return 4;
    case LED_MODE_RANDOM: case LED_MODE_RANDOM_CYCLING: case LED_MODE_WAVE: return 1;
    case LED_MODE_MUSIC: return 3;
    default: return 0;
    }
}

// The length of a register of the command set; 0 for a number that is none.
constexpr u8 RegisterLength(u8 reg) {
    switch (reg) {
    case CMD_VERSION: return 2;
    case CMD_CPU_TYPE: case CMD_LED_MODE: case CMD_LED_CHANNEL: case CMD_LED_APPLY: case CMD_RPD_HIGH_LOW: return 1;
    case CMD_BIOS_TIMER_CFG: return 5;
    default: return PropertyLength(reg);
    }
}

// The version word of the CMD_VERSION bytes: (major << 8) | minor.
constexpr u16 VersionWord(u8 major, u8 minor) { return static_cast<u16>((major << 8) | minor); }
// From this version word on the Music register holds red, green, blue;
// below it, the speed (16 bits, little endian) and the saturation.
inline constexpr u16 MusicColourVersion = 14;
constexpr bool MusicHasColour(u16 version) { return version >= MusicColourVersion; }

// A firmware image (raw flash from address 0) carries the version it
// reports at this offset: the major, then the minor byte.
inline constexpr u32 ImageVersionOffset = 0x10;
// The controller's flash: an image longer than it cannot be flashed.
inline constexpr u32 FlashBytes = 0x4800;
// An erased version word answers a major of 0xFF: no firmware runs there.
constexpr bool NoFirmware(u16 version) { return (version >> 8) == 0xFF; }

// The record (os/Objects.h) that the flasher keeps while the controller's
// flash may be incomplete: made before a job first erases, removed once a
// verify of the whole image has passed (an erase-only job leaves it).
// Velarin updates the controller while it is there, whatever it answers.
inline constexpr const char* IncompleteFlashRecord = "LedFlashIncomplete";

}  // namespace nv51
