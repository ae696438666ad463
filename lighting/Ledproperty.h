#pragma once
// The lighting state of one LED controller channel and the controller's mode
// codes: what the register protocol reads and writes, the lighting model
// keeps per channel and the settings file stores.
#include "common/Types.h"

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

// One channel's lighting, ten bytes with its natural padding.
struct _KVR_LED_PROPERTY {
    u8 Mode;        // a mode code above; 0 in a record that was never set
    u8 Index;       // channel 0 to 3
    u8 Red;
    u8 Green;
    u8 Blue;
    u16 Speed;      // the registers carry its low byte, the older Music layout all 16 bits
    u8 Saturation;  // carried only by the older Music layout
};
static_assert(sizeof(_KVR_LED_PROPERTY) == 10, "a channel record is ten bytes");
