#pragma once
// The board firmware as a device model of the simulated machine: its
// profile section "[firmware]" describes the tables, and creating the
// machine lays them into physical memory, the BIOS information record, the
// MTRRs of every processor, the CPUID table, the firmware-table provider and
// the registry.
//
//   [firmware]
//   acpi-placement ebda|bios-area|firmware-api|top-of-memory|mtrr-top|registry
//   acpi-revision 0|2            fadt-length 116|244        decoy-rsdp
//   ecdt [COMMAND DATA]          mcfg BASE | no-mcfg        io-apic ADDRESS GSI-BASE
//   aaft [dual-bios]             aaft-default MODE [HH ...]   (the mode, then its property bytes)
//   firmware-api none            smbios-entry memory|provider-only
//   smbios-version MAJOR MINOR   bios-vendor|bios-version|bios-date|board-product TEXT
//   memory-array SLOTS           memory-device LOCATOR SIZE-MB [SPEED]
//   bios-record LAYOUT VERSION YYYY/MM/DD   (the board name is the model text)
//   mtrr BASE SIZE uc|wc|wt|wp|wb           phys-bits N
#include <string>

#include "sim/Device.h"
#include "sim/tables/FirmwareImage.h"

namespace sim {

struct ProfileSection;

DeviceModel& FirmwareModel();

namespace tables {

// Reads a [firmware] section over `spec` (which holds the defaults).
bool ParseFirmwareSection(const ProfileSection& section, BoardFirmwareSpec& spec, std::string& error);

// The spec a machine's board gets before its section is read.
BoardFirmwareSpec DefaultFirmwareSpec(const BoardInfo& board, u32 topOfMemory);

// The machine's SMBIOS structure table and version: the provider's copy when
// published (it keeps tables over 64 KB whole), else through the entry
// point in the BIOS area.
bool ReadMachineSmbios(const Machine& m, Bytes& table, u8& major, u8& minor, std::string& error);

// Writes the machine's SMBIOS as a dump file (sim/tables/SmbiosDump.h).
bool WriteMachineSmbiosDump(const Machine& m, const std::string& path, std::string& error);

}  // namespace tables
}  // namespace sim
