// I/O ports: device model claims, the CF8/CFC configuration mechanism,
// plain latch ports, and all ones for everything else.
#include "sim/Device.h"
#include "sim/Internal.h"
#include "sim/Machine.h"
#include "sim/State.h"

namespace sim {
namespace {

constexpr u16 PCI_CONFIG_ADDRESS = 0xCF8;
constexpr u16 PCI_CONFIG_DATA = 0xCFC;
constexpr u32 CF8_ENABLE = 0x80000000u;

const ClaimState* FindPortClaim(const SharedState& s, u16 port) {
    for (u32 i = 0; i < s.claimCount; ++i) {
        const ClaimState& c = s.claims[i];
        if (!c.mmio && port >= c.base && port < c.base + c.length) return &c;
    }
    return nullptr;
}

PortLatch* FindLatch(SharedState& s, u16 port) {
    for (u32 i = 0; i < s.portCount; ++i)
        if (s.ports[i].port == port) return &s.ports[i];
    return nullptr;
}

IoClaim ToClaim(const ClaimState& c) { return {false, c.base, c.length, c.device, c.instance, c.block}; }

// The configuration register the CF8 latch selects, with bits 24-27 of the
// latch as bits 8-11 of the offset (extended register number).
bool Cf8Target(const SharedState& s, u8& bus, u8& dev, u8& fn, u16& offset) {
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

Route RouteOf(const SharedState& s, u16 port, u8 width, const ClaimState*& claim) {
    u32 last = u32(port) + width - 1;
    claim = FindPortClaim(s, port);
    if (claim) return last < claim->base + claim->length ? Route::Claim : Route::Split;
    if (width > 1) {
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

u32 PortIn(Machine& m, u16 port, u8 width) {
    SharedState& s = m.Shared();
    const ClaimState* claim = nullptr;
    switch (RouteOf(s, port, width, claim)) {
    case Route::Claim: {
        u64 v = OnesOf(width);
        DeviceModel* model = FindDeviceModel(claim->device);
        if (model && !model->Read(m, ToClaim(*claim), port - claim->base, width, v)) v = OnesOf(width);
        return u32(v & OnesOf(width));
    }
    case Route::Cf8:
        return s.cf8;
    case Route::ConfigData: {
        u8 bus, dev, fn;
        u16 offset;
        if (!Cf8Target(s, bus, dev, fn, offset)) return u32(OnesOf(width));
        return ConfigRead(FindPci(s, bus, dev, fn), u16(offset + (port - PCI_CONFIG_DATA)), width);
    }
    case Route::Byte: {
        const PortLatch* l = FindLatch(s, port);
        return l ? l->value : 0xFF;
    }
    case Route::Split:
        break;
    }
    u32 v = 0;
    for (u32 i = 0; i < width; ++i) v |= PortIn(m, u16(port + i), 1) << (8 * i);
    return v;
}

void PortOut(Machine& m, u16 port, u8 width, u32 value) {
    SharedState& s = m.Shared();
    value &= u32(OnesOf(width));
    const ClaimState* claim = nullptr;
    switch (RouteOf(s, port, width, claim)) {
    case Route::Claim:
        if (DeviceModel* model = FindDeviceModel(claim->device))
            model->Write(m, ToClaim(*claim), port - claim->base, width, value);
        return;
    case Route::Cf8:
        s.cf8 = value;
        return;
    case Route::ConfigData: {
        u8 bus, dev, fn;
        u16 offset;
        if (Cf8Target(s, bus, dev, fn, offset))
            ConfigWrite(m, FindPci(s, bus, dev, fn), u16(offset + (port - PCI_CONFIG_DATA)), width, value);
        return;
    }
    case Route::Byte:
        if (PortLatch* l = FindLatch(s, port)) l->value = u8((l->value & ~l->wmask) | (value & l->wmask));
        return;
    case Route::Split:
        break;
    }
    for (u32 i = 0; i < width; ++i) PortOut(m, u16(port + i), 1, (value >> (8 * i)) & 0xFF);
}

}  // namespace detail

bool Machine::PortRead(u16 port, u8 width, u32& value) {
    Guard g(*this);
    SharedState& s = *state_;
    s.clock += kAccessNs;
    if (!detail::ValidWidth(width) || detail::TakeFault(s, Op::PortRead, port, port + width - 1u)) {
        detail::Record(s, Op::PortRead, port, 0, width, true);
        return false;
    }
    value = detail::PortIn(*this, port, width);
    detail::Record(s, Op::PortRead, port, value, width, false);
    return true;
}

bool Machine::PortWrite(u16 port, u8 width, u32 value) {
    Guard g(*this);
    SharedState& s = *state_;
    s.clock += kAccessNs;
    value &= u32(detail::OnesOf(width));
    if (!detail::ValidWidth(width) || detail::TakeFault(s, Op::PortWrite, port, port + width - 1u)) {
        detail::Record(s, Op::PortWrite, port, value, width, true);
        return false;
    }
    detail::Record(s, Op::PortWrite, port, value, width, false);
    detail::PortOut(*this, port, width, value);
    return true;
}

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
