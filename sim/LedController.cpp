#include "sim/LedController.h"

#include <cstdio>
#include <cstring>

#include "lighting/Ledproperty.h"

namespace sim {
namespace {

constexpr u8 kPowerOnBiosTimerCfg[5] = {0x00, 0x10, 0x27, 0x00, 0x00};
constexpr u8 kPowerOnSpeed = 100;

LedBusPhase PhaseOf(const LedControllerState& s) { return static_cast<LedBusPhase>(s.phase); }
void SetPhase(LedControllerState& s, LedBusPhase p) { s.phase = static_cast<u8>(p); }

bool IsPropertyRegister(u8 reg) { return reg >= LED_MODE_STATIC && reg <= LED_MODE_WAVE; }

u8* PropertyBlock(LedControllerState& s, u8 channel, u8 mode) { return s.property[channel][mode - LED_MODE_STATIC]; }
const u8* PropertyBlock(const LedControllerState& s, u8 channel, u8 mode) {
    return s.property[channel][mode - LED_MODE_STATIC];
}

// Whether the register takes these bytes (their number is its length).
bool Acceptable(u8 reg, const u8* data) {
    switch (reg) {
    case CMD_VERSION: return false;
    case CMD_LED_CHANNEL: return nv51::IsChannel(data[0]);
    case CMD_LED_MODE: return nv51::IsMode(data[0]);
    case CMD_LED_APPLY: return data[0] <= 1;
    default: return true;
    }
}

}  // namespace

void LedControllerPowerOn(LedControllerState& s, u8 bus, u8 address) {
    std::memset(&s, 0, sizeof s);
    LedMcuPowerOn(s.mcu);
    s.bus = bus;
    s.address = address;
    s.rpdHighLow = 1;
    std::memcpy(s.biosTimerCfg, kPowerOnBiosTimerCfg, sizeof s.biosTimerCfg);
    for (u8 c = 0; c < nv51::ChannelCount; ++c) {
        s.mode[c] = LED_MODE_STATIC;
        for (u8 mode = LED_MODE_STATIC; mode <= LED_MODE_WAVE; ++mode) {
            u8* block = PropertyBlock(s, c, mode);
            if (nv51::PropertyLength(mode) == 1) {
                block[0] = kPowerOnSpeed;
            } else {
                // White, speed 100; the older Music layout reads it as speed
                // 0xFFFF, saturation 255.
                block[0] = block[1] = block[2] = 0xFF;
                block[3] = kPowerOnSpeed;
            }
        }
    }
}

bool LedControllerAnswers(const LedControllerState& s) { return LedMcuFirmwareRuns(s.mcu); }

u16 LedControllerVersion(const LedControllerState& s) {
    u8 major = 0, minor = 0;
    LedMcuFirmwareVersion(s.mcu, major, minor);
    return nv51::VersionWord(major, minor);
}

u8 LedControllerReadRegister(const LedControllerState& s, u8 reg, u8 (&out)[kLedBlockMax]) {
    const u8 length = nv51::RegisterLength(reg);
    switch (reg) {
    case CMD_VERSION: LedMcuFirmwareVersion(s.mcu, out[0], out[1]); break;
    case CMD_CPU_TYPE: out[0] = s.cpuType; break;
    case CMD_BIOS_TIMER_CFG: std::memcpy(out, s.biosTimerCfg, sizeof s.biosTimerCfg); break;
    case CMD_RPD_HIGH_LOW: out[0] = s.rpdHighLow; break;
    case CMD_LED_CHANNEL: out[0] = s.channel; break;
    case CMD_LED_MODE: out[0] = s.mode[s.channel]; break;
    case CMD_LED_APPLY: out[0] = s.apply; break;
    default:
        if (!IsPropertyRegister(reg)) return 0;
        std::memcpy(out, PropertyBlock(s, s.channel, reg), length);
    }
    return length;
}

bool LedControllerWriteRegister(LedControllerState& s, u8 reg, const u8* data, u32 count) {
    const u8 length = nv51::RegisterLength(reg);
    if (length == 0 || count != length || !Acceptable(reg, data)) return false;
    switch (reg) {
    case CMD_CPU_TYPE: s.cpuType = data[0]; break;
    case CMD_BIOS_TIMER_CFG: std::memcpy(s.biosTimerCfg, data, length); break;
    case CMD_RPD_HIGH_LOW: s.rpdHighLow = data[0]; break;
    case CMD_LED_CHANNEL: s.channel = data[0]; break;
    case CMD_LED_MODE: s.mode[s.channel] = data[0]; break;
    case CMD_LED_APPLY: s.apply = data[0]; break;
    default: std::memcpy(PropertyBlock(s, s.channel, reg), data, length);
    }
    return true;
}

bool LedControllerStart(LedControllerState& s, bool read, int countOverride) {
    if (!LedControllerAnswers(s)) {
        SetPhase(s, LedBusPhase::Idle);
        return false;
    }
    if (!read) {
        SetPhase(s, LedBusPhase::Command);
        return true;
    }
    // A read follows the write of its command byte (a repeated start).
    if (PhaseOf(s) != LedBusPhase::Count) return false;
    std::memset(s.reply, 0, sizeof s.reply);
    const u8 length = LedControllerReadRegister(s, s.command, s.reply);
    s.replyCount = countOverride >= 0 ? static_cast<u8>(countOverride) : length;
    s.readIndex = 0;
    SetPhase(s, LedBusPhase::Read);
    return true;
}

bool LedControllerWriteByte(LedControllerState& s, u8 byte) {
    switch (PhaseOf(s)) {
    case LedBusPhase::Command:
        if (nv51::RegisterLength(byte) == 0) break;
        s.command = byte;
        SetPhase(s, LedBusPhase::Count);
        return true;
    case LedBusPhase::Count:
        if (byte > kLedBlockMax) break;
        s.count = byte;
        s.received = 0;
        SetPhase(s, LedBusPhase::Data);
        return true;
    case LedBusPhase::Data:
        if (s.received >= s.count) break;  // more than the count announced
        s.incoming[s.received++] = byte;
        return true;
    default:
        break;
    }
    // Not acknowledged: the transfer is void.
    SetPhase(s, LedBusPhase::Idle);
    return false;
}

u8 LedControllerReadByte(LedControllerState& s) {
    if (PhaseOf(s) != LedBusPhase::Read) return 0xFF;
    const u32 at = s.readIndex;
    if (s.readIndex < 0xFF) ++s.readIndex;
    if (at == 0) return s.replyCount;
    return at <= kLedBlockMax ? s.reply[at - 1] : 0xFF;
}

void LedControllerStop(LedControllerState& s, bool ignoreWrite) {
    if (PhaseOf(s) == LedBusPhase::Data && s.received == s.count) {
        if (!ignoreWrite && LedControllerWriteRegister(s, s.command, s.incoming, s.count))
            ++s.writesTaken;
        else
            ++s.writesIgnored;
    }
    SetPhase(s, LedBusPhase::Idle);
}

LedLight LedControllerSetting(const LedControllerState& s, u8 channel) {
    LedLight light{};
    if (!nv51::IsChannel(channel)) return light;
    light.source = channel;
    light.mode = s.mode[channel];
    if (IsPropertyRegister(light.mode)) std::memcpy(light.bytes, PropertyBlock(s, channel, light.mode), kLedPropertyBytes);
    return light;
}

LedLight LedControllerLights(const LedControllerState& s, u8 channel) {
    return LedControllerSetting(s, s.apply ? s.channel : channel);
}

const char* LedModeName(u8 mode) {
    switch (mode) {
    case LED_MODE_OFF: return "off";
    case LED_MODE_STATIC: return "static";
    case LED_MODE_BREATHING: return "breathing";
    case LED_MODE_STROBE: return "strobe";
    case LED_MODE_CYCLING: return "cycling";
    case LED_MODE_RANDOM: return "random";
    case LED_MODE_RANDOM_CYCLING: return "random cycling";
    case LED_MODE_MUSIC: return "music";
    case LED_MODE_WAVE: return "wave";
    default: return "?";
    }
}

std::string LedLightText(const LedLight& light, u16 version) {
    if (!IsPropertyRegister(light.mode)) return LedModeName(light.mode);
    // The fields the block carries, decoded as the host does; the others
    // stay marked.
    _KVR_LED_PROPERTY p{};
    p.Speed = 0xFFFF;
    p.Saturation = 0;
    LedPropertyFromBytes(p, light.mode, version, light.bytes);
    const bool colour = LedModeHasColour(light.mode, version);
    const bool oldMusic = light.mode == LED_MODE_MUSIC && !colour;
    const bool speed = oldMusic || (light.mode != LED_MODE_STATIC && light.mode != LED_MODE_MUSIC);
    char text[128];
    char colourText[16] = "-";
    char speedText[8] = "-";
    char saturationText[8] = "-";
    if (colour) std::snprintf(colourText, sizeof colourText, "%02X %02X %02X", p.Red, p.Green, p.Blue);
    if (speed) std::snprintf(speedText, sizeof speedText, "%u", p.Speed);
    if (oldMusic) std::snprintf(saturationText, sizeof saturationText, "%u", p.Saturation);
    std::snprintf(text, sizeof text, "%s, colour %s, speed %s, saturation %s", LedModeName(light.mode), colourText,
                  speedText, saturationText);
    return text;
}

}  // namespace sim
