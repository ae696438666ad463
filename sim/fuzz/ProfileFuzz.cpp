// libFuzzer target: any text as a board profile; what parses is also built
// into a machine. Nothing may crash, hang or overrun.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "os/testing/ScopedSysroot.h"
#include "sim/Machine.h"
#include "sim/Profile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static os::testing::ScopedSysroot* sysroot = new os::testing::ScopedSysroot();
    std::atexit([] { delete sysroot; });  // the sysroot goes at exit
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sim::Profile p;
    std::string error;
    if (sim::Profile::Parse(std::string(reinterpret_cast<const char*>(data), size), "fuzz", p, error))
        sim::Machine::Create(p, &error);
    else if (error.empty())
        __builtin_trap();  // a refusal always says why
    return 0;
}
