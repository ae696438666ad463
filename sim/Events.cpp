// The machine's trace ring, fault rules and virtual clock.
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

constexpr OpNameEntry kOpNames[] = {
    {Op::PortRead, "port-read"},     {Op::PortWrite, "port-write"},   {Op::PciRead, "pci-read"},
    {Op::PciWrite, "pci-write"},     {Op::MemRead, "mem-read"},       {Op::MemWrite, "mem-write"},
    {Op::SetMemoryBlock, "set-memory-block"},                         {Op::MsrRead, "msr-read"},
    {Op::MsrWrite, "msr-write"},     {Op::Cpuid, "cpuid"},            {Op::TopOfMemory, "top-of-memory"},
    {Op::BiosInfo, "bios-info"},     {Op::BoardCheck, "board-check"}, {Op::Device, "device"},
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

u32 Topology::Total() const {
    u32 n = 0;
    for (u32 c : perGroup) n += c;
    return n;
}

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

void Record(SharedState& s, Op op, u64 address, u64 value, u8 width, bool failed, u32 length, u16 cpu,
            u16 device, u8 code) {
    TraceEntry& e = s.trace[s.traceHead];
    e = TraceEntry {};
    e.seq = ++s.traceSeq;
    e.clock = s.clock;
    e.address = address;
    e.value = value;
    e.length = length;
    e.cpu = cpu;
    e.device = device;
    e.op = op;
    e.width = width;
    e.failed = failed ? 1 : 0;
    e.code = code;
    s.traceHead = (s.traceHead + 1) % kTraceSize;
    if (s.traceCount < kTraceSize) s.traceCount++;
}

static bool FaultMatches(const FaultState& f, Op op, u64 first, u64 last) {
    return f.used && f.op == u8(op) && first <= f.last && f.first <= last;
}

static void Fire(FaultState& f) {
    f.hits++;
    if (f.count > 0 && --f.count == 0) f.used = 0;
}

bool TakeFault(SharedState& s, Op op, u64 first, u64 last) {
    for (FaultState& f : s.faults) {
        if (FaultMatches(f, op, first, last)) {
            Fire(f);
            return true;
        }
    }
    return false;
}

}  // namespace detail

bool Machine::AddFault(const Fault& fault) {
    Guard g(*this);
    if (fault.op == Op::None || fault.count == 0 || fault.first > fault.last) return false;
    for (FaultState& f : state_->faults) {
        if (f.used) continue;
        f = FaultState {};
        f.used = 1;
        f.op = u8(fault.op);
        f.first = fault.first;
        f.last = fault.last;
        f.count = fault.count;
        f.device = fault.device;
        f.code = fault.code;
        return true;
    }
    return false;
}

void Machine::ClearFaults() {
    Guard g(*this);
    std::memset(state_->faults, 0, sizeof state_->faults);
}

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
        r.device = f.device;
        r.code = f.code;
        r.hits = f.hits;
        out.push_back(r);
    }
    return out;
}

bool Machine::TakeDeviceFault(u16 device, u16 code, u64 address) {
    Guard g(*this);
    for (FaultState& f : state_->faults) {
        if (detail::FaultMatches(f, Op::Device, address, address) && f.device == device && f.code == code) {
            detail::Fire(f);
            return true;
        }
    }
    return false;
}

std::vector<TraceEntry> Machine::Trace() const {
    Guard g(*this);
    const SharedState& s = *state_;
    std::vector<TraceEntry> out;
    out.reserve(s.traceCount);
    u32 start = (s.traceHead + kTraceSize - s.traceCount) % kTraceSize;
    for (u32 i = 0; i < s.traceCount; ++i) out.push_back(s.trace[(start + i) % kTraceSize]);
    return out;
}

void Machine::ClearTrace() {
    Guard g(*this);
    state_->traceHead = 0;
    state_->traceCount = 0;
}

void Machine::TraceDevice(u16 device, u8 code, u64 address, u64 value, u8 width) {
    Guard g(*this);
    detail::Record(*state_, Op::Device, address, value, width, false, 0, 0, device, code);
}

u64 Machine::Now() const {
    Guard g(*this);
    return state_->clock;
}

void Machine::Advance(u64 ns) {
    Guard g(*this);
    state_->clock += ns;
}

}  // namespace sim
