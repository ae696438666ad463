/*
 * Runs the host's CPUID through the compiler's cpuid.h helper on x86 builds. The registers are
 * zeroed first, so a refused leaf or another architecture returns false with zeros.
 */
#include "os/Cpuid.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace os {

bool HostCpuid(u32 leaf, u32 subleaf, u32 regs[4]) {
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid_count(leaf, subleaf, &a, &b, &c, &d)) return false;
    regs[0] = a, regs[1] = b, regs[2] = c, regs[3] = d;
    return true;
#else
    (void)leaf;
    (void)subleaf;
    return false;
#endif
}

}  // namespace os
