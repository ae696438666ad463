#include "lighting/Nv76e885.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/Debugconsole.h"
#include "smbus/Smbus.h"

namespace {

constexpr u16 kTraceColor = 12;

// "Mode = 0x1A" for the byte the caller's pointer holds on entry.
std::string ByteStatus(const char* prefix, const u8* value) {
    if (!value) return "";
    char text[40];
    std::snprintf(text, sizeof text, "%s0x%02X", prefix, *value);
    return text;
}

TDebugConsole* Console() { return TDebugConsole::Instance(false); }

}  // namespace

TNV76E885::TNV76E885() : SMBus(TSMBus::Instance()) {
    u16 version = 0;
    Supported = ReadVersion(&version);
    if (!Supported) {
        Console()->WriteStatusA("NV51", "NV51 Not Support!", 12);
        return;
    }
    char status[48];
    std::snprintf(status, sizeof status, "NV51 Version: %u.%u(%u", version >> 8, version & 0xFF, version);
    Console()->WriteStatusA("NV51", status, 10);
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
    u8 reply[nv51::MaxRegisterLength] = {};
    i32 count = length;
    if (!ReadCommand(reg, reply, &count) || count != length) return false;
    std::memcpy(bytes, reply, static_cast<size_t>(length));
    return true;
}

bool TNV76E885::ReadVersion(u16* version) {
    u8 bytes[2] = {0, 0};
    const bool read = ReadExactly(CMD_VERSION, bytes, 2);
    if (version) *version = nv51::VersionWord(bytes[0], bytes[1]);
    return read;
}

bool TNV76E885::GetRegister(const char* name, const char* status, u8 reg, u8* bytes) {
    Console()->WriteStatusA(name, status, kTraceColor);
    if (!Supported || !bytes) return false;
    return ReadExactly(reg, bytes, nv51::RegisterLength(reg));
}

bool TNV76E885::SetRegister(const char* name, const char* status, u8 reg, u8* bytes) {
    Console()->WriteStatusA(name, status, kTraceColor);
    if (!Supported || !bytes) return false;
    return WriteCommand(reg, bytes, nv51::RegisterLength(reg));
}

bool TNV76E885::GetLedMode(u8* mode) {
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
