#pragma once
// The host processor's own CPUID instruction. Programs ask os::Cpuid
// (os/DeviceIo.h), which answers from the registered hardware: the simulated
// machine's CPUID table when the board has one, else this.
#include "base/Types.h"

namespace os {

// Executes CPUID on the host; false (registers 0) on a processor without it
// or a leaf beyond the highest basic or extended leaf it reports.
bool HostCpuid(u32 leaf, u32 subleaf, u32 regs[4]);

}  // namespace os
