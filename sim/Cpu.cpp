// Processors: topology, MSRs per logical processor and the CPUID table; and
// the driver's firmware requests (top of memory, BIOS information record,
// board check).
#include <algorithm>
#include <cstring>

#include "sim/Internal.h"
#include "sim/Machine.h"
#include "sim/State.h"

namespace sim {
namespace {

// Orders MSR entries by MSR number, then by processor. The msrs array is kept sorted this way so
// that binary search can find an entry.
bool MsrLess(const MsrState& e, u32 msr, u32 cpu) { return e.msr < msr || (e.msr == msr && e.cpu < cpu); }

MsrState* FindMsr(SharedState& s, u32 cpu, u32 msr) {
    MsrState* end = s.msrs + s.msrCount;
    // The value 0 passed to lower_bound is ignored. The lambda compares each entry with the (msr,
    // cpu) pair it captured.
    MsrState* it = std::lower_bound(s.msrs, end, 0, [&](const MsrState& e, int) { return MsrLess(e, msr, cpu); });
    return (it != end && it->msr == msr && it->cpu == cpu) ? it : nullptr;
}

// An exact subleaf match returns at once. Otherwise the last entry with kAnySubleaf for the leaf
// is used, or null if the leaf has none.
const CpuidState* FindCpuid(const SharedState& s, u32 leaf, u32 subleaf) {
    const CpuidState* any = nullptr;
    for (u32 i = 0; i < s.cpuidCount; ++i) {
        const CpuidState& e = s.cpuid[i];
        if (e.leaf != leaf) continue;
        if (e.subleaf == subleaf) return &e;
        if (e.subleaf == kAnySubleaf) any = &e;
    }
    return any;
}

}  // namespace

namespace detail {

// Sums the processors of the groups in use. The count is capped at kMaxGroups, so a bad groupCount
// cannot read past perGroup.
u32 TotalProcessors(const SharedState& s) {
    u32 n = 0;
    for (u32 g = 0; g < s.groupCount && g < kMaxGroups; ++g) n += s.perGroup[g];
    return n;
}

// Replaces the value and the read-only flag of an existing entry, or inserts a new entry at its
// sorted place. Returns false only when a new entry would exceed kMaxMsrs.
bool InsertMsr(SharedState& s, u32 cpu, u32 msr, u64 value, bool readOnly) {
    if (MsrState* e = FindMsr(s, cpu, msr)) {
        e->value = value;
        e->readOnly = readOnly;
        return true;
    }
    if (s.msrCount >= kMaxMsrs) return false;
    MsrState* end = s.msrs + s.msrCount;
    MsrState* it = std::lower_bound(s.msrs, end, 0, [&](const MsrState& e, int) { return MsrLess(e, msr, cpu); });
    // Shifts the tail up one slot to open the insertion point, keeping the array sorted by (msr,
    // cpu).
    std::memmove(it + 1, it, size_t(end - it) * sizeof(MsrState));
    *it = MsrState {};
    it->msr = msr;
    it->cpu = cpu;
    it->value = value;
    it->readOnly = readOnly;
    s.msrCount++;
    return true;
}

}  // namespace detail

// Lists the processor count per group, for at most kMaxGroups groups.
Topology Machine::GetTopology() const {
    Guard g(*this);
    Topology t;
    for (u32 i = 0; i < state_->groupCount && i < kMaxGroups; ++i) t.perGroup.push_back(state_->perGroup[i]);
    return t;
}

bool Machine::MsrRead(u32 cpu, u32 msr, u64& value) {
    Guard g(*this);
    SharedState& s = *state_;
    detail::Tick(s, kAccessNs);
    detail::TraceRef entry = detail::Record(s, Op::MsrRead, msr, 0, 8, false, 0, u16(cpu));
    MsrState* e = nullptr;
    // The injected-fault check comes first, then the processor range, then the lookup. An unknown
    // MSR or processor fails like a fault, and value is left untouched.
    bool ok = !detail::TakeFault(s, Op::MsrRead, msr, msr) && cpu < detail::TotalProcessors(s) &&
              (e = FindMsr(s, cpu, msr)) != nullptr;
    if (ok) value = e->value;
    // The access entry is closed with the read value, or with 0 when the read failed.
    detail::Complete(s, entry, ok ? value : 0, !ok);
    return ok;
}

bool Machine::MsrWrite(u32 cpu, u32 msr, u64 value) {
    Guard g(*this);
    SharedState& s = *state_;
    detail::Tick(s, kAccessNs);
    detail::TraceRef entry = detail::Record(s, Op::MsrWrite, msr, value, 8, false, 0, u16(cpu));
    MsrState* e = nullptr;
    bool ok = !detail::TakeFault(s, Op::MsrWrite, msr, msr) && cpu < detail::TotalProcessors(s) &&
              (e = FindMsr(s, cpu, msr)) != nullptr && !e->readOnly;
    if (ok) e->value = value;
    // The attempted value is passed to Complete even when the write was refused.
    detail::Complete(s, entry, value, !ok);
    return ok;
}

// Sets a value directly, with no tick, record or fault check. An existing entry keeps its
// read-only flag, and a new one is writable.
bool Machine::SetMsr(u32 cpu, u32 msr, u64 value) {
    Guard g(*this);
    if (cpu >= detail::TotalProcessors(*state_)) return false;
    MsrState* e = FindMsr(*state_, cpu, msr);
    return detail::InsertMsr(*state_, cpu, msr, value, e ? e->readOnly != 0 : false);
}

bool Machine::HasCpuidTable() const {
    Guard g(*this);
    return state_->hasCpuid != 0;
}

// Fails only when the machine has no CPUID table or a fault is injected. A leaf with no entry
// still succeeds, with all four registers zero.
bool Machine::Cpuid(u32 leaf, u32 subleaf, CpuidRegs& regs) {
    Guard g(*this);
    SharedState& s = *state_;
    detail::Tick(s, kAccessNs);
    detail::TraceRef entry = detail::Record(s, Op::Cpuid, leaf, 0, 4, false);
    bool ok = s.hasCpuid && !detail::TakeFault(s, Op::Cpuid, leaf, leaf);
    if (ok) {
        regs = CpuidRegs {};
        if (const CpuidState* e = FindCpuid(s, leaf, subleaf)) regs = {e->eax, e->ebx, e->ecx, e->edx};
    }
    detail::Complete(s, entry, ok ? regs.eax : 0, !ok);
    return ok;
}

// Replaces the entry with the same leaf and subleaf, or appends one when room remains below
// kMaxCpuidLeaves. Any successful set also marks the machine as having a CPUID table.
bool Machine::SetCpuid(u32 leaf, u32 subleaf, const CpuidRegs& regs) {
    Guard g(*this);
    SharedState& s = *state_;
    CpuidState* e = nullptr;
    for (u32 i = 0; i < s.cpuidCount; ++i)
        if (s.cpuid[i].leaf == leaf && s.cpuid[i].subleaf == subleaf) e = &s.cpuid[i];
    if (!e) {
        if (s.cpuidCount >= kMaxCpuidLeaves) return false;
        e = &s.cpuid[s.cpuidCount++];
    }
    *e = CpuidState {leaf, subleaf, regs.eax, regs.ebx, regs.ecx, regs.edx};
    s.hasCpuid = 1;
    return true;
}

bool Machine::TopOfMemoryBelow4G(u32& top) {
    Guard g(*this);
    SharedState& s = *state_;
    detail::Tick(s, kAccessNs);
    detail::TraceRef entry = detail::Record(s, Op::TopOfMemory, 0, 0, 4, false);
    bool ok = !detail::TakeFault(s, Op::TopOfMemory, 0, ~u64(0));
    if (ok) top = s.topOfMemory;
    detail::Complete(s, entry, ok ? s.topOfMemory : 0, !ok);
    return ok;
}

bool Machine::BiosInfo(void* buffer, u32 length) {
    Guard g(*this);
    SharedState& s = *state_;
    detail::Tick(s, kAccessNs);
    detail::TraceRef entry = detail::Record(s, Op::BiosInfo, 0, 0, 0, false, length);
    // length may be anything up to the size of the stored record; the first length bytes are
    // copied into buffer.
    bool ok = s.hasBiosInfo && length <= sizeof s.biosInfo && !detail::TakeFault(s, Op::BiosInfo, 0, ~u64(0));
    if (ok) std::memcpy(buffer, s.biosInfo, length);
    detail::Complete(s, entry, 0, !ok);
    return ok;
}

// Each successful check is counted, and the vendor ID of the latest one is kept in the shared
// state.
bool Machine::BoardCheck(u32 vendorId) {
    Guard g(*this);
    SharedState& s = *state_;
    detail::Tick(s, kAccessNs);
    detail::TraceRef entry = detail::Record(s, Op::BoardCheck, vendorId, vendorId, 4, false);
    bool ok = !detail::TakeFault(s, Op::BoardCheck, vendorId, vendorId);
    if (ok) {
        s.boardCheckCount++;
        s.boardCheckVendor = vendorId;
    }
    detail::Complete(s, entry, vendorId, !ok);
    return ok;
}

}  // namespace sim
