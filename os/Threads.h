#pragma once
// Processor groups, affinity and threads started with a group affinity.
//
// The topology is the machine's (os/DeviceIo.h Hardware::ProcessorGroups);
// without hardware it is one group of the version record's processor count.
// Logical processors are numbered from 0 across the groups in order. Since
// nothing here really pins a thread, each thread carries the processor it
// "runs" on: the lowest processor of its affinity, set by the affinity calls
// below and by the start of a thread with a group affinity, inherited from the
// process affinity otherwise (processor 0 by default). Drivers read it with
// GetCurrentProcessorNumber, so an MSR request runs on the processor chosen.
//
// The group query and the thread start are looked up by name on the system
// replaced and may be missing there: Find... give null when a test says so.
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "base/Types.h"

namespace os {

struct GroupAffinity {
    u64 Mask = 0;
    u16 Group = 0;
};

// Active logical processors per group (never empty).
std::vector<u32> ProcessorGroupCounts();

// The logical processor the calling thread runs on.
u32 GetCurrentProcessorNumber();

// Pins the calling thread, or the process (threads without an affinity of
// their own follow it), to `affinity`. ERROR_INVALID_PARAMETER when the group
// does not exist or the mask is 0 or names a processor the group lacks.
bool SetThreadGroupAffinity(const GroupAffinity& affinity);
bool SetProcessGroupAffinity(const GroupAffinity& affinity);

// A thread started by StartThreadWithGroupAffinity; joined when it goes.
class AffinityThread {
public:
    explicit AffinityThread(std::thread thread) : thread_(std::move(thread)) {}
    ~AffinityThread() { Join(); }
    AffinityThread(const AffinityThread&) = delete;
    AffinityThread& operator=(const AffinityThread&) = delete;
    // Waits for the thread's end; false when it was already waited for.
    bool Join();

private:
    std::thread thread_;
};

// The group query: fills the active processors per group.
using GetProcessorGroupsFn = bool (*)(std::vector<u32>& perGroup);
// Starts `body` on a new thread with the affinity; null (last error
// ERROR_INVALID_PARAMETER, or ERROR_NOT_ENOUGH_MEMORY when no thread can be
// made) on failure.
using StartThreadWithGroupAffinityFn = std::unique_ptr<AffinityThread> (*)(
    const GroupAffinity& affinity, std::function<void()> body);

GetProcessorGroupsFn FindGetProcessorGroups();
StartThreadWithGroupAffinityFn FindStartThreadWithGroupAffinity();

// Tests: make the two lookups give null; forget the process affinity.
void SetGroupFunctionsMissingForTesting(bool missing);
void ResetAffinityForTesting();

}  // namespace os
