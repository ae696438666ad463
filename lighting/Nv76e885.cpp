/*
 * Implements TNV76E885's register accessors and the colour wheel's RGB and HSL conversions. The
 * constructor probes the controller once through ReadVersionRetrying, logs the result and sets
 * Supported, which then gates every Get and Set accessor. Each accessor passes its own name and a
 * status text to GetRegister or SetRegister. Those log the text first, then move the register's
 * full nv51::RegisterLength through ReadExactly or WriteCommand to nv51::DeviceAddress on the held
 * TSMBus. RgbToHsl and HslToRgb convert between 0x00RRGGBB values and hue, saturation and
 * lightness, independent of the controller.
 */
#include "lighting/Nv76e885.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/Debugconsole.h"
#include "os/Clock.h"
#include "smbus/Smbus.h"

namespace {

constexpr u16 kTraceColor = 12;

// "Mode = 0x1A" for the byte the caller's pointer holds on entry.
std::string ByteStatus(const char* prefix, const u8* value) {
    // A null pointer gives an empty status, so the trace can be written before GetRegister or
    // SetRegister reject the null.
    if (!value) return "";
    char text[40];
    // For example, prefix "Mode = " and byte 0x1A give "Mode = 0x1A".
    std::snprintf(text, sizeof text, "%s0x%02X", prefix, *value);
    return text;
}

TDebugConsole* Console() { return TDebugConsole::Instance(false); }

}  // namespace

TNV76E885::TNV76E885() : SMBus(TSMBus::Instance()) {
    u16 version = 0;
    // Supported is decided only here; later calls never probe again.
    Supported = ReadVersionRetrying(&version);
    if (!Supported) {
        Console()->WriteStatusA("NV51", "NV51 Not Support!", 12);
        return;
    }
    char status[48];
    // Version word 0x0102 prints as "NV51 Version: 1.2(258".
    std::snprintf(status, sizeof status, "NV51 Version: %u.%u(%u", version >> 8, version & 0xFF, version);
    Console()->WriteStatusA("NV51", status, 10);
}

bool TNV76E885::ReadVersionRetrying(u16* version) {
    bool read = ReadVersion(version);
    // The first read has already been made, so counting starts at 1: at most three reads with two
    // 20 ms pauses, and no pause after the last failure.
    for (int attempt = 1; !read && attempt < VersionReadAttempts; ++attempt) {
        os::Sleep(VersionRetryPauseMs);
        read = ReadVersion(version);
    }
    return read;
}

bool TNV76E885::ReadCommand(u8 reg, u8* buffer, i32* count) {
    if (!buffer || !count) return false;
    return SMBus->ReadSmbusBlock(nv51::DeviceAddress, buffer, reg, count, *count);
}

bool TNV76E885::WriteCommand(u8 reg, const u8* data, i32 length) {
    if (!data) return false;
    return SMBus->WriteSmbusBlock(nv51::DeviceAddress, data, reg, length);
}

bool TNV76E885::ReadExactly(u8 reg, u8* bytes, i32 length) {
    // The reply is staged here, so length must not exceed MaxRegisterLength; every register length
    // in nv51 stays within it.
    u8 reply[nv51::MaxRegisterLength] = {};
    i32 count = length;
    // An announced count that differs either way fails; a 1-byte answer to CMD_VERSION, for
    // example, copies nothing.
    if (!ReadCommand(reg, reply, &count) || count != length) return false;
    std::memcpy(bytes, reply, static_cast<size_t>(length));
    return true;
}

bool TNV76E885::ReadVersion(u16* version) {
    // Zeroed so that a failed read reports version word 0, because ReadExactly copies only on
    // success.
    u8 bytes[2] = {0, 0};
    const bool read = ReadExactly(CMD_VERSION, bytes, 2);
    if (version) *version = nv51::VersionWord(bytes[0], bytes[1]);
    return read;
}

bool TNV76E885::GetRegister(const char* name, const char* status, u8 reg, u8* bytes) {
    // The trace is written before the Supported check, so calls on an absent controller are logged
    // too.
    Console()->WriteStatusA(name, status, kTraceColor);
    if (!Supported || !bytes) return false;
    // The caller's buffer must hold the register's length: 1 byte for CMD_LED_MODE, 4 for the
    // Breathing property.
    return ReadExactly(reg, bytes, nv51::RegisterLength(reg));
}

bool TNV76E885::SetRegister(const char* name, const char* status, u8 reg, u8* bytes) {
    Console()->WriteStatusA(name, status, kTraceColor);
    if (!Supported || !bytes) return false;
    // Music is always written as 3 bytes, whatever the version word says those bytes mean.
    return WriteCommand(reg, bytes, nv51::RegisterLength(reg));
}

bool TNV76E885::GetLedMode(u8* mode) {
    // ByteStatus runs before the read, so a Get trace shows the caller's byte from before the
    // call, not the reply.
    return GetRegister("GetLedMode", ByteStatus("Mode = ", mode).c_str(), CMD_LED_MODE, mode);
}
bool TNV76E885::SetLedMode(u8* mode) {
    return SetRegister("SetLedMode", ByteStatus("Mode = ", mode).c_str(), CMD_LED_MODE, mode);
}
bool TNV76E885::GetLedChannel(u8* channel) {
    return GetRegister("GetLedChannel", ByteStatus("Channel = ", channel).c_str(), CMD_LED_CHANNEL, channel);
}
bool TNV76E885::SetLedChannel(u8* channel) {
    return SetRegister("SetLedChannel", ByteStatus("Channel = ", channel).c_str(), CMD_LED_CHANNEL, channel);
}
// The Apply and property accessors log their names with an empty status.
bool TNV76E885::GetLedApply(u8* apply) { return GetRegister("GetLedApply", "", CMD_LED_APPLY, apply); }
bool TNV76E885::SetLedApply(u8* apply) { return SetRegister("SetLedApply", "", CMD_LED_APPLY, apply); }

bool TNV76E885::GetLedStaticProperty(u8* bytes) {
    return GetRegister("GetLedStaticProperty", "", CMD_LED_STATIC_PROPERTY, bytes);
}
bool TNV76E885::SetLedStaticProperty(u8* bytes) {
    return SetRegister("SetLedStaticProperty", "", CMD_LED_STATIC_PROPERTY, bytes);
}
bool TNV76E885::GetLedBreathingProperty(u8* bytes) {
    return GetRegister("GetLedBreathingProperty", "", CMD_LED_BREATHING_PROPERTY, bytes);
}
bool TNV76E885::SetLedBreathingProperty(u8* bytes) {
    return SetRegister("SetLedBreathingProperty", "", CMD_LED_BREATHING_PROPERTY, bytes);
}
bool TNV76E885::GetLedStrobeProperty(u8* bytes) {
    return GetRegister("GetLedStrobeProperty", "", CMD_LED_STROBE_PROPERTY, bytes);
}
bool TNV76E885::SetLedStrobeProperty(u8* bytes) {
    return SetRegister("SetLedStrobeProperty", "", CMD_LED_STROBE_PROPERTY, bytes);
}
bool TNV76E885::GetLedCyclingProperty(u8* bytes) {
    return GetRegister("GetLedCyclingProperty", "", CMD_LED_CYCLING_PROPERTY, bytes);
}
bool TNV76E885::SetLedCyclingProperty(u8* bytes) {
    return SetRegister("SetLedCyclingProperty", "", CMD_LED_CYCLING_PROPERTY, bytes);
}
bool TNV76E885::GetLedRandomProperty(u8* bytes) {
    return GetRegister("GetLedRandomProperty", "", CMD_LED_RANDOM_PROPERTY, bytes);
}
bool TNV76E885::SetLedRandomProperty(u8* bytes) {
    return SetRegister("SetLedRandomProperty", "", CMD_LED_RANDOM_PROPERTY, bytes);
}
bool TNV76E885::GetLedRandclingProperty(u8* bytes) {
    return GetRegister("GetLedRandclingProperty", "", CMD_LED_RANDCLING_PROPERTY, bytes);
}
bool TNV76E885::SetLedRandclingProperty(u8* bytes) {
    return SetRegister("SetLedRandclingProperty", "", CMD_LED_RANDCLING_PROPERTY, bytes);
}
bool TNV76E885::GetLedMusicProperty(u8* bytes) {
    return GetRegister("GetLedMusicProperty", "", CMD_LED_MUSIC_PROPERTY, bytes);
}
bool TNV76E885::SetLedMusicProperty(u8* bytes) {
    return SetRegister("SetLedMusicProperty", "", CMD_LED_MUSIC_PROPERTY, bytes);
}
bool TNV76E885::GetLedWaveProperty(u8* bytes) {
    return GetRegister("GetLedWaveProperty", "", CMD_LED_WAVE_PROPERTY, bytes);
}
bool TNV76E885::SetLedWaveProperty(u8* bytes) {
    return SetRegister("SetLedWaveProperty", "", CMD_LED_WAVE_PROPERTY, bytes);
}

// ---- the colour wheel's colour model ----

HslColor RgbToHsl(u32 colour) {
    const BgrColor c = ColorFromValue(colour);
    const double rgb[3] = {c.Red / 255.0, c.Green / 255.0, c.Blue / 255.0};
    // Strict comparisons keep the earlier index on ties. For 0xFF00FF, red and blue tie for
    // largest, so most stays red and least becomes green.
    int most = rgb[1] > rgb[0] ? 1 : 0, least = rgb[1] < rgb[0] ? 1 : 0;
    if (rgb[2] > rgb[most]) most = 2;
    if (rgb[2] < rgb[least]) least = 2;
    const double max = rgb[most], min = rgb[least], d = max - min;
    const double r = rgb[0], g = rgb[1], b = rgb[2];
    HslColor hsl;
    hsl.Lightness = (max + min) * 0.5;
    // Grey and black keep saturation 0. For 0xFF0000 the lightness is 0.5 and the spread is 1,
    // which gives saturation 1.
    if (hsl.Lightness != 0 && max != min)
        hsl.Saturation = hsl.Lightness <= 0.5 ? d / (2 * hsl.Lightness) : d / (2 - 2 * hsl.Lightness);
    if (d != 0) {
        // Adding 360 keeps the hue positive when red leads: 0xFF00FF gives (0 - 1) / 1 * 60 + 360
        // = 300.
        if (most == 0) hsl.Hue = (g - b) / d * 60 + (g < b ? 360 : 0);
        else if (most == 1) hsl.Hue = (b - r) / d * 60 + 120;
        else hsl.Hue = (r - g) / d * 60 + 240;
    }
    return hsl;
}

BgrColor HslToRgb(double hue, double saturation, double lightness) {
    const double c = (1 - std::fabs(2 * lightness - 1)) * saturation;
    // A non-finite or huge hue is treated as 0, which keeps the cast to long in range.
    const double h = std::isfinite(hue) && std::fabs(hue) < 1e9 ? hue / 60 : 0;
    const long k = static_cast<long>(h);
    // For a positive hue, f is h modulo 2, so x rises and falls between 0 and the chroma across
    // each pair of sectors.
    const double f = (h - k) + (k % 2);
    const double x = c * (1 - std::fabs(f - 1));
    const double m = lightness - c / 2;
    double r = 0, g = 0, b = 0;
    // The sector wraps into 0 to 5. Hue 360 gives k = 6, so sector 0 with x = 0, which is pure
    // red. Hue 120 at saturation 1 and lightness 0.5 gives green 255.
    switch (((k % 6) + 6) % 6) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
    }
    // Truncates rather than rounds, so 0.5 becomes 127; the clamp catches sums that fall just
    // outside 0 to 1.
    const auto byte = [](double v) { return static_cast<u8>(std::clamp(std::trunc(v * 255), 0.0, 255.0)); };
    return BgrColor{byte(b + m), byte(g + m), byte(r + m)};
}
