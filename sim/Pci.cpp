// PCI configuration space of the simulated functions: the driver's PCI
// configuration requests and the direct peek/poke used by tools.
#include "sim/Device.h"
#include "sim/Internal.h"
#include "sim/Machine.h"
#include "sim/State.h"

namespace sim {
namespace detail {

// Linear search over the configured functions; returns the first match or nullptr when the address
// names no function.
PciFunctionState* FindPci(SharedState& s, u8 bus, u8 dev, u8 fn) {
    for (u32 i = 0; i < s.pciCount; ++i) {
        PciFunctionState& f = s.pci[i];
        if (f.bus == bus && f.dev == dev && f.fn == fn) return &f;
    }
    return nullptr;
}

// PCI Express functions have 4096 bytes of configuration space, conventional ones 256.
static u32 SpaceSize(const PciFunctionState& f) { return f.express ? 4096 : 256; }

// Little-endian bytes; bytes of an absent function or beyond its space read 0xFF.
u32 ConfigRead(const PciFunctionState* f, u16 offset, u8 width) {
    // Example: offset 0xFE, width 4 on a 256-byte function reads the two real bytes and 0xFF for
    // offsets 0x100 and 0x101; an absent function reads 0xFFFFFFFF.
    u32 value = 0;
    for (u32 i = 0; i < width; ++i) {
        u32 at = u32(offset) + i;
        u8 b = (f && at < SpaceSize(*f)) ? f->config[at] : 0xFF;
        value |= u32(b) << (8 * i);
    }
    return value;
}

// Each byte changes only in the bits its wmask entry allows; bytes beyond the space are dropped,
// and the owning model is told of the write with the requested offset and width even if no bit
// changed.
void ConfigWrite(Machine& m, PciFunctionState* f, u16 offset, u8 width, u32 value) {
    if (!f) return;
    for (u32 i = 0; i < width; ++i) {
        u32 at = u32(offset) + i;
        if (at >= SpaceSize(*f)) break;
        u8 mask = f->wmask[at];
        u8 b = u8(value >> (8 * i));
        f->config[at] = u8((f->config[at] & ~mask) | (b & mask));
    }
    // A device kind of 0 marks a function with no model behind it.
    if (f->device != 0) {
        if (DeviceModel* model = FindDeviceModel(f->device)) {
            DeviceContext ctx(m, f->device, f->instance);
            model->PciConfigWritten(ctx, f->bus, f->dev, f->fn, offset, width);
        }
    }
}

}  // namespace detail

// Virtual time advances and the trace entry is made before the width and fault checks, so a
// refused access still costs time and appears in the trace marked failed.
bool Machine::PciRead(u8 bus, u8 dev, u8 fn, u16 offset, u8 width, u32& value) {
    Guard g(*this);
    SharedState& s = *state_;
    detail::Tick(s, kAccessNs);
    // The trace and fault rules see the function's base address plus the register offset as one
    // flat address.
    const u64 address = PciAddress(bus, dev, fn, 0) + offset;
    detail::TraceRef entry = detail::Record(s, Op::PciRead, address, 0, width, false);
    if (!detail::ValidWidth(width) || detail::TakeFault(s, Op::PciRead, address, address + width - 1)) {
        detail::Complete(s, entry, 0, true);
        return false;
    }
    // A well-formed read of an absent function succeeds with all ones, as ConfigRead returns for a
    // null function.
    value = detail::ConfigRead(detail::FindPci(s, bus, dev, fn), offset, width);
    detail::Complete(s, entry, value, false);
    return true;
}

bool Machine::PciWrite(u8 bus, u8 dev, u8 fn, u16 offset, u8 width, u32 value) {
    Guard g(*this);
    SharedState& s = *state_;
    detail::Tick(s, kAccessNs);
    const u64 address = PciAddress(bus, dev, fn, 0) + offset;
    // Bits above the access width are dropped before tracing, so a byte write of 0x1234 is
    // recorded and written as 0x34.
    value &= u32(detail::OnesOf(width));
    detail::TraceRef entry = detail::Record(s, Op::PciWrite, address, value, width, false);
    if (!detail::ValidWidth(width) || detail::TakeFault(s, Op::PciWrite, address, address + width - 1)) {
        detail::Complete(s, entry, value, true);
        return false;
    }
    detail::ConfigWrite(*this, detail::FindPci(s, bus, dev, fn), offset, width, value);
    return true;
}

// No time, trace or fault rules; unlike PciRead it returns false when the function does not exist.
bool Machine::PeekPci(u8 bus, u8 dev, u8 fn, u16 offset, u8 width, u32& value) const {
    Guard g(*this);
    const PciFunctionState* f = detail::FindPci(*state_, bus, dev, fn);
    if (!f || !detail::ValidWidth(width)) return false;
    value = detail::ConfigRead(f, offset, width);
    return true;
}

// Writes the bytes directly, ignoring the write masks and telling no model; the whole range must
// fit inside the function's space or nothing is written.
bool Machine::PokePci(u8 bus, u8 dev, u8 fn, u16 offset, u8 width, u32 value) {
    Guard g(*this);
    PciFunctionState* f = detail::FindPci(*state_, bus, dev, fn);
    if (!f || !detail::ValidWidth(width) || u32(offset) + width > (f->express ? 4096u : 256u)) return false;
    for (u32 i = 0; i < width; ++i) f->config[offset + i] = u8(value >> (8 * i));
    return true;
}

}  // namespace sim
