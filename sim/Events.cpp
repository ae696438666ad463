// The machine's trace ring, fault rules and virtual clock.
#include <algorithm>
#include <cstring>

#include "sim/Internal.h"
#include "sim/Machine.h"
#include "sim/State.h"

namespace sim {
namespace {

struct OpNameEntry {
    Op op;
    const char* name;
};

// OpName and OpFromName both scan this table, so an Op left out of it is shown as "none" and
// cannot be named back.
constexpr OpNameEntry kOpNames[] = {
    {Op::PortRead, "port-read"},     {Op::PortWrite, "port-write"},   {Op::PciRead, "pci-read"},
    {Op::PciWrite, "pci-write"},     {Op::MemRead, "mem-read"},       {Op::MemWrite, "mem-write"},
    {Op::SetMemoryBlock, "set-memory-block"},                         {Op::MsrRead, "msr-read"},
    {Op::MsrWrite, "msr-write"},     {Op::Cpuid, "cpuid"},            {Op::TopOfMemory, "top-of-memory"},
    {Op::BiosInfo, "bios-info"},     {Op::BoardCheck, "board-check"}, {Op::Device, "device"},
    {Op::Fault, "fault"},
};

}  // namespace

const char* OpName(Op op) {
    for (const auto& e : kOpNames)
        if (e.op == op) return e.name;
    return "none";
}

bool OpFromName(const std::string& name, Op& op) {
    for (const auto& e : kOpNames) {
        if (name == e.name) {
            op = e.op;
            return true;
        }
    }
    return false;
}

// Sum of the CPU counts of all groups.
u32 Topology::Total() const {
    u32 n = 0;
    for (u32 c : perGroup) n += c;
    return n;
}

// Walks the groups, subtracting each group's size: with perGroup {4, 8}, cpu 6 passes group 0 (6 ≥
// 4, leaving 2) and lands at group 1, index 2. A cpu at or beyond Total() returns false with group
// and index untouched.
bool Topology::Locate(u32 cpu, u32& group, u32& index) const {
    for (u32 g = 0; g < perGroup.size(); ++g) {
        if (cpu < perGroup[g]) {
            group = g;
            index = cpu;
            return true;
        }
        cpu -= perGroup[g];
    }
    return false;
}

namespace detail {

// Whether the trace keeps an entry: all of them, or only the events and
// faults of the device kinds it was told to keep.
static bool Kept(const SharedState& s, Op op, u16 device) {
    // An empty keep list keeps everything; once a list is set, only Device and Fault entries of
    // listed kinds are kept. The loop is also bounded by kMaxTraceKeep so a count larger than the
    // array cannot read past it.
    if (s.traceKeepCount == 0) return true;
    if (op != Op::Device && op != Op::Fault) return false;
    for (u32 i = 0; i < s.traceKeepCount && i < kMaxTraceKeep; ++i)
        if (s.traceKeep[i] == device) return true;
    return false;
}

// Writes at traceHead, then advances it modulo kTraceSize; once the ring is full, traceCount stays
// at kTraceSize and each new entry overwrites the oldest. The entry is cleared first so no field
// of the entry it replaces survives.
TraceRef Record(SharedState& s, Op op, const TraceFields& f) {
    if (!Kept(s, op, f.device)) return TraceRef {0, kNotTraced};
    TraceRef ref {s.traceHead, ++s.traceSeq};
    TraceEntry& e = s.trace[s.traceHead];
    e = TraceEntry {};
    e.seq = ref.seq;
    e.clock = Clock(s);
    e.address = f.address;
    e.value = f.value;
    e.length = f.length;
    e.cpu = f.cpu;
    e.device = f.device;
    e.instance = f.instance;
    e.op = op;
    e.width = f.width;
    e.failed = f.failed ? 1 : 0;
    e.code = f.code;
    s.traceHead = (s.traceHead + 1) % kTraceSize;
    if (s.traceCount < kTraceSize) s.traceCount++;
    return ref;
}

// Fills in the result once the operation has finished. The seq check drops the update when the
// ring has since wrapped and the slot holds a newer entry.
void Complete(SharedState& s, TraceRef ref, u64 value, bool failed) {
    if (ref.seq == kNotTraced) return;
    TraceEntry& e = s.trace[ref.slot % kTraceSize];
    if (e.seq != ref.seq) return;
    e.value = value;
    e.failed = failed ? 1 : 0;
}

// Inclusive ranges overlap: a rule over 0x60..0x64 matches an access over 0x64..0x67.
static bool FaultMatches(const FaultState& f, Op op, u64 first, u64 last) {
    return f.used && f.op == u8(op) && first <= f.last && f.first <= last;
}

// A matching rule: false while it still has matches to let pass; else it
// fires (counted, traced, ended when its count runs out).
static bool Fire(SharedState& s, FaultState& f, Op op, u64 address) {
    // With skip 2 and count 1, the first two matches pass untouched, the third fires and the rule
    // is freed.
    if (f.skip > 0) {
        f.skip--;
        return false;
    }
    f.hits++;
    TraceFields t;
    t.address = address;
    t.value = f.value;
    t.device = f.device;
    // Device rules trace the model's own code, cut to 8 bits; other rules trace the number of the
    // op they matched.
    t.code = op == Op::Device ? u8(f.code) : u8(op);
    Record(s, Op::Fault, t);
    if (f.count > 0 && --f.count == 0) {
        f.used = 0;
        if (s.faultRules > 0) --s.faultRules;
    }
    return true;
}

// Rules are tried in slot order, and the first that fires decides. A matching rule that is still
// skipping uses up one skip even when a later rule then fires for the same access.
bool TakeFault(SharedState& s, Op op, u64 first, u64 last) {
    if (s.faultRules == 0) return false;
    for (FaultState& f : s.faults) {
        if (FaultMatches(f, op, first, last) && Fire(s, f, op, first)) return true;
    }
    return false;
}

}  // namespace detail

// Takes the first free slot; false when the rule is malformed or every slot is used. faultRules
// counts used slots so the lookups can return at once when there are none.
bool Machine::AddFault(const Fault& fault) {
    Guard g(*this);
    if (fault.op == Op::None || fault.op == Op::Fault || fault.count == 0 || fault.first > fault.last) return false;
    for (FaultState& f : state_->faults) {
        if (f.used) continue;
        f = FaultState {};
        f.used = 1;
        f.op = u8(fault.op);
        f.first = fault.first;
        f.last = fault.last;
        f.count = fault.count;
        f.skip = fault.skip;
        f.value = fault.value;
        f.device = fault.device;
        f.code = fault.code;
        ++state_->faultRules;
        return true;
    }
    return false;
}

void Machine::ClearFaults() {
    Guard g(*this);
    std::memset(state_->faults, 0, sizeof state_->faults);
    state_->faultRules = 0;
}

// A copy of every live rule, with its hits so far and its remaining count.
std::vector<Fault> Machine::Faults() const {
    Guard g(*this);
    std::vector<Fault> out;
    for (const FaultState& f : state_->faults) {
        if (!f.used) continue;
        Fault r;
        r.op = static_cast<Op>(f.op);
        r.first = f.first;
        r.last = f.last;
        r.count = f.count;
        r.skip = f.skip;
        r.value = f.value;
        r.device = f.device;
        r.code = f.code;
        r.hits = f.hits;
        out.push_back(r);
    }
    return out;
}

// Matches on device kind, code and a single address; *value is written only when a rule fires.
bool Machine::TakeDeviceFault(u16 device, u16 code, u64 address, u64* value) {
    Guard g(*this);
    if (state_->faultRules == 0) return false;
    for (FaultState& f : state_->faults) {
        if (!detail::FaultMatches(f, Op::Device, address, address) || f.device != device || f.code != code) continue;
        u64 v = f.value;  // read first: firing may end the rule
        if (detail::Fire(*state_, f, Op::Device, address)) {
            if (value) *value = v;
            return true;
        }
    }
    return false;
}

// Returns entries oldest first: with traceHead 5 and traceCount 5 the copy starts at slot 0, and
// with a full ring it starts at traceHead itself.
std::vector<TraceEntry> Machine::Trace() const {
    Guard g(*this);
    const SharedState& s = *state_;
    std::vector<TraceEntry> out;
    out.reserve(s.traceCount);
    u32 start = (s.traceHead + kTraceSize - s.traceCount) % kTraceSize;
    for (u32 i = 0; i < s.traceCount; ++i) out.push_back(s.trace[(start + i) % kTraceSize]);
    return out;
}

// traceSeq is not reset, so sequence numbers keep rising across a clear.
void Machine::ClearTrace() {
    Guard g(*this);
    state_->traceHead = 0;
    state_->traceCount = 0;
}

// Replaces any earlier list; an empty list goes back to keeping everything, and a list longer than
// kMaxTraceKeep is refused without any change.
bool Machine::KeepInTrace(const std::vector<u16>& deviceKinds) {
    if (deviceKinds.size() > kMaxTraceKeep) return false;
    Guard g(*this);
    SharedState& s = *state_;
    s.traceKeepCount = 0;
    for (u16 kind : deviceKinds) s.traceKeep[s.traceKeepCount++] = kind;
    return true;
}

std::vector<u16> Machine::KeptInTrace() const {
    Guard g(*this);
    const SharedState& s = *state_;
    // Clamped as in Kept, so a stored count beyond the array is never read past it.
    return std::vector<u16>(s.traceKeep, s.traceKeep + std::min(s.traceKeepCount, kMaxTraceKeep));
}

void Machine::TraceDevice(u16 device, u8 code, u64 address, u64 value, u8 width, u16 instance, bool failed) {
    Guard g(*this);
    detail::TraceFields t;
    t.address = address;
    t.value = value;
    t.width = width;
    t.device = device;
    t.instance = instance;
    t.code = code;
    t.failed = failed;
    detail::Record(*state_, Op::Device, t);
}

u64 Machine::Now() const { return detail::Clock(*state_); }

u64 Machine::Advance(u64 ns) { return detail::Tick(*state_, ns); }

}  // namespace sim
