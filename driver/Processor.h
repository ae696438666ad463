#pragma once
// Processor selection for MSR reads: TProcessor reads an MSR on a chosen
// processor of a machine with several processor groups, on a short-lived
// thread started with that processor's group affinity.
//
// Processor numbers are 1-based and count the active processors of all
// groups in group order; the affinity mask is 64 bits wide, one bit per
// processor of a group.
#include <vector>

#include "base/Types.h"
#include "os/Threads.h"

class TReadWrite;

// The record of one per-processor read, shared with its thread.
struct ProcData {
    os::GroupAffinity Affinity;
    u32 Cpu = 0;
    u64 Msr = 0;
    u64 Value = 0;
    TReadWrite* ReadWrite = nullptr;
};

// The group and mask of a 1-based processor number over `groups` (active
// processors per group); false for 0 or a number beyond the processors.
bool CpuGroupAffinity(u32 cpu, const std::vector<u32>& groups, os::GroupAffinity& affinity);

class TProcessor {
public:
    static TProcessor* Instance();
    // Tests: forget the object (it is never freed otherwise).
    static void ResetForTesting();

    // The MSR on processor `cpu`; 0 on any failure, also for 0 or a number
    // above the processor count.
    u64 ReadMsrOnCpu(u32 msr, u32 cpu);

    u32 GroupCount = 0;      // 0 when the group query is missing or fails
    u32 ProcessorCount = 0;  // of all groups
    std::vector<u32> GroupInfo;  // active processors per group; empty without a record

private:
    TProcessor();
    void QueryProcessorGroups();
    // The group of processor n (1-based); n becomes its number within the group.
    u32 GetGroupOfCpu(u32& n) const;
    // Group and mask of `cpu`, with its debug console line.
    void GetCpuAffinity(u32 cpu, os::GroupAffinity& affinity) const;
    bool PrepareCpuThread(ProcData& d, u32 cpu) const;
    static void ReadMsrThreadProc(ProcData* d);

    os::GetProcessorGroupsFn GetProcessorGroupsFn = nullptr;
    os::StartThreadWithGroupAffinityFn StartThreadFn = nullptr;
};
