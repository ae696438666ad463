// I/O ports: device model claims, the CF8/CFC configuration mechanism,
// plain latch ports, and all ones for everything else.
#include "sim/Device.h"
#include "sim/Internal.h"
#include "sim/Machine.h"
#include "sim/State.h"

namespace sim {
namespace {

using detail::OnesOf;

// The two ports of configuration mechanism 1; bit 31 of the address latch must be set for the data
// port to reach a function.
constexpr u16 PCI_CONFIG_ADDRESS = 0xCF8;
constexpr u16 PCI_CONFIG_DATA = 0xCFC;
constexpr u32 CF8_ENABLE = 0x80000000u;

// Returns the first I/O claim whose range holds the port; memory-mapped claims are skipped even
// when their numbers overlap.
const ClaimState* FindPortClaim(const SharedState& s, u16 port) {
    for (u32 i = 0; i < s.claimCount; ++i) {
        const ClaimState& c = s.claims[i];
        if (!c.mmio && port >= c.base && port < c.base + c.length) return &c;
    }
    return nullptr;
}

// Linear search of the latches set up by the profile or SetPortByte.
PortLatch* FindLatch(SharedState& s, u16 port) {
    for (u32 i = 0; i < s.portCount; ++i)
        if (s.ports[i].port == port) return &s.ports[i];
    return nullptr;
}

// Field order must follow IoClaim's layout; the false marks the claim as an I/O port range.
IoClaim ToClaim(const ClaimState& c) {
    return {false, c.base, c.length, c.device, c.instance, c.block, c.width};
}

// One access of a claimed range, in units of at most the claim's width.
bool ClaimAccess(Machine& m, const IoClaim& claim, u16 port, u8 width, u32& value, bool write) {
    // A claim whose model is not found behaves as an open bus: reads give all ones and writes are
    // dropped, both reported as success.
    DeviceModel* model = FindDeviceModel(claim.device);
    if (!model) {
        if (!write) value = u32(OnesOf(width));
        return true;
    }
    DeviceContext ctx(m, claim.device, claim.instance);
    // Accesses wider than the claim's unit are cut into pieces; example: a claim of width 1 and a
    // dword read at its base make four Read calls at offsets 0 to 3, assembled low byte first.
    const u8 unit = width <= claim.width ? width : claim.width;
    u32 result = 0;
    for (u32 at = 0; at < width; at += unit) {
        const u64 offset = port + at - claim.base;
        // A read piece starts as all ones, so a model that leaves it untouched yields 0xFF bytes.
        u64 piece = write ? (value >> (8 * at)) & OnesOf(unit) : OnesOf(unit);
        bool ok = write ? model->Write(ctx, claim, offset, unit, piece) : model->Read(ctx, claim, offset, unit, piece);
        if (!ok) return false;
        result |= u32(piece & OnesOf(unit)) << (8 * at);
    }
    if (!write) value = result;
    return true;
}

// The configuration register the CF8 latch selects, with bits 24-27 of the
// latch as bits 8-11 of the offset (extended register number).
bool Cf8Target(const SharedState& s, u8& bus, u8& dev, u8& fn, u16& offset) {
    // Example: latch 0x80001808 selects bus 0, device 3, function 0, offset 0x08; with 0x81001808
    // the offset becomes 0x108.
    u32 a = s.cf8;
    if (!(a & CF8_ENABLE)) return false;
    bus = u8(a >> 16);
    dev = u8((a >> 11) & 0x1F);
    fn = u8((a >> 8) & 7);
    offset = u16((a & 0xFC) | ((a >> 16) & 0xF00));
    return true;
}

// Which single handler serves a whole access; Split when it must go byte by byte.
enum class Route { Claim, Cf8, ConfigData, Split, Byte };

// Checks run in order: a claim at the first port wins, a claim on a later byte forces a split,
// then CF8 (dword only), then CFC-CFF, and any other multi-byte access is split into bytes.
Route RouteOf(const SharedState& s, u16 port, u8 width, const ClaimState*& claim) {
    u32 last = u32(port) + width - 1;
    claim = FindPortClaim(s, port);
    if (claim) return last < claim->base + claim->length ? Route::Claim : Route::Split;
    if (width > 1) {
        // The bound at 0xFFFF keeps a wide access near the top of the port space from wrapping to
        // port 0.
        for (u32 p = u32(port) + 1; p <= last && p <= 0xFFFF; ++p)
            if (FindPortClaim(s, u16(p))) return Route::Split;
    }
    if (port == PCI_CONFIG_ADDRESS && width == 4) return Route::Cf8;
    if (port >= PCI_CONFIG_DATA && port <= PCI_CONFIG_DATA + 3)
        return last <= PCI_CONFIG_DATA + 3u ? Route::ConfigData : Route::Split;
    return width == 1 ? Route::Byte : Route::Split;
}

}  // namespace

namespace detail {

// Split accesses recurse with width 1, so each byte is routed on its own: for example a byte read
// of 0xCF8 goes to the latch table or reads 0xFF, not to the address register.
bool PortIn(Machine& m, u16 port, u8 width, u32& value) {
    SharedState& s = m.Shared();
    const ClaimState* claim = nullptr;
    switch (RouteOf(s, port, width, claim)) {
    case Route::Claim:
        return ClaimAccess(m, ToClaim(*claim), port, width, value, false);
    case Route::Cf8:
        value = s.cf8;
        return true;
    case Route::ConfigData: {
        u8 bus, dev, fn;
        u16 offset;
        // With the enable bit clear the data port reads all ones; otherwise the port's distance
        // from 0xCFC is added to the register offset.
        if (!Cf8Target(s, bus, dev, fn, offset)) value = u32(OnesOf(width));
        else value = ConfigRead(FindPci(s, bus, dev, fn), u16(offset + (port - PCI_CONFIG_DATA)), width);
        return true;
    }
    case Route::Byte: {
        const PortLatch* l = FindLatch(s, port);
        // Ports with no latch read 0xFF.
        value = l ? l->value : 0xFF;
        return true;
    }
    case Route::Split:
        break;
    }
    // Bytes are gathered low first; the first failing byte fails the whole access and value is
    // left unchanged.
    u32 v = 0;
    for (u32 i = 0; i < width; ++i) {
        u32 b = 0;
        if (!PortIn(m, u16(port + i), 1, b)) return false;
        v |= b << (8 * i);
    }
    value = v;
    return true;
}

// A data-port write while the enable bit is clear is dropped but still reported as success.
bool PortOut(Machine& m, u16 port, u8 width, u32 value) {
    SharedState& s = m.Shared();
    value &= u32(OnesOf(width));
    const ClaimState* claim = nullptr;
    switch (RouteOf(s, port, width, claim)) {
    case Route::Claim:
        return ClaimAccess(m, ToClaim(*claim), port, width, value, true);
    case Route::Cf8:
        s.cf8 = value;
        return true;
    case Route::ConfigData: {
        u8 bus, dev, fn;
        u16 offset;
        if (Cf8Target(s, bus, dev, fn, offset))
            ConfigWrite(m, FindPci(s, bus, dev, fn), u16(offset + (port - PCI_CONFIG_DATA)), width, value);
        return true;
    }
    case Route::Byte:
        // Only the bits set in the latch's mask change; a write to a port without a latch is
        // ignored.
        if (PortLatch* l = FindLatch(s, port)) l->value = u8((l->value & ~l->wmask) | (value & l->wmask));
        return true;
    case Route::Split:
        break;
    }
    // Each byte is written in turn, so bytes before a failing one have already taken effect.
    for (u32 i = 0; i < width; ++i)
        if (!PortOut(m, u16(port + i), 1, (value >> (8 * i)) & 0xFF)) return false;
    return true;
}

}  // namespace detail

// Time and the trace entry come first; on failure the entry is completed with 0 and value is left
// as the caller passed it.
bool Machine::PortRead(u16 port, u8 width, u32& value) {
    Guard g(*this);
    SharedState& s = *state_;
    detail::Tick(s, kAccessNs);
    detail::TraceRef entry = detail::Record(s, Op::PortRead, port, 0, width, false);
    u32 v = 0;
    bool ok = detail::ValidWidth(width) && !detail::TakeFault(s, Op::PortRead, port, port + width - 1u) &&
              detail::PortIn(*this, port, width, v);
    detail::Complete(s, entry, ok ? v : 0, !ok);
    if (ok) value = v;
    return ok;
}

// The completed entry carries the masked value whether or not the write succeeded.
bool Machine::PortWrite(u16 port, u8 width, u32 value) {
    Guard g(*this);
    SharedState& s = *state_;
    detail::Tick(s, kAccessNs);
    value &= u32(detail::OnesOf(width));
    detail::TraceRef entry = detail::Record(s, Op::PortWrite, port, value, width, false);
    bool ok = detail::ValidWidth(width) && !detail::TakeFault(s, Op::PortWrite, port, port + width - 1u) &&
              detail::PortOut(*this, port, width, value);
    detail::Complete(s, entry, value, !ok);
    return ok;
}

// Sets the value directly, ignoring the write mask; a new latch gets the mask 0xFF, and false
// means the latch table is full.
bool Machine::SetPortByte(u16 port, u8 value) {
    Guard g(*this);
    SharedState& s = *state_;
    if (PortLatch* l = FindLatch(s, port)) {
        l->value = value;
        return true;
    }
    if (s.portCount >= kMaxPortLatches) return false;
    s.ports[s.portCount++] = PortLatch {port, value, 0xFF};
    return true;
}

}  // namespace sim
