// The SMBIOS reader and the ACPI discovery and parsing over hostile memory:
// the input fills the first 4 KB of the BIOS area and of RAM of a small
// simulated board, then both readers run on it. The board is small so that
// an input costs little: memory above those 4 KB of the BIOS area cannot be
// read (a search ends there), the top of memory is 4 KB (the window of the
// searches below the top), and there is no firmware-table call, registry
// copy or MTRR.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/Debugconsole.h"
#include "driver/Readwrite.h"
#include "iodriver/Service.h"
#include "os/testing/ScopedSysroot.h"
#include "platform/Acpibase.h"
#include "platform/Smbiosbase.h"
#include "sim/Machine.h"
#include "sim/Profile.h"

namespace {

const char* kBoard = R"(
[board]
name Fuzz Board
[processor]
groups 1
[memory]
top-of-memory 0x00001000
ram  0x00000000 0x00001000
rom  0x000E0000 0x00001000
fail 0x000E1000 0x0001F000
)";

constexpr u32 kWindow = 0x1000;  // of RAM and of the BIOS area
constexpr u64 kBiosArea = 0xE0000;

std::unique_ptr<sim::Machine> machine;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static os::testing::ScopedSysroot* sysroot = new os::testing::ScopedSysroot();
    std::atexit([] { delete sysroot; });  // the sysroot goes at exit
    if (sysroot->Path().empty()) std::abort();
    TDebugConsole::Instance(false);
    sim::Profile p;
    std::string error;
    if (!sim::Profile::Parse(kBoard, "fuzz", p, error)) std::abort();
    machine = sim::Machine::Create(p, &error);
    if (!machine) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<u8> window(kWindow, 0);
    std::memcpy(window.data(), data, std::min<size_t>(size, kWindow));
    machine->PokeMemory(kBiosArea, window.data(), kWindow);
    machine->PokeMemory(0, window.data(), kWindow);
    TSmbiosBase::Release();
    TAcpiBase::Release();
    TSmbiosBase* smbios = TSmbiosBase::Instance();
    smbios->GetModelName();
    for (int i = 0; i < 4; ++i)
        if (const u8* s = smbios->FindStructure(0, i)) smbios->GetString(s, 2);
    TAcpiBase* acpi = TAcpiBase::Instance();
    acpi->FindTable("AAFT");
    TSmbiosBase::Release();
    TAcpiBase::Release();
    return 0;
}
