#pragma once
// The firmware-table provider: raw ACPI tables by signature and the raw
// SMBIOS data, as the system's firmware-table call hands them out.
//
// The tables come from the folder the simulated machine published them in,
// "firmware" in its machine folder, laid out like the kernel's /sys/firmware
// ("acpi/tables/<SIG>", "dmi/tables/smbios_entry_point", "dmi/tables/DMI").
// A machine that published none has none: this computer's own tables are
// never read. The call is looked up like an entry point of the system, so
// that a caller copes with its absence (an older system, or a simulated
// board published as having none).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Types.h"

namespace os {

inline constexpr u32 FIRMWARE_PROVIDER_ACPI = 0x41435049;  // 'ACPI'
inline constexpr u32 FIRMWARE_PROVIDER_RSMB = 0x52534D42;  // 'RSMB'

// A table identifier from its four signature characters, read as a
// little-endian number ("XSDT" is 0x54445358).
u32 FirmwareTableId(std::string_view signature);

// Copies the table into buffer when size is large enough and returns the
// bytes written; returns the size needed (last error
// ERROR_INSUFFICIENT_BUFFER) when buffer is null or too small; 0 with the
// last error set when there is no such table. 'ACPI' gives the table bytes;
// 'RSMB' gives the raw SMBIOS data: byte 0 calling method, 1 major version,
// 2 minor version, 3 DMI revision, 4-7 the table length, then the table.
u32 GetSystemFirmwareTable(u32 provider, u32 tableId, void* buffer, u32 size);

using GetSystemFirmwareTableFn = u32 (*)(u32 provider, u32 tableId, void* buffer, u32 size);
// The firmware-table call, or null when the system has none.
GetSystemFirmwareTableFn FindGetSystemFirmwareTable();

// The folder the provider reads: the current machine's.
std::string FirmwareRoot();

// The simulated machine's tables, published into a machine folder.
struct FirmwareTables {
    bool available = true;  // false: the system has no firmware-table call
    std::vector<std::pair<std::string, std::vector<u8>>> acpi;  // signature, bytes
    std::vector<u8> smbiosEntryPoint;
    std::vector<u8> smbiosTable;
};
// Replaces whatever the machine folder (the current machine's when none is
// given) published before; false when a file cannot be written.
bool PublishSimulatedFirmware(const FirmwareTables& tables);
bool PublishSimulatedFirmware(const FirmwareTables& tables, const std::string& machineFolder);
void RemoveSimulatedFirmware();

// Firmware texts are 8-bit text of the Windows ANSI code page 1252.
std::wstring WideFromCodePage1252(std::string_view text);

}  // namespace os
