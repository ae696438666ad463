#pragma once
// The lighting state of one LED controller channel: what the register
// protocol reads and writes, the lighting model keeps per channel and the
// settings file stores. The mode codes are the command set's (lighting/Nv51.h).
#include "base/Types.h"
#include "lighting/Nv51.h"

// One channel's lighting, ten bytes with its natural padding.
struct _KVR_LED_PROPERTY {
    u8 Mode;        // a mode code; 0 in a record that was never set
    u8 Index;       // channel 0 to 3
    u8 Red;
    u8 Green;
    u8 Blue;
    u16 Speed;      // the registers carry its low byte, the older Music layout all 16 bits
    u8 Saturation;  // carried only by the older Music layout
};
static_assert(sizeof(_KVR_LED_PROPERTY) == 10, "a channel record is ten bytes");

// The lighting a channel gets when the settings file stores none for it:
// static white.
inline constexpr u16 DefaultLedSpeed = 100;
constexpr _KVR_LED_PROPERTY DefaultLedProperty(u8 channel) {
    return _KVR_LED_PROPERTY{LED_MODE_STATIC, channel, 0xFF, 0xFF, 0xFF, DefaultLedSpeed, 0xFF};
}

// A channel whose lighting could not be read from the controller: mode 0,
// the mark of a record that was never set, so it is neither sent to the
// controller nor stored until the user sets it.
constexpr _KVR_LED_PROPERTY UnknownLedProperty(u8 channel) {
    return _KVR_LED_PROPERTY{0, channel, 0xFF, 0xFF, 0xFF, 0xFFFF, 0xFF};
}
inline bool LedPropertyKnown(const _KVR_LED_PROPERTY& p) { return nv51::IsMode(p.Mode); }

// The property register's layouts. Static: red, green, blue. Breathing,
// Strobe, Cycling: red, green, blue, speed. Random, Random Cycling, Wave:
// speed. Music: red, green, blue from version word 14 on, else speed (16
// bits, little endian) and saturation. A speed byte is Speed's low byte.
inline bool LedModeHasColour(u8 mode, u16 version) {
    switch (mode) {
    case LED_MODE_STATIC: case LED_MODE_BREATHING: case LED_MODE_STROBE: case LED_MODE_CYCLING: return true;
    case LED_MODE_MUSIC: return nv51::MusicHasColour(version);
    default: return false;
    }
}

// The bytes of the record's mode's property register; returns their number
// (0 for Off and unknown codes).
inline u8 LedPropertyBytes(const _KVR_LED_PROPERTY& p, u16 version, u8 (&bytes)[4]) {
    const u8 length = nv51::PropertyLength(p.Mode);
    if (LedModeHasColour(p.Mode, version)) {
        bytes[0] = p.Red;
        bytes[1] = p.Green;
        bytes[2] = p.Blue;
        if (length == 4) bytes[3] = static_cast<u8>(p.Speed);
    } else if (p.Mode == LED_MODE_MUSIC) {
        bytes[0] = static_cast<u8>(p.Speed);
        bytes[1] = static_cast<u8>(p.Speed >> 8);
        bytes[2] = p.Saturation;
    } else if (length == 1) {
        bytes[0] = static_cast<u8>(p.Speed);
    }
    return length;
}

// Takes the fields the property register of `mode` carries from its bytes
// (nv51::PropertyLength(mode) of them); the other fields keep their values.
inline void LedPropertyFromBytes(_KVR_LED_PROPERTY& p, u8 mode, u16 version, const u8* bytes) {
    const u8 length = nv51::PropertyLength(mode);
    if (LedModeHasColour(mode, version)) {
        p.Red = bytes[0];
        p.Green = bytes[1];
        p.Blue = bytes[2];
        if (length == 4) p.Speed = bytes[3];
    } else if (mode == LED_MODE_MUSIC) {
        p.Speed = static_cast<u16>(bytes[0] | (bytes[1] << 8));
        p.Saturation = bytes[2];
    } else if (length == 1) {
        p.Speed = bytes[0];
    }
}
