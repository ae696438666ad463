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

// PCI configuration space.
PciFunctionState* FindPci(SharedState& s, u8 bus, u8 dev, u8 fn);
u32 ConfigRead(const PciFunctionState* f, u16 offset, u8 width);
// Applies the write mask; then tells the owning device model.
void ConfigWrite(Machine& m, PciFunctionState* f, u16 offset, u8 width, u32 value);

// I/O ports without trace or faults (device models and CF8/CFC use them).
u32 PortIn(Machine& m, u16 port, u8 width);
void PortOut(Machine& m, u16 port, u8 width, u32 value);

// Physical memory without trace or faults.
bool MemAccess(Machine& m, u64 address, u8* buffer, u32 length, u8 width, bool write);
u8* RamBase(SharedState& s);
u8* DeviceArea(SharedState& s);

// Fault rules and trace.
bool TakeFault(SharedState& s, Op op, u64 first, u64 last);
void Record(SharedState& s, Op op, u64 address, u64 value, u8 width, bool failed, u32 length = 0,
            u16 cpu = 0, u16 device = 0, u8 code = 0);

// Adds an MSR (sorted); false when the table is full.
bool InsertMsr(SharedState& s, u32 cpu, u32 msr, u64 value, bool readOnly);
u32 TotalProcessors(const SharedState& s);

}  // namespace sim::detail
