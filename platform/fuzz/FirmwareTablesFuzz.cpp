// The SMBIOS reader and the ACPI discovery and parsing over hostile memory:
// the input fills the BIOS area and the start of RAM of a small simulated
// board, then both readers run on it.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/Debugconsole.h"
#include "driver/Readwrite.h"
#include "iodriver/Service.h"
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
top-of-memory 0x00200000
ram 0x00000000 0x000A0000
rom 0x000E0000 0x00020000
ram 0x00100000 0x00100000
)";

std::unique_ptr<sim::Machine> machine;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/norvik-fuzz-XXXXXX";
    if (!::mkdtemp(dir)) std::abort();
    ::setenv("NORVIK_SYSROOT", dir, 1);
    TDebugConsole::Instance(false);
    sim::Profile p;
    std::string error;
    if (!sim::Profile::Parse(kBoard, "fuzz", p, error)) std::abort();
    machine = sim::Machine::Create(p, &error);
    if (!machine) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<u8> zeros(0x100000, 0);
    machine->PokeMemory(0xE0000, zeros.data(), 0x20000);
    machine->PokeMemory(0x100000, zeros.data(), 0x100000);
    const u32 rom = static_cast<u32>(size < 0x20000 ? size : 0x20000);
    machine->PokeMemory(0xE0000, data, rom);
    machine->PokeMemory(0x100000, data, static_cast<u32>(size < 0x100000 ? size : 0x100000));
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
