#pragma once
// The LED controller's register map, as the part's datasheet gives it: the
// firmware answers at SMBus address 0xD4 (8-bit form), every register one
// block transfer with its number as the command byte.
//
//   reg   name         len  access  layout
//   0x00  FWVER         2   RO      major, minor of the firmware
//   0x03  CPUTYPE       1   RW      one byte, kept as written
//   0x11  PROP_STATIC   3   RW      red, green, blue
//   0x12  PROP_BREATH   4   RW      red, green, blue, speed
//   0x13  PROP_STROBE   4   RW      red, green, blue, speed
//   0x14  PROP_CYCLE    4   RW      red, green, blue, speed
//   0x15  PROP_RANDOM   1   RW      speed
//   0x16  PROP_RNDCYC   1   RW      speed
//   0x17  PROP_MUSIC    3   RW      firmware 0.14 on: red, green, blue;
//                                   before: speed (16 bits, low byte first),
//                                   saturation
//   0x18  PROP_WAVE     1   RW      speed
//   0x30  LEDMODE       1   RW      mode of the selected channel, MODE_OFF..MODE_WAVE
//   0x31  LEDSEL        1   RW      selected channel, 0 to 3
//   0x32  LEDAPPLY      1   RW      0 or 1: the selected channel drives every channel
//   0x51  TMRCFG        5   RW      five bytes, kept as written
//   0x61  RPDCFG        1   RW      one byte, kept as written
//
// The mode codes 0x11 to 0x18 are also the numbers of the modes' property
// registers. LEDMODE and the property registers act on the channel LEDSEL
// selects.
#include "base/Types.h"

namespace sim::ledc {

inline constexpr u8 kAddress = 0xD4;
inline constexpr u8 kChannels = 4;

// Registers.
inline constexpr u8 FWVER = 0x00;
inline constexpr u8 CPUTYPE = 0x03;
inline constexpr u8 PROP_STATIC = 0x11;
inline constexpr u8 PROP_BREATH = 0x12;
inline constexpr u8 PROP_STROBE = 0x13;
inline constexpr u8 PROP_CYCLE = 0x14;
inline constexpr u8 PROP_RANDOM = 0x15;
inline constexpr u8 PROP_RNDCYC = 0x16;
inline constexpr u8 PROP_MUSIC = 0x17;
inline constexpr u8 PROP_WAVE = 0x18;
inline constexpr u8 LEDMODE = 0x30;
inline constexpr u8 LEDSEL = 0x31;
inline constexpr u8 LEDAPPLY = 0x32;
inline constexpr u8 TMRCFG = 0x51;
inline constexpr u8 RPDCFG = 0x61;

// LEDMODE values.
inline constexpr u8 MODE_OFF = 0x10;
inline constexpr u8 MODE_STATIC = 0x11;
inline constexpr u8 MODE_BREATH = 0x12;
inline constexpr u8 MODE_STROBE = 0x13;
inline constexpr u8 MODE_CYCLE = 0x14;
inline constexpr u8 MODE_RANDOM = 0x15;
inline constexpr u8 MODE_RNDCYC = 0x16;
inline constexpr u8 MODE_MUSIC = 0x17;
inline constexpr u8 MODE_WAVE = 0x18;

// From this firmware version word ((major << 8) | minor) on PROP_MUSIC
// holds a colour.
inline constexpr u16 kMusicRgbVersion = 0x000E;

// What the bytes of a register mean.
enum class Layout : u8 {
    Version,   // major, minor
    Byte,      // one byte kept as written (CPUTYPE, RPDCFG)
    Mode,      // a mode code
    Channel,   // a channel number
    Flag,      // 0 or 1
    Rgb,       // red, green, blue
    RgbSpeed,  // red, green, blue, speed
    Speed,     // speed
    Music,     // by the firmware's version: Rgb, or speed (16 bits) and saturation
    Bytes,     // bytes kept as written (TMRCFG)
};

struct Register {
    u8 number;
    u8 length;
    bool readOnly;
    Layout layout;
};

inline constexpr Register kRegisters[] = {
    {FWVER, 2, true, Layout::Version},      {CPUTYPE, 1, false, Layout::Byte},
    {PROP_STATIC, 3, false, Layout::Rgb},   {PROP_BREATH, 4, false, Layout::RgbSpeed},
    {PROP_STROBE, 4, false, Layout::RgbSpeed}, {PROP_CYCLE, 4, false, Layout::RgbSpeed},
    {PROP_RANDOM, 1, false, Layout::Speed}, {PROP_RNDCYC, 1, false, Layout::Speed},
    {PROP_MUSIC, 3, false, Layout::Music},  {PROP_WAVE, 1, false, Layout::Speed},
    {LEDMODE, 1, false, Layout::Mode},      {LEDSEL, 1, false, Layout::Channel},
    {LEDAPPLY, 1, false, Layout::Flag},     {TMRCFG, 5, false, Layout::Bytes},
    {RPDCFG, 1, false, Layout::Byte},
};

// The register of that number, or null.
constexpr const Register* FindRegister(u8 number) {
    for (const Register& r : kRegisters)
        if (r.number == number) return &r;
    return nullptr;
}
// Its length; 0 for a number that is no register.
constexpr u8 RegisterLength(u8 number) {
    const Register* r = FindRegister(number);
    return r ? r->length : 0;
}

constexpr bool IsMode(u8 code) { return code >= MODE_OFF && code <= MODE_WAVE; }
constexpr bool IsChannel(u32 channel) { return channel < kChannels; }
// A mode with a property register (all but MODE_OFF): the register is the code.
constexpr bool HasProperty(u8 mode) { return mode >= MODE_STATIC && mode <= MODE_WAVE; }
constexpr u8 PropertyLength(u8 mode) { return HasProperty(mode) ? RegisterLength(mode) : 0; }

constexpr u16 VersionWord(u8 major, u8 minor) { return static_cast<u16>(major << 8 | minor); }

// The fields a property block carries in its mode's layout.
struct PropertyFields {
    bool colour = false, speed = false, saturation = false;
    u8 red = 0, green = 0, blue = 0;
    u16 speedValue = 0;
    u8 saturationValue = 0;
};
constexpr PropertyFields DecodeProperty(u8 mode, u16 version, const u8* bytes) {
    PropertyFields f;
    const Register* r = HasProperty(mode) ? FindRegister(mode) : nullptr;
    if (!r) return f;
    Layout layout = r->layout;
    if (layout == Layout::Music && version >= kMusicRgbVersion) layout = Layout::Rgb;
    switch (layout) {
    case Layout::RgbSpeed:
        f.speed = true;
        f.speedValue = bytes[3];
        [[fallthrough]];
    case Layout::Rgb:
        f.colour = true;
        f.red = bytes[0], f.green = bytes[1], f.blue = bytes[2];
        break;
    case Layout::Speed:
        f.speed = true;
        f.speedValue = bytes[0];
        break;
    case Layout::Music:
        f.speed = f.saturation = true;
        f.speedValue = static_cast<u16>(bytes[0] | bytes[1] << 8);
        f.saturationValue = bytes[2];
        break;
    default:
        break;
    }
    return f;
}

}  // namespace sim::ledc
