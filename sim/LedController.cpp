/*
 * Models an LED controller on the SMBus in two layers. Plain functions keep its registers and
 * drive a byte-by-byte bus state machine: a start, then a command byte, then a count byte and data
 * for a write, or a repeated start for a read. A block write is applied only at its stop. The
 * firmware in the embedded microcontroller state decides whether the controller answers at all and
 * which version it reports. ControllerModel wraps these functions as a device model: it parses the
 * profile section, allocates and powers on the state, attaches it to the SMBus and ICP nets, and
 * consults fault rules and writes trace events around each bus call.
 */
#include "sim/LedController.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "os/Files.h"
#include "sim/IcpTarget.h"
#include "sim/Profile.h"
#include "sim/Smbus.h"
#include "sim/State.h"

namespace sim {
namespace {

constexpr u8 kPowerOnBiosTimerCfg[5] = {0x00, 0x10, 0x27, 0x00, 0x00};
constexpr u8 kPowerOnSpeed = 100;

LedBusPhase PhaseOf(const LedControllerState& s) { return static_cast<LedBusPhase>(s.phase); }
void SetPhase(LedControllerState& s, LedBusPhase p) { s.phase = static_cast<u8>(p); }

// The mode indexes the block table from MODE_STATIC, so callers pass only modes for which
// ledc::HasProperty holds.
u8* PropertyBlock(LedControllerState& s, u8 channel, u8 mode) { return s.property[channel][mode - ledc::MODE_STATIC]; }
const u8* PropertyBlock(const LedControllerState& s, u8 channel, u8 mode) {
    return s.property[channel][mode - ledc::MODE_STATIC];
}

// The mode and property registers act on the selected channel; a state
// whose selection is out of range (a damaged machine file) has none.
bool ChannelSelected(const LedControllerState& s) { return ledc::IsChannel(s.channel); }

// True for LEDMODE and the property registers, the ones that index by the selected channel.
bool ActsOnChannel(u8 reg) { return reg == ledc::LEDMODE || ledc::HasProperty(reg); }

// Whether the register takes these bytes (their number is its length).
bool Acceptable(const ledc::Register& r, const u8* data) {
    // Only layouts that hold a channel, a mode or a flag are range-checked; every other writable
    // register takes any bytes.
    if (r.readOnly) return false;
    switch (r.layout) {
    case ledc::Layout::Channel: return ledc::IsChannel(data[0]);
    case ledc::Layout::Mode: return ledc::IsMode(data[0]);
    case ledc::Layout::Flag: return data[0] <= 1;
    default: return true;
    }
}

}  // namespace

void LedControllerPowerOn(LedControllerState& s, u8 bus, u8 address) {
    // The whole state is zeroed first, so the transfer fields, counters, channel 0 and apply 0
    // start at zero; the MCU part then blanks its own flash.
    std::memset(&s, 0, sizeof s);
    LedMcuPowerOn(s.mcu);
    s.bus = bus;
    s.address = address;
    s.rpdHighLow = 1;
    std::memcpy(s.biosTimerCfg, kPowerOnBiosTimerCfg, sizeof s.biosTimerCfg);
    for (u8 c = 0; c < ledc::kChannels; ++c) {
        s.mode[c] = ledc::MODE_STATIC;
        for (u8 mode = ledc::MODE_STATIC; mode <= ledc::MODE_WAVE; ++mode) {
            u8* block = PropertyBlock(s, c, mode);
            // One-byte blocks hold only a speed; the longer blocks put colour bytes first and
            // speed in byte 3.
            if (ledc::PropertyLength(mode) == 1) {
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
    return ledc::VersionWord(major, minor);
}

u8 LedControllerReadRegister(const LedControllerState& s, u8 reg, u8 (&out)[kLedBlockMax]) {
    const u8 length = ledc::RegisterLength(reg);
    // A damaged selection would index past the per-channel arrays, so these registers read as
    // zeros of their full length instead.
    if (ActsOnChannel(reg) && !ChannelSelected(s)) {
        std::memset(out, 0, length);
        return length;
    }
    switch (reg) {
    case ledc::FWVER: LedMcuFirmwareVersion(s.mcu, out[0], out[1]); break;
    case ledc::CPUTYPE: out[0] = s.cpuType; break;
    case ledc::TMRCFG: std::memcpy(out, s.biosTimerCfg, sizeof s.biosTimerCfg); break;
    case ledc::RPDCFG: out[0] = s.rpdHighLow; break;
    case ledc::LEDSEL: out[0] = s.channel; break;
    case ledc::LEDMODE: out[0] = s.mode[s.channel]; break;
    case ledc::LEDAPPLY: out[0] = s.apply; break;
    default:
        // Numbers that are neither a listed register nor a property register return 0 bytes, which
        // the block read then announces as its count.
        if (!ledc::HasProperty(reg)) return 0;
        std::memcpy(out, PropertyBlock(s, s.channel, reg), length);
    }
    return length;
}

bool LedControllerWriteRegister(LedControllerState& s, u8 reg, const u8* data, u32 count) {
    const ledc::Register* r = ledc::FindRegister(reg);
    // The byte count must equal the register's length exactly, and Acceptable may read only
    // data[0] because every register has a length of at least one.
    if (!r || count != r->length || !Acceptable(*r, data)) return false;
    if (ActsOnChannel(reg) && !ChannelSelected(s)) return false;
    switch (reg) {
    case ledc::CPUTYPE: s.cpuType = data[0]; break;
    case ledc::TMRCFG: std::memcpy(s.biosTimerCfg, data, r->length); break;
    case ledc::RPDCFG: s.rpdHighLow = data[0]; break;
    case ledc::LEDSEL: s.channel = data[0]; break;
    case ledc::LEDMODE: s.mode[s.channel] = data[0]; break;
    case ledc::LEDAPPLY: s.apply = data[0]; break;
    default: std::memcpy(PropertyBlock(s, s.channel, reg), data, r->length);
    }
    return true;
}

bool LedControllerStart(LedControllerState& s, bool read, int countOverride) {
    if (!LedControllerAnswers(s)) {
        SetPhase(s, LedBusPhase::Idle);
        return false;
    }
    // A write start always begins a new transfer and discards any earlier phase.
    if (!read) {
        SetPhase(s, LedBusPhase::Command);
        return true;
    }
    // A read follows the write of its command byte (a repeated start).
    if (PhaseOf(s) != LedBusPhase::Count) return false;
    std::memset(s.reply, 0, sizeof s.reply);
    const u8 length = LedControllerReadRegister(s, s.command, s.reply);
    // The override is cut to its low byte and only changes the announced count; the reply bytes
    // stay those of the register.
    s.replyCount = countOverride >= 0 ? static_cast<u8>(countOverride) : length;
    s.readIndex = 0;
    SetPhase(s, LedBusPhase::Read);
    return true;
}

bool LedControllerWriteByte(LedControllerState& s, u8 byte) {
    switch (PhaseOf(s)) {
    case LedBusPhase::Command:
        // A byte that names no register is not acknowledged, and the transfer drops to Idle below.
        if (ledc::RegisterLength(byte) == 0) break;
        s.command = byte;
        SetPhase(s, LedBusPhase::Count);
        return true;
    case LedBusPhase::Count:
        // Counts above the SMBus block maximum would overrun incoming, so they are refused.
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
    // Outside a read the bus sees 0xFF, the level of an undriven line.
    if (PhaseOf(s) != LedBusPhase::Read) return 0xFF;
    const u32 at = s.readIndex;
    // readIndex saturates at 0xFF rather than wrapping, so an overlong read keeps returning 0xFF
    // instead of starting again at the count.
    if (s.readIndex < 0xFF) ++s.readIndex;
    // Byte 0 is the count and byte n is reply[n-1]. For a two-byte register a read gives 2,
    // reply[0], reply[1], then zeros up to the 32nd data byte, then 0xFF.
    if (at == 0) return s.replyCount;
    return at <= kLedBlockMax ? s.reply[at - 1] : 0xFF;
}

void LedControllerStop(LedControllerState& s, bool ignoreWrite) {
    // Only a block whose announced count has fully arrived is offered to the register. A stop in
    // any other phase, or after a short block, only ends the transfer and counts nothing.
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
    // An out-of-range channel yields a zeroed light with mode 0 and source 0.
    if (!ledc::IsChannel(channel)) return light;
    light.source = channel;
    light.mode = s.mode[channel];
    // Modes without a property block leave the bytes zero.
    if (ledc::HasProperty(light.mode)) std::memcpy(light.bytes, PropertyBlock(s, channel, light.mode), kLedPropertyBytes);
    return light;
}

LedLight LedControllerLights(const LedControllerState& s, u8 channel) {
    // With apply set, every channel shows the selected channel's setting, and source tells the
    // caller whose setting it is.
    return LedControllerSetting(s, s.apply ? s.channel : channel);
}

const char* LedModeName(u8 mode) {
    switch (mode) {
    case ledc::MODE_OFF: return "off";
    case ledc::MODE_STATIC: return "static";
    case ledc::MODE_BREATH: return "breathing";
    case ledc::MODE_STROBE: return "strobe";
    case ledc::MODE_CYCLE: return "cycling";
    case ledc::MODE_RANDOM: return "random";
    case ledc::MODE_RNDCYC: return "random cycling";
    case ledc::MODE_MUSIC: return "music";
    case ledc::MODE_WAVE: return "wave";
    default: return "?";
    }
}

std::string LedLightText(const LedLight& light, u16 version) {
    // Modes without a property block print their name alone.
    if (!ledc::HasProperty(light.mode)) return LedModeName(light.mode);
    // The fields the block carries in the firmware's layout; the others
    // stay marked.
    const ledc::PropertyFields f = ledc::DecodeProperty(light.mode, version, light.bytes);
    char text[128];
    char colourText[16] = "-";
    char speedText[8] = "-";
    char saturationText[8] = "-";
    // Fields the decoded layout lacks keep the "-" placeholders, so the text always has all four
    // parts.
    if (f.colour) std::snprintf(colourText, sizeof colourText, "%02X %02X %02X", f.red, f.green, f.blue);
    if (f.speed) std::snprintf(speedText, sizeof speedText, "%u", f.speedValue);
    if (f.saturation) std::snprintf(saturationText, sizeof saturationText, "%u", f.saturationValue);
    std::snprintf(text, sizeof text, "%s, colour %s, speed %s, saturation %s", LedModeName(light.mode), colourText,
                  speedText, saturationText);
    return text;
}

// ---- the device model ----

namespace {

constexpr u16 kKind = static_cast<u16>(DeviceKind::LedController);

struct ControllerConfig {
    u8 bus = 0;
    // Held as int so that SmbusSlaveLine can set it; Create narrows it to u8.
    int address = ledc::kAddress;
    int major = -1, minor = -1;  // no firmware
    bool locked = false;
};

// "1.2" as major and minor (each 0 to 255).
bool ParseVersion(const std::string& text, int& major, int& minor) {
    // The text splits at its first dot. For "1.2", a is 1 and b is 2; either part above 255 is
    // rejected.
    const size_t dot = text.find('.');
    u64 a = 0, b = 0;
    if (dot == std::string::npos || !ParseProfileNumber(text.substr(0, dot), a) ||
        !ParseProfileNumber(text.substr(dot + 1), b) || a > 0xFF || b > 0xFF)
        return false;
    major = int(a);
    minor = int(b);
    return true;
}

bool ParseConfig(const ProfileSection& sec, ControllerConfig& c, std::string& error) {
    // The section header takes no argument, so a text such as "[led-controller x]" is an error.
    if (!sec.arg.empty()) {
        error = "[led-controller] takes no argument";
        return false;
    }
    for (const ProfileLine& l : sec.lines) {
        const std::string at = "line " + std::to_string(l.line) + ": ";
        bool taken = false;
        // The bus and address lines are handled by the shared SMBus slave parser. When taken is
        // set, that parser used the line, and any error it reports ends the parse.
        if (!SmbusSlaveLine(l, c.bus, c.address, taken, error)) return false;
        if (taken) continue;
        // Later lines override earlier ones, so the last firmware line wins; "none" returns to the
        // blank default.
        if (l.key == "firmware" && l.args.size() == 1) {
            if (l.args[0] == "none") {
                c.major = c.minor = -1;
            } else if (!ParseVersion(l.args[0], c.major, c.minor)) {
                error = at + "'firmware' takes MAJOR.MINOR (e.g. 1.2) or none";
                return false;
            }
        } else if (l.key == "locked" && l.args.empty()) {
            c.locked = true;
        } else {
            error = at + "[led-controller] takes bus N, address A, firmware MAJOR.MINOR|none, locked; not '" +
                    l.key + "'";
            return false;
        }
    }
    return true;
}

std::string HexBytes(const u8* bytes, u32 n) {
    std::string text;
    char b[4];
    for (u32 i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", bytes[i]);
        // Bytes are joined by single spaces, so {0x0A, 0xFF} gives "0A FF".
        text += (i ? " " : "") + std::string(b);
    }
    return text;
}

// Up to eight bytes as one trace value, the first byte highest.
u64 PackedBytes(const u8* bytes, u32 n) {
    u64 v = 0;
    // Only the first eight bytes fit. For {0x12, 0x34, 0x56} the loop gives 0x12, then 0x1234,
    // then 0x123456.
    for (u32 i = 0; i < n && i < 8; ++i) v = v << 8 | bytes[i];
    return v;
}

// The register numbers of the map, runs written FIRST-LAST: "0x00, 0x03,
// 0x11-0x18, ...".
std::string RegisterMapText() {
    std::string text;
    const auto hex = [](u8 n) {
        char out[8];
        std::snprintf(out, sizeof out, "0x%02X", n);
        return std::string(out);
    };
    const size_t count = std::size(ledc::kRegisters);
    for (size_t i = 0; i < count;) {
        size_t last = i;
        while (last + 1 < count && ledc::kRegisters[last + 1].number == ledc::kRegisters[last].number + 1) ++last;
        if (!text.empty()) text += ", ";
        text += hex(ledc::kRegisters[i].number);
        if (last > i) {
            text += '-';
            text += hex(ledc::kRegisters[last].number);
        }
        i = last + 1;
    }
    return text;
}

// The checks run in this order, so a part that is both in reset and blank reports "held in reset".
// The empty string is for a part that answers.
const char* Silence(const LedControllerState& s) {
    if (LedMcuInReset(s.mcu)) return "held in reset";
    if (LedMcuInIcp(s.mcu)) return "in ICP mode";
    if (LedMcuFlashBlank(s.mcu)) return "no firmware";
    return "";
}

class ControllerModel : public DeviceModel {
public:
    u16 Kind() const override { return kKind; }
    const char* Name() const override { return "led-controller"; }

    bool CheckSection(const ProfileSection& section, std::string& error) const override {
        ControllerConfig c;
        return ParseConfig(section, c, error);
    }

    bool Create(Machine& m, const ProfileSection& section, u16 instance, std::string& error) override {
        ControllerConfig c;
        if (!ParseConfig(section, c, error)) return false;
        // The returned memory is not assumed to be initialised. LedControllerPowerOn writes all of
        // it, and that must happen before the flash load below, because power-on blanks the flash.
        auto* st = static_cast<LedControllerState*>(m.AllocDeviceState(kKind, instance, sizeof(LedControllerState)));
        if (!st) {
            error = "no room for the state of [led-controller]";
            return false;
        }
        LedControllerPowerOn(*st, c.bus, u8(c.address));
        // A negative major means "firmware none", and the flash stays blank, so the controller
        // stays silent.
        if (c.major >= 0) {
            const std::vector<u8> image = LedMcuShippedImage(u8(c.major), u8(c.minor));
            LedMcuLoadFlash(st->mcu, image.data(), u32(image.size()));
        }
        st->mcu.locked = c.locked ? 1 : 0;
        return true;
    }

    bool Connect(Machine& m, u16 instance, std::string& error) override {
        auto* st = DeviceContext(m, kKind, instance).State<LedControllerState>();
        // The checks short-circuit: a null state or a failed SMBus attach leaves the ICP pins
        // unconnected.
        return st && AttachSmbusSlave(m, st->bus, st->address, kKind, instance, error) &&
               IcpTargetConnect(m, kKind, instance, st->mcu, error);
    }

    // The part's ICP pins on the nets.
    void NetChanged(DeviceContext& ctx, Net net, u8 level) override {
        if (LedControllerState* st = ctx.State<LedControllerState>()) IcpTargetNetChanged(ctx, st->mcu, net, level);
    }

    bool SmbusStart(DeviceContext& ctx, bool read) override {
        LedControllerState* st = ctx.State<LedControllerState>();
        if (!st) return false;
        u64 count = 0;
        // The wrong-count rule is looked up only on reads and is keyed by the command byte latched
        // by the preceding write phase. Only the low byte of the rule's value is used.
        const bool wrong = read && ctx.Fault(LED_FAULT_WRONG_COUNT, st->command, &count);
        return LedControllerStart(*st, read, wrong ? int(count & 0xFF) : -1);
    }

    bool SmbusWrite(DeviceContext& ctx, u8 byte) override {
        LedControllerState* st = ctx.State<LedControllerState>();
        if (!st) return false;
        const bool command = st->phase == u8(LedBusPhase::Command);
        // The no-answer rule is consulted only for a command byte that names a register. A hit
        // ends the transfer and returns false, which the host sees as a missing acknowledge.
        if (command && ledc::RegisterLength(byte) && ctx.Fault(LED_FAULT_NO_ANSWER, byte)) {
            LedControllerStop(*st);
            return false;
        }
        return LedControllerWriteByte(*st, byte);
    }

    u8 SmbusRead(DeviceContext& ctx) override {
        LedControllerState* st = ctx.State<LedControllerState>();
        return st ? LedControllerReadByte(*st) : 0xFF;
    }

    void SmbusStop(DeviceContext& ctx) override {
        LedControllerState* st = ctx.State<LedControllerState>();
        if (!st) return;
        // This repeats the test inside LedControllerStop, so the ignore rule is consulted and a
        // trace event written only for complete block writes.
        const bool whole = st->phase == u8(LedBusPhase::Data) && st->received == st->count;
        if (!whole) {
            LedControllerStop(*st);
            return;
        }
        const bool ignore = ctx.Fault(LED_FAULT_IGNORE_WRITES, st->command);
        const u32 taken = st->writesTaken;
        LedControllerStop(*st, ignore);
        // The outcome is read from the counter, since LedControllerStop returns nothing. A write
        // refused for its length or value shows up as "ignored" just like a faulted one.
        const bool changed = st->writesTaken != taken;
        ctx.Trace(changed ? LED_EVENT_SET : LED_EVENT_IGNORED, st->command, PackedBytes(st->incoming, st->count),
                  u8(st->count > 8 ? 8 : st->count));
    }

    void Describe(const DeviceContext& ctx, Description& out) const override {
        const LedControllerState* st = ctx.State<const LedControllerState>();
        if (!st) return;
        const u16 version = LedControllerVersion(*st);
        char text[64];
        out.emplace_back("bus", std::to_string(st->bus));
        std::snprintf(text, sizeof text, "0x%02X", st->address);
        out.emplace_back("address", text);
        if (LedMcuFlashBlank(st->mcu)) {
            out.emplace_back("version", "none (blank flash)");
        } else {
            // Version 0x0102 prints as "1.2 (258)".
            std::snprintf(text, sizeof text, "%u.%u (%u)", version >> 8, version & 0xFF, version);
            out.emplace_back("version", text);
        }
        out.emplace_back("flash", LedMcuFlashText(st->mcu));
        const bool answers = LedControllerAnswers(*st);
        out.emplace_back("answers", answers ? "yes" : std::string("no, ") + Silence(*st));
        out.emplace_back("locked", st->mcu.locked ? "yes" : "no");
        out.emplace_back("icp", LedMcuIcpStateName(st->mcu));
        out.emplace_back("selected", std::to_string(st->channel));
        out.emplace_back("apply", std::to_string(st->apply));
        for (u8 c = 0; c < ledc::kChannels; ++c)
            out.emplace_back("channel " + std::to_string(c), LedLightText(LedControllerSetting(*st, c), version));
        for (u8 c = 0; c < ledc::kChannels; ++c) {
            const LedLight light = LedControllerLights(*st, c);
            // A silent controller lights nothing, even though its registers keep their values.
            std::string shown = answers ? LedLightText(light, version) : "dark";
            if (answers && light.source != c) shown += " (channel " + std::to_string(light.source) + "'s)";
            out.emplace_back("lights " + std::to_string(c), shown);
        }
        out.emplace_back("cpu-type", HexBytes(&st->cpuType, 1));
        out.emplace_back("bios-timer-cfg", HexBytes(st->biosTimerCfg, sizeof st->biosTimerCfg));
        out.emplace_back("rpd-high-low", HexBytes(&st->rpdHighLow, 1));
        out.emplace_back("writes", std::to_string(st->writesTaken) + " taken, " + std::to_string(st->writesIgnored) +
                                       " ignored");
    }

    bool Set(DeviceContext& ctx, const std::vector<std::string>& args, std::string& error) override {
        LedControllerState* st = ctx.State<LedControllerState>();
        if (st && args.size() == 1 && args[0] == "lock") {
            st->mcu.locked = 1;
            return true;
        }
        if (st && args.size() == 2 && args[0] == "flash") {
            std::vector<u8> image;
            // The file may be at most the flash size and must not be empty. A shorter image is
            // padded with 0xFF by LedMcuLoadFlash.
            if (!os::ReadWholeFile(args[1], image, kLedMcuFlashSize) || image.empty()) {
                error = "cannot read " + args[1] + " as a flash image (1 to " + std::to_string(kLedMcuFlashSize) +
                        " bytes)";
                return false;
            }
            LedMcuLoadFlash(st->mcu, image.data(), u32(image.size()));
            return true;
        }
        error = "takes: flash FILE | lock";
        return false;
    }

    std::vector<NamedCode> FaultCodes() const override {
        std::vector<NamedCode> codes = {
            {LED_FAULT_NO_ANSWER, "no-answer", "the register's command byte is not acknowledged (--at REG)"},
            {LED_FAULT_IGNORE_WRITES, "ignore-writes", "a block write to the register is dropped (--at REG)"},
            {LED_FAULT_WRONG_COUNT, "wrong-count", "a read of the register announces --value bytes (--at REG)"}};
        for (const NamedCode& c : IcpTargetFaultCodes()) codes.push_back(c);
        return codes;
    }

    // The register faults are consulted at the registers of the map.
    FaultRefusal CheckFault(const Fault& rule, bool valueGiven) const override {
        // Codes other than the three register faults belong to the ICP side and are checked there.
        if (rule.code != LED_FAULT_NO_ANSWER && rule.code != LED_FAULT_IGNORE_WRITES &&
            rule.code != LED_FAULT_WRONG_COUNT)
            return IcpTargetCheckFault(rule, valueGiven);
        for (const ledc::Register& r : ledc::kRegisters)
            if (rule.first <= r.number && r.number <= rule.last) return {};
        return {FaultRefusal::Part::Address, "a register of the controller's map: " + RegisterMapText()};
    }

    std::vector<NamedCode> EventCodes() const override {
        return {{LED_EVENT_SET, "set", ""}, {LED_EVENT_IGNORED, "ignored", ""}};
    }
};

}  // namespace

DeviceModel& LedControllerModel() {
    // A function-local static, so all instances share one model object, and their per-instance
    // data lives in the machine's device state.
    static ControllerModel model;
    return model;
}

}  // namespace sim
