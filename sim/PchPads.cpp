// The PCH's GPIO pads: their registers in physical memory and the nets they drive.
#include "sim/PchPads.h"

#include <cstdio>

#include "sim/Nets.h"
#include "sim/Profile.h"

namespace sim {
namespace {

// Device kind used for the state allocation, the memory claims and the contexts of this model.
constexpr u16 kKind = static_cast<u16>(DeviceKind::PchPads);

// One parsed 'pad' line, held only until the pad's state is built.
struct PadSpec {
    Net net;
    u64 address;
    u32 value;
};

// Used by both CheckSection and Create, so a profile is held to the same rules when it is read and
// when the machine is built; on failure pads may hold the lines accepted so far.
bool ParsePads(const ProfileSection& section, std::vector<PadSpec>& pads, std::string& error) {
    if (!section.arg.empty()) {
        error = "[pch-pads] takes no argument";
        return false;
    }
    for (const ProfileLine& l : section.lines) {
        const std::string at = "line " + std::to_string(l.line) + ": ";
        Net net {};
        if (l.key != "pad" || l.args.size() < 2 || l.args.size() > 3 || !NetFromText(l.args[0], net)) {
            error = at + "[pch-pads] takes 'pad RST|CLK|DAT ADDRESS [VALUE]'";
            return false;
        }
        PadSpec p {net, 0, kPadPowerOnValue};
        u64 value = kPadPowerOnValue;
        // The highest address allowed is 2^64 - 4, so the four bytes of the register never wrap
        // past the top of the address space.
        if (!SectionNumber(l, 1, ~u64(0) - 3, "address", p.address, error)) return false;
        if (l.args.size() == 3 && !SectionNumber(l, 2, 0xFFFFFFFF, "value", value, error)) return false;
        if (p.address % 4 != 0) {
            error = at + "a pad register is a dword: its address is a multiple of 4";
            return false;
        }
        // Linear check against the pads already accepted: a second line for the same net or at the
        // same address is refused.
        for (const PadSpec& other : pads) {
            if (other.net == net || other.address == p.address) {
                error = at + "each net has one pad, each pad one net";
                return false;
            }
        }
        // The receive bit is cleared because reads compute it from the net; a configured value of
        // 0x102 is stored as 0x100.
        p.value = static_cast<u32>(value) & ~PAD_RX_STATE;
        pads.push_back(p);
    }
    if (pads.empty()) {
        error = "[pch-pads] needs at least one 'pad' line";
        return false;
    }
    return true;
}

// Drives the pad's net as its register says.
void Apply(DeviceContext& ctx, const PchPadState& pad) {
    // With the power-on value 0x100 the output is off and the pad lets go, so the net keeps its
    // pull-up level of 1.
    ctx.DriveNet(static_cast<Net>(pad.net), NetSide::Host, !(pad.value & PAD_TX_DISABLE), pad.value & PAD_TX_STATE);
}

// The receive bit follows the net's resolved level unless the input buffer is off; example: stored
// 0x100 with the net pulled up reads 0x102, and 0x300 reads 0x300.
u32 ReadValue(const DeviceContext& ctx, const PchPadState& pad) {
    u32 value = pad.value & ~PAD_RX_STATE;
    if (!(value & PAD_RX_DISABLE) && ctx.NetLevel(static_cast<Net>(pad.net))) value |= PAD_RX_STATE;
    return value;
}

// The formatted text is at most about 40 characters, well within the buffer; snprintf would
// truncate rather than overrun.
std::string PadText(const DeviceContext& ctx, const PchPadState& pad) {
    char text[96];
    const bool drives = !(pad.value & PAD_TX_DISABLE);
    std::snprintf(text, sizeof text, "0x%08llX = 0x%08X, %s", static_cast<unsigned long long>(pad.address),
                  ReadValue(ctx, pad), drives ? (pad.value & PAD_TX_STATE ? "drives high" : "drives low") : "input");
    return text;
}

class Model : public DeviceModel {
public:
    u16 Kind() const override { return kKind; }
    const char* Name() const override { return "pch-pads"; }

    bool CheckSection(const ProfileSection& section, std::string& error) const override {
        std::vector<PadSpec> pads;
        return ParsePads(section, pads, error);
    }

    // State is allocated once per instance and indexed by net number; each pad's four-byte range
    // is claimed with the net number as its block, which Read and Write use to pick the pad.
    bool Create(Machine& m, const ProfileSection& section, u16 instance, std::string& error) override {
        std::vector<PadSpec> pads;
        if (!ParsePads(section, pads, error)) return false;
        auto* st = static_cast<PchPadsState*>(m.AllocDeviceState(kKind, instance, sizeof(PchPadsState)));
        if (!st) {
            error = "no room for the state of [pch-pads]";
            return false;
        }
        for (const PadSpec& p : pads) {
            const u8 net = static_cast<u8>(p.net);
            if (!m.MapMmio(p.address, 4, kKind, instance, net, 4)) {
                error = "[pch-pads]: the pad at " + std::to_string(p.address) + " overlaps another memory range";
                return false;
            }
            PchPadState& pad = st->pads[net];
            pad.used = 1;
            pad.net = net;
            pad.address = p.address;
            pad.value = p.value;
        }
        return true;
    }

    // Runs after Create; it makes each used pad drive or release its net according to its power-on
    // value, so the nets reflect the configuration before the first access.
    bool Connect(Machine& m, u16 instance, std::string& error) override {
        DeviceContext ctx(m, kKind, instance);
        PchPadsState* st = ctx.State<PchPadsState>();
        if (!st) {
            error = "[pch-pads] has no state";
            return false;
        }
        for (const PchPadState& pad : st->pads)
            if (pad.used) Apply(ctx, pad);
        return true;
    }

    // The requested bytes are cut from the computed register; example: register 0x102, offset 1,
    // width 1 gives 0x01.
    bool Read(DeviceContext& ctx, const IoClaim& claim, u64 offset, u8 width, u64& value) override {
        PchPadsState* st = ctx.State<PchPadsState>();
        // A block of kNetCount or more cannot index the three pads and fails the access.
        if (!st || claim.block >= kNetCount) return false;
        value = (u64(ReadValue(ctx, st->pads[claim.block])) >> (8 * offset)) & ((u64(1) << (8 * width)) - 1);
        return true;
    }

    bool Write(DeviceContext& ctx, const IoClaim& claim, u64 offset, u8 width, u64 value) override {
        PchPadsState* st = ctx.State<PchPadsState>();
        if (!st || claim.block >= kNetCount) return false;
        PchPadState& pad = st->pads[claim.block];
        // The mask covers only the written bytes; example: offset 1, width 1 gives 0xFF00, so
        // writing 0x01 sets bit 8 and the pad releases its net while bits 0-7 keep their stored
        // values.
        const u32 mask = static_cast<u32>(((u64(1) << (8 * width)) - 1) << (8 * offset));
        pad.value = ((pad.value & ~mask) | (static_cast<u32>(value << (8 * offset)) & mask)) & ~PAD_RX_STATE;
        Apply(ctx, pad);
        return true;
    }

    // Lists only the pads named in the profile, each under its net's name, with the value a read
    // would return now.
    void Describe(const DeviceContext& ctx, Description& out) const override {
        const PchPadsState* st = ctx.State<const PchPadsState>();
        if (!st) return;
        for (const PchPadState& pad : st->pads)
            if (pad.used) out.emplace_back(NetName(static_cast<Net>(pad.net)), PadText(ctx, pad));
    }
};

}  // namespace

DeviceModel& PchPadsModel() {
    static Model model;
    return model;
}

}  // namespace sim
