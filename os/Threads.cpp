/*
 * Simulates processor groups and affinity without pinning any thread. Each thread's chosen
 * processor is kept in a thread-local value, and the process's in an atomic that threads without
 * their own value fall back to. Every affinity is checked and turned into a global processor
 * number by ProcessorOf against ProcessorGroupCounts. The Find lookups hand out this file's own
 * implementations unless a test has switched them off.
 */
#include "os/Threads.h"

#include <atomic>
#include <bit>
#include <optional>

#include "os/DeviceIo.h"
#include "os/Error.h"
#include "os/Version.h"

namespace os {
namespace {

// Set only through SetGroupFunctionsMissingForTesting; while true, both Find functions give null.
std::atomic<bool> groupFunctionsMissing{false};
std::atomic<u32> processProcessor{0};
// Empty until this thread sets an affinity or is started by StartThread. A new std::thread begins
// with it empty.
thread_local std::optional<u32> threadProcessor;

// The global number of the lowest processor of a valid affinity, or nothing.
std::optional<u32> ProcessorOf(const GroupAffinity& affinity) {
    // For example, with groups {4, 8}, group 1 and mask 0b1100, the valid mask is 0xFF, the base
    // is 4 and the lowest set bit is 2, so the result is processor 6. The count-of-64 case avoids
    // shifting a u64 by 64.
    std::vector<u32> groups = ProcessorGroupCounts();
    if (affinity.Group >= groups.size() || affinity.Mask == 0) return std::nullopt;
    u32 count = groups[affinity.Group];
    u64 valid = count >= 64 ? ~u64(0) : (u64(1) << count) - 1;
    if (affinity.Mask & ~valid) return std::nullopt;
    u32 base = 0;
    for (u16 g = 0; g < affinity.Group; ++g) base += groups[g];
    return base + static_cast<u32>(std::countr_zero(affinity.Mask));
}

// Always succeeds with the same counts ProcessorGroupCounts gives.
bool QueryGroups(std::vector<u32>& perGroup) {
    perGroup = ProcessorGroupCounts();
    return true;
}

std::unique_ptr<AffinityThread> StartThread(const GroupAffinity& affinity, std::function<void()> body) {
    std::optional<u32> processor = ProcessorOf(affinity);
    if (!processor) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try {
        u32 cpu = *processor;
        // The processor is stored inside the new thread, before body runs, because a thread_local
        // written by the starting thread would not be seen there.
        std::thread thread([cpu, body = std::move(body)] {
            threadProcessor = cpu;
            body();
        });
        return std::make_unique<AffinityThread>(std::move(thread));
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

}  // namespace

// The hardware's groups are kept only if there is at least one group and each holds between 1 and
// 64 processors. Otherwise there is one group of the configured count, clamped to 1..64; for
// example, 100 gives {64}.
std::vector<u32> ProcessorGroupCounts() {
    std::vector<u32> groups;
    if (Hardware* hardware = GetHardware(); hardware && hardware->ProcessorGroups(groups)) {
        bool usable = !groups.empty();
        for (u32 count : groups) usable = usable && count >= 1 && count <= 64;
        if (usable) return groups;
    }
    u32 count = ProcessorCountOf(CurrentVersionConfig());
    return {count == 0 ? 1u : count > 64 ? 64u : count};
}

u32 GetCurrentProcessorNumber() { return threadProcessor ? *threadProcessor : processProcessor.load(); }

bool SetThreadGroupAffinity(const GroupAffinity& affinity) {
    std::optional<u32> processor = ProcessorOf(affinity);
    if (!processor) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Affects the calling thread only. Other threads keep their own value or follow the process.
    threadProcessor = *processor;
    return true;
}

bool SetProcessGroupAffinity(const GroupAffinity& affinity) {
    std::optional<u32> processor = ProcessorOf(affinity);
    if (!processor) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Threads without an own value follow this at once, including ones already running.
    processProcessor = *processor;
    return true;
}

bool AffinityThread::Join() {
    // After a join the thread is no longer joinable, so a second Join, including the one from the
    // destructor, returns false instead of joining twice.
    if (!thread_.joinable()) return false;
    thread_.join();
    return true;
}

GetProcessorGroupsFn FindGetProcessorGroups() {
    return groupFunctionsMissing.load() ? nullptr : &QueryGroups;
}

StartThreadWithGroupAffinityFn FindStartThreadWithGroupAffinity() {
    return groupFunctionsMissing.load() ? nullptr : &StartThread;
}

void SetGroupFunctionsMissingForTesting(bool missing) { groupFunctionsMissing = missing; }

void ResetAffinityForTesting() {
    processProcessor = 0;
    threadProcessor.reset();
}

}  // namespace os
