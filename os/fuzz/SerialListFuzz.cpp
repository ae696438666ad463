// libFuzzer target: any bytes as the simulated machine's serial port list.
// Listing the ports and opening each one the list names must not crash,
// hang or overrun; a list that is refused says so by its error code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "os/Error.h"
#include "os/Files.h"
#include "os/SerialEnum.h"
#include "os/Sysroot.h"
#include "os/testing/ScopedSysroot.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static os::testing::ScopedSysroot* sysroot = new os::testing::ScopedSysroot();
    std::atexit([] { delete sysroot; });  // the sysroot goes at exit
    os::CreateFolders(os::MachineFolder() + "/serial");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::ofstream(os::MachineFolder() + "/serial/ports", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    std::vector<os::SerialPortInfo> ports;
    os::SetLastError(os::ERROR_SUCCESS);
    if (!os::EnumerateSerialPorts(ports)) {
        if (os::GetLastError() == os::ERROR_SUCCESS) __builtin_trap();
        return 0;
    }
    for (const auto& port : ports) {
        os::Handle h = os::CreateFile(port.DevicePath, os::GENERIC_READ | os::GENERIC_WRITE, 0, os::OPEN_EXISTING, 0);
        if (os::IsValidHandle(h)) __builtin_trap();  // no provider serves them here
    }
    return 0;
}
