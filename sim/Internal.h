#pragma once
// Helpers shared by the units of the machine (not for use outside sim/).
#include <cstring>

#include "sim/Machine.h"
#include "sim/State.h"

namespace sim::detail {

inline bool ValidWidth(u8 width) { return width == 1 || width == 2 || width == 4; }
inline u64 OnesOf(u8 width) { return width >= 8 ? ~u64(0) : ((u64(1) << (8 * width)) - 1); }

// Copies a C string into a fixed field, always terminated.
template <size_t N>
void CopyText(char (&dst)[N], const std::string& src) {
    std::memset(dst, 0, N);
    std::memcpy(dst, src.data(), src.size() < N - 1 ? src.size() : N - 1);
}
template <size_t N>
std::string Text(const char (&src)[N]) {
    return std::string(src, strnlen(src, N));
}

// The virtual clock: requests move it on under the lock, the process's
// counter (iodriver/MachineClock.h) without it, so it is always read and
// moved atomically.
inline u64 Clock(const SharedState& s) { return __atomic_load_n(&s.clock, __ATOMIC_RELAXED); }
inline u64 Tick(SharedState& s, u64 ns) { return __atomic_add_fetch(&s.clock, ns, __ATOMIC_RELAXED); }

// PCI configuration space.
PciFunctionState* FindPci(SharedState& s, u8 bus, u8 dev, u8 fn);
u32 ConfigRead(const PciFunctionState* f, u16 offset, u8 width);
// Applies the write mask; then tells the owning device model.
void ConfigWrite(Machine& m, PciFunctionState* f, u16 offset, u8 width, u32 value);

// I/O ports without trace or faults; false when a device model refused the
// access (see sim/Device.h).
bool PortIn(Machine& m, u16 port, u8 width, u32& value);
bool PortOut(Machine& m, u16 port, u8 width, u32 value);

// Physical memory without trace or faults.
bool MemAccess(Machine& m, u64 address, u8* buffer, u32 length, u8 width, bool write);
u8* RamBase(SharedState& s);
u8* DeviceArea(SharedState& s);

// Fault rules and trace. TakeFault fires the first matching request rule
// (after its skips) and traces it.
bool TakeFault(SharedState& s, Op op, u64 first, u64 last);

// Where an entry stands in the ring, to fill in a read's value once the read
// is done (the device events it caused come after it).
struct TraceRef {
    u32 slot;
    u64 seq;
};
// The reference of an entry the trace did not keep (see Machine::KeepInTrace).
constexpr u64 kNotTraced = ~u64(0);
struct TraceFields {
    u64 address = 0;
    u64 value = 0;
    u32 length = 0;
    u16 cpu = 0;
    u16 device = 0;
    u16 instance = 0;
    u8 width = 0;
    bool failed = false;
    u8 code = 0;
};
TraceRef Record(SharedState& s, Op op, const TraceFields& f);
inline TraceRef Record(SharedState& s, Op op, u64 address, u64 value, u8 width, bool failed, u32 length = 0,
                       u16 cpu = 0) {
    TraceFields f;
    f.address = address;
    f.value = value;
    f.width = width;
    f.failed = failed;
    f.length = length;
    f.cpu = cpu;
    return Record(s, op, f);
}
// Sets the value and outcome of an entry, unless the ring has since reused its slot.
void Complete(SharedState& s, TraceRef ref, u64 value, bool failed);

// Adds an MSR (sorted); false when the table is full.
bool InsertMsr(SharedState& s, u32 cpu, u32 msr, u64 value, bool readOnly);
u32 TotalProcessors(const SharedState& s);

}  // namespace sim::detail
