/*
 * Maps 1-based processor numbers onto processor groups and reads an MSR on a given processor.
 * TProcessor is created once behind a mutex and records the active processors per group.
 * ReadMsrOnCpu fills a ProcData, starts a thread with that processor's group affinity and waits
 * while the thread calls TReadWrite::ReadMsrLocal. The TReadWrite members at the end choose the
 * processor: SetCurrentCpu pins the thread or process. ReadMsr reads locally on a single-group
 * machine and through TProcessor otherwise.
 */
#include "driver/Processor.h"

#include <mutex>
#include <string>

#include "common/Debugconsole.h"
#include "common/Hextext.h"
#include "common/Osversion.h"
#include "driver/Readwrite.h"

namespace {

std::mutex instanceLock;
TProcessor* instance = nullptr;

// Sets bit n - 1 for the 1-based number n within the group, taken modulo 64: n = 1 gives 0x1, n =
// 6 gives 0x20.
u64 MaskOf(u32 numberInGroup) { return u64(1) << ((numberInGroup - 1) % 64); }

}  // namespace

// Walks the groups, subtracting each group's count until one holds n. With groups {64, 16}, cpu 70
// passes group 0 (64 < 70, n becomes 6) and lands in group 1 with mask 0x20. cpu 81 still has n =
// 1 after both groups and fails.
bool CpuGroupAffinity(u32 cpu, const std::vector<u32>& groups, os::GroupAffinity& affinity) {
    if (cpu == 0) return false;
    u32 n = cpu;
    for (size_t group = 0; group < groups.size(); ++group) {
        if (groups[group] >= n) {
            affinity.Group = static_cast<u16>(group);
            affinity.Mask = MaskOf(n);
            return true;
        }
        n -= groups[group];
    }
    return false;
}

TProcessor* TProcessor::Instance() {
    std::lock_guard<std::mutex> guard(instanceLock);
    if (!instance) instance = new TProcessor();
    return instance;
}

void TProcessor::ResetForTesting() {
    std::lock_guard<std::mutex> guard(instanceLock);
    delete instance;
    instance = nullptr;
}

TProcessor::TProcessor() {
    QueryProcessorGroups();
    StartThreadFn = os::FindStartThreadWithGroupAffinity();
}

void TProcessor::QueryProcessorGroups() {
    GroupCount = 0;
    ProcessorCount = 0;
    GroupInfo.clear();
    GetProcessorGroupsFn = os::FindGetProcessorGroups();
    // Without the group query, GroupCount stays 0, GroupInfo stays empty and only the OS's
    // processor count is kept.
    if (!GetProcessorGroupsFn) {
        ProcessorCount = TOsVersion::Instance()->GetProcessorCount();
        return;
    }
    if (!GetProcessorGroupsFn(GroupInfo) || GroupInfo.empty()) {
        GroupInfo.clear();
        return;
    }
    GroupCount = static_cast<u32>(GroupInfo.size());
    for (u32 count : GroupInfo) ProcessorCount += count;
}

u32 TProcessor::GetGroupOfCpu(u32& n) const {
    if (GroupInfo.empty()) return 0;
    u32 group = 0;
    for (; group < GroupInfo.size(); ++group) {
        if (GroupInfo[group] >= n) return group;
        n -= GroupInfo[group];
    }
    return group;
}

void TProcessor::GetCpuAffinity(u32 cpu, os::GroupAffinity& affinity) const {
    u32 n = cpu;
    u32 group = GetGroupOfCpu(n);
    affinity.Group = static_cast<u16>(group);
    affinity.Mask = MaskOf(n);
    // The line shows n after GetGroupOfCpu, the number within the group, not the processor number
    // passed in.
    TDebugConsole::Instance(false)->WriteLine(L"CPU num=" + std::to_wstring(n) + L",Group=" +
                                              std::to_wstring(group) + L",Mask=" +
                                              HexQwordText(affinity.Mask));
}

bool TProcessor::PrepareCpuThread(ProcData& d, u32 cpu) const {
    d = ProcData{};
    d.Cpu = cpu;
    GetCpuAffinity(cpu, d.Affinity);
    return StartThreadFn != nullptr;
}

u64 TProcessor::ReadMsrOnCpu(u32 msr, u32 cpu) {
    // Without a group record, the range check falls back on the OS's processor count.
    u32 count = GroupInfo.empty() ? TOsVersion::Instance()->GetProcessorCount() : ProcessorCount;
    if (cpu == 0 || cpu > count) return 0;
    ProcData d;
    if (!PrepareCpuThread(d, cpu)) return 0;
    d.Msr = msr;
    // The object that asks, so that a recreated TReadWrite is the one used.
    d.ReadWrite = TReadWrite::Instance();
    // The thread writes into d, which lives on this stack, so the value is read only after a
    // successful Join.
    auto thread = StartThreadFn(d.Affinity, [&d] { ReadMsrThreadProc(&d); });
    if (!thread || !thread->Join()) return 0;
    return d.Value;
}

void TProcessor::ReadMsrThreadProc(ProcData* d) {
    d->Value = d->ReadWrite->ReadMsrLocal(static_cast<u32>(d->Msr));
}

// ---- TReadWrite's processor selection ----

bool TReadWrite::SetCurrentCpu(u32 cpu, bool threadOnly) {
    u32 count = OsVersion->GetProcessorCount();
    if (cpu == 0 || cpu > count) return false;
    CurrentCpu = cpu;
    // CurrentCpu is stored before this check. On a single processor the choice is kept even though
    // false is returned and no affinity is set.
    if (count <= 1) return false;
    os::GroupAffinity affinity;
    if (!CpuGroupAffinity(cpu, os::ProcessorGroupCounts(), affinity)) return false;
    return threadOnly ? os::SetThreadGroupAffinity(affinity) : os::SetProcessGroupAffinity(affinity);
}

u64 TReadWrite::ReadMsr(u32 msr) {
    // A GroupCount of 0, when the group query is missing, also takes the thread route, which then
    // uses group 0.
    if (TProcessor::Instance()->GroupCount == 1) return ReadMsrLocal(msr);
    return TProcessor::Instance()->ReadMsrOnCpu(msr, CurrentCpu);
}

u64 TReadWrite::ReadMsrLocal(u32 msr) {
    CpuRegs regs{};
    regs.Ecx = msr;
    if (!RawReadMsr(&regs)) return 0;
    // The driver returns the MSR split as EDX:EAX; Edx 0x1 and Eax 0x2 give 0x100000002.
    return u64(regs.Edx) << 32 | regs.Eax;
}
