#pragma once
// TNV76E885: the LED microcontroller's registers (lighting/Nv51.h) as
// operations, each one SMBus block transfer on device 0xD4 through TSMBus.
//
// The controller is addressed only when it answered CMD_VERSION when the
// object was built (Supported); a controller that misses that read (busy,
// or just out of reset) is asked up to VersionReadAttempts times before it
// counts as absent. A register accessor writes its trace line
// to the debug console, then carries out one transfer of the register's
// length. A read succeeds only when the device sent exactly that many
// bytes; the caller's bytes change only then, so a failed or short read
// never leaves part of a reply behind.
#include "base/Types.h"
#include "lighting/Nv51.h"

class TSMBus;

class TNV76E885 {
public:
    static constexpr int VersionReadAttempts = 3;
    static constexpr u32 VersionRetryPauseMs = 20;

    // Reads the version and logs it ("NV51 Version: 1.2(258") or
    // "NV51 Not Support!".
    TNV76E885();
    ~TNV76E885() = default;
    TNV76E885(const TNV76E885&) = delete;
    TNV76E885& operator=(const TNV76E885&) = delete;

    // One block read of `reg` into `buffer`, which holds *count bytes; on
    // return *count holds the count the device announced. False without a
    // transfer when the buffer is null.
    bool ReadCommand(u8 reg, u8* buffer, i32* count);
    // One block write of `length` bytes; false without a transfer when the
    // data is null.
    bool WriteCommand(u8 reg, const u8* data, i32 length);
    // Reads CMD_VERSION; *version gets (major << 8) | minor, 0 when the read
    // failed. Does not look at Supported.
    bool ReadVersion(u16* version);
    // ReadVersion, asked up to VersionReadAttempts times while it fails.
    bool ReadVersionRetrying(u16* version);
    bool IsSupported() const { return Supported; }

    bool GetLedMode(u8* mode);
    bool SetLedMode(u8* mode);
    bool GetLedChannel(u8* channel);
    bool SetLedChannel(u8* channel);
    bool GetLedApply(u8* apply);
    bool SetLedApply(u8* apply);
    bool GetLedStaticProperty(u8* bytes);
    bool SetLedStaticProperty(u8* bytes);
    bool GetLedBreathingProperty(u8* bytes);
    bool SetLedBreathingProperty(u8* bytes);
    bool GetLedStrobeProperty(u8* bytes);
    bool SetLedStrobeProperty(u8* bytes);
    bool GetLedCyclingProperty(u8* bytes);
    bool SetLedCyclingProperty(u8* bytes);
    bool GetLedRandomProperty(u8* bytes);
    bool SetLedRandomProperty(u8* bytes);
    bool GetLedRandclingProperty(u8* bytes);
    bool SetLedRandclingProperty(u8* bytes);
    bool GetLedMusicProperty(u8* bytes);
    bool SetLedMusicProperty(u8* bytes);
    bool GetLedWaveProperty(u8* bytes);
    bool SetLedWaveProperty(u8* bytes);

protected:
    // The accessors' common part: the trace line (label, status), then one
    // read or write of the register's full length.
    bool GetRegister(const char* name, const char* status, u8 reg, u8* bytes);
    bool SetRegister(const char* name, const char* status, u8 reg, u8* bytes);
    // Reads exactly the register's length into `bytes` (unchanged otherwise).
    bool ReadExactly(u8 reg, u8* bytes, i32 length);

    bool Supported = false;
    TSMBus* SMBus = nullptr;
};

// ---- the colour wheel's colour model ----

// A colour as three bytes in memory order blue, green, red. Between panels
// it travels as the value 0x00RRGGBB, whose top byte means nothing.
struct BgrColor {
    u8 Blue = 0;
    u8 Green = 0;
    u8 Red = 0;
};

// Hue in degrees (0 to 360), saturation and lightness 0 to 1.
struct HslColor {
    double Hue = 0;
    double Saturation = 0;
    double Lightness = 0;
};

// 0x00RRGGBB, and back (the top byte ignored).
constexpr u32 ColorValue(const BgrColor& c) { return (u32(c.Red) << 16) | (u32(c.Green) << 8) | c.Blue; }
constexpr BgrColor ColorFromValue(u32 value) {
    return BgrColor{static_cast<u8>(value & 0xFF), static_cast<u8>((value >> 8) & 0xFF), static_cast<u8>((value >> 16) & 0xFF)};
}

// The colour wheel's conversions: every component truncated toward zero;
// a tie for the largest or smallest component goes to the earlier of red,
// green, blue; grey has hue 0.
HslColor RgbToHsl(u32 colour);
BgrColor HslToRgb(double hue, double saturation, double lightness);
