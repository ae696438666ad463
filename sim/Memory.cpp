// Sparse physical memory: RAM and ROM kept in the state file, holes, failing
// ranges, ranges locked until the set-memory-block request, MMIO answered by
// device models, and the PCI Express enhanced configuration window.
#include <cstring>

#include "sim/Device.h"
#include "sim/Internal.h"
#include "sim/Machine.h"
#include "sim/State.h"

namespace sim {

const char* MemKindName(MemKind kind) {
    switch (kind) {
    case MemKind::Ram: return "ram";
    case MemKind::Rom: return "rom";
    case MemKind::Hole: return "hole";
    case MemKind::Fail: return "fail";
    case MemKind::Mmio: return "mmio";
    case MemKind::Ecam: return "ecam";
    }
    return "?";
}

namespace {

// The region holding `address`, or null; `gapEnd` then receives the first
// address of the next region (0 when none follows: the gap runs to the top).
const RegionState* RegionAt(const SharedState& s, u64 address, u64& gapEnd) {
    u32 lo = 0, hi = s.regionCount;
    while (lo < hi) {
        u32 mid = (lo + hi) / 2;
        if (s.regions[mid].base <= address) lo = mid + 1;
        else hi = mid;
    }
    if (lo > 0) {
        const RegionState& r = s.regions[lo - 1];
        if (address - r.base < r.length) return &r;
    }
    gapEnd = lo < s.regionCount ? s.regions[lo].base : 0;
    return nullptr;
}

// Bytes from `address` to the end of its region or gap, capped at `want`.
u64 PieceLength(const RegionState* r, u64 address, u64 gapEnd, u64 want) {
    u64 left = r ? r->base + r->length - address : (gapEnd ? gapEnd - address : ~u64(0) - address + 1);
    if (left == 0) left = want;  // the gap to the top of a 64-bit space wraps to 0
    return left < want ? left : want;
}

// Calls `step(region, at, n)` for each piece of [address, address + length),
// a region's part or a gap (region null), in order; false as soon as a step
// returns false.
template <class Step>
bool ForEachPiece(const SharedState& s, u64 address, u64 length, Step step) {
    for (u64 at = address, left = length; left > 0;) {
        u64 gapEnd = 0;
        const RegionState* r = RegionAt(s, at, gapEnd);
        u64 n = PieceLength(r, at, gapEnd, left);
        if (!step(r, at, n)) return false;
        at += n;
        left -= n;
    }
    return true;
}

bool Refuses(const SharedState& s, const RegionState* r) {
    if (!r) return s.unmappedFails != 0;
    if (r->kind == u8(MemKind::Fail)) return true;
    return r->needsUnlock && !r->unlocked;
}

bool EcamAccess(Machine& m, u64 offset, u8* buf, u8 width, bool write) {
    SharedState& s = m.Shared();
    u8 bus = u8(offset >> 20), dev = u8((offset >> 15) & 0x1F), fn = u8((offset >> 12) & 7);
    u16 reg = u16(offset & 0xFFF);
    PciFunctionState* f = detail::FindPci(s, bus, dev, fn);
    for (u8 done = 0; done < width;) {
        u8 w = (width - done >= 4 && ((reg + done) & 3) == 0) ? 4 : 1;
        if (write) {
            u32 v = 0;
            std::memcpy(&v, buf + done, w);
            detail::ConfigWrite(m, f, u16(reg + done), w, v);
        } else {
            u32 v = detail::ConfigRead(f, u16(reg + done), w);
            std::memcpy(buf + done, &v, w);
        }
        done += w;
    }
    return true;
}

// A device model's range, in units of the request's width, each at most the
// width its registers take; a unit cut by the range's end goes bytewise.
bool MmioAccess(Machine& m, const RegionState& region, u64 address, u8* buf, u64 length, u8 width, bool write) {
    const RegionState r = region;  // a handler may change the region table
    if (r.kind == u8(MemKind::Ecam)) {
        for (u64 done = 0; done < length;) {
            u8 w = length - done >= width ? width : 1;
            EcamAccess(m, address + done - r.base, buf + done, w, write);
            done += w;
        }
        return true;
    }
    DeviceModel* model = FindDeviceModel(r.device);
    if (!model) {
        if (!write) std::memset(buf, 0xFF, length);
        return true;
    }
    const IoClaim claim {true, r.base, r.length, r.device, r.instance, r.block, r.width};
    const u8 unit = r.width && r.width < width ? r.width : width;
    DeviceContext ctx(m, r.device, r.instance);
    for (u64 done = 0; done < length;) {
        u8 w = length - done >= unit ? unit : 1;
        u64 offset = address + done - r.base;
        u64 v = 0;
        if (write) {
            std::memcpy(&v, buf + done, w);
            if (!model->Write(ctx, claim, offset, w, v)) return false;
        } else {
            v = detail::OnesOf(w);
            if (!model->Read(ctx, claim, offset, w, v)) return false;
            std::memcpy(buf + done, &v, w);
        }
        done += w;
    }
    return true;
}

}  // namespace

namespace detail {

bool MemAccess(Machine& m, u64 address, u8* buffer, u32 length, u8 width, bool write) {
    SharedState& s = m.Shared();
    if (width != 1 && width != 2 && width != 4 && width != 8) return false;
    if (length % width != 0) return false;
    if (length == 0) return true;
    if (address + length - 1 < address) return false;  // runs past the top of the address space

    // A device register: one region holds the whole access.
    u64 gapEnd = 0;
    const RegionState* r = RegionAt(s, address, gapEnd);
    if (r && r->kind == u8(MemKind::Mmio) && length <= r->length - (address - r->base))
        return !Refuses(s, r) && MmioAccess(m, *r, address, buffer, length, width, write);

    // First pass: refuse the whole request before touching anything.
    if (!ForEachPiece(s, address, length, [&](const RegionState* r, u64, u64) { return !Refuses(s, r); }))
        return false;
    return ForEachPiece(s, address, length, [&](const RegionState* r, u64 at, u64 n) {
        u8* buf = buffer + (at - address);
        MemKind kind = r ? static_cast<MemKind>(r->kind) : MemKind::Hole;
        switch (kind) {
        case MemKind::Ram:
        case MemKind::Rom: {
            u8* data = RamBase(s) + r->dataOffset + (at - r->base);
            if (!write) std::memcpy(buf, data, n);
            else if (kind == MemKind::Ram) std::memcpy(data, buf, n);
            break;
        }
        case MemKind::Mmio:
        case MemKind::Ecam:
            if (!MmioAccess(m, *r, at, buf, n, width, write)) return false;
            break;
        case MemKind::Hole:
        case MemKind::Fail:
            if (!write) std::memset(buf, 0xFF, n);
            break;
        }
        return true;
    });
}

}  // namespace detail

bool Machine::MemRead(u64 address, void* buffer, u32 length, u8 width) {
    Guard g(*this);
    SharedState& s = *state_;
    detail::Tick(s, kAccessNs);
    detail::TraceRef entry = detail::Record(s, Op::MemRead, address, 0, width, false, length);
    u64 last = length ? address + length - 1 : address;
    bool ok = !detail::TakeFault(s, Op::MemRead, address, last) &&
              detail::MemAccess(*this, address, static_cast<u8*>(buffer), length, width, false);
    u64 first = 0;
    if (ok) std::memcpy(&first, buffer, length < 8 ? length : 8);
    detail::Complete(s, entry, first, !ok);
    return ok;
}

bool Machine::MemWrite(u64 address, const void* buffer, u32 length, u8 width) {
    Guard g(*this);
    SharedState& s = *state_;
    detail::Tick(s, kAccessNs);
    u64 first = 0;
    std::memcpy(&first, buffer, length < 8 ? length : 8);
    detail::TraceRef entry = detail::Record(s, Op::MemWrite, address, first, width, false, length);
    u64 last = length ? address + length - 1 : address;
    bool ok = !detail::TakeFault(s, Op::MemWrite, address, last) &&
              detail::MemAccess(*this, address, static_cast<u8*>(const_cast<void*>(buffer)), length, width, true);
    detail::Complete(s, entry, first, !ok);
    return ok;
}

bool Machine::SetMemoryBlock(u64 address, u32 length) {
    Guard g(*this);
    SharedState& s = *state_;
    detail::Tick(s, kAccessNs);
    u64 last = length ? address + length - 1 : address;
    if (last < address) last = ~u64(0);
    detail::TraceRef entry = detail::Record(s, Op::SetMemoryBlock, address, 0, 0, false, length);
    if (detail::TakeFault(s, Op::SetMemoryBlock, address, last)) {
        detail::Complete(s, entry, 0, true);
        return false;
    }
    for (u32 i = 0; i < s.regionCount; ++i) {
        RegionState& r = s.regions[i];
        if (r.needsUnlock && address <= r.base + r.length - 1 && r.base <= last) r.unlocked = 1;
    }
    return true;
}

bool Machine::PeekMemory(u64 address, void* data, u32 length) const {
    Guard g(*this);
    const SharedState& s = *state_;
    u8* out = static_cast<u8*>(data);
    for (u64 at = address, left = length; left > 0;) {
        u64 gapEnd = 0;
        const RegionState* r = RegionAt(s, at, gapEnd);
        if (!r || (r->kind != u8(MemKind::Ram) && r->kind != u8(MemKind::Rom))) return false;
        u64 n = PieceLength(r, at, gapEnd, left);
        std::memcpy(out + (at - address), detail::RamBase(*state_) + r->dataOffset + (at - r->base), n);
        at += n;
        left -= n;
    }
    return true;
}

bool Machine::PokeMemory(u64 address, const void* data, u32 length) {
    Guard g(*this);
    SharedState& s = *state_;
    const u8* in = static_cast<const u8*>(data);
    auto holdsBytes = [](const RegionState* r, u64, u64) {  // check first: all or nothing
        return r && (r->kind == u8(MemKind::Ram) || r->kind == u8(MemKind::Rom));
    };
    if (!ForEachPiece(s, address, length, holdsBytes)) return false;
    return ForEachPiece(s, address, length, [&](const RegionState* r, u64 at, u64 n) {
        std::memcpy(detail::RamBase(s) + r->dataOffset + (at - r->base), in + (at - address), n);
        return true;
    });
}

}  // namespace sim
