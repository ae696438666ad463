#pragma once
// The whole firmware side of a simulated board, built from one plain
// description: where the ACPI tables, the SMBIOS table and the BIOS
// information record lie in physical memory, what the firmware-table
// provider and the registry copy hold, and the MTRR and CPUID contents.
// Nothing here touches a machine; MachineFirmware installs the image.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/tables/Acpi.h"
#include "sim/tables/BiosInfoRecord.h"
#include "sim/tables/Mtrr.h"
#include "sim/tables/Smbios.h"

namespace sim::tables {

// Where the root of the ACPI tables is put, so that the matching discovery
// method is the first to succeed.
enum class AcpiPlacement {
    Ebda,         // root pointer in the first KB of the EBDA
    BiosArea,     // root pointer in 0xE0000 - 0xFFFFF
    FirmwareApi,  // no root pointer in memory; RSDT/XSDT through the provider
    TopOfMemory,  // root pointer in the 16 MB below the reported top of memory
    MtrrTop,      // root pointer in the 16 MB below the MTRR top of memory
    Registry,     // root table only as the registry copy
};
std::string_view PlacementName(AcpiPlacement p);
bool ParsePlacement(std::string_view text, AcpiPlacement& out);

struct BoardFirmwareSpec {
    std::optional<BiosInfoSpec> biosInfo;   // none: the board has no record
    bool biosInfoInRom = true;               // a copy in the ROM window below 4 GB
    SmbiosSpec smbios;
    bool smbiosEntryInMemory = true;         // false: only through the provider

    AcpiPlacement placement = AcpiPlacement::Ebda;
    u8 rsdpRevision = 2;                     // 0: RSDT only; 2: XSDT and RSDT
    bool decoyRsdp = false;                  // a bad-sum copy met before the good one
    AcpiOem oem;
    FadtSpec fadt;                           // addresses are filled in
    MadtSpec madt;
    std::optional<EcdtSpec> ecdt;
    std::vector<McfgAllocation> mcfg{McfgAllocation{}};
    std::optional<AaftSpec> aaft;
    bool firmwareProvider = true;            // the firmware-table call exists

    u32 topOfMemory = 0xC0000000;            // what the driver reports
    u16 ebdaSegment = 0x9FC0;
    MtrrSpec mtrr;                           // ranges empty: chosen to fit the placement
    CpuSpec cpu;
};

struct MemoryBlob {
    u64 address = 0;
    Bytes bytes;
    std::string what;
};

// The root table kept by the registry, under HKEY_LOCAL_MACHINE.
struct RegistryAcpiCopy {
    std::string keyPath;    // "Hardware\ACPI\RSDT\<oem>\<table>\<revision>"
    std::string valueName;  // "00000000"
    Bytes data;
};

struct FirmwareImage {
    std::vector<MemoryBlob> memory;
    Bytes biosInfoRecord;  // answer of the driver's BIOS-information request
    bool providerPresent = true;
    std::vector<std::pair<std::string, Bytes>> providerAcpiTables;  // by signature
    Bytes providerSmbiosEntryPoint;
    Bytes providerSmbiosTable;
    std::optional<RegistryAcpiCopy> registry;
    std::map<u32, u64> mtrrMsrs;
    std::map<u32, CpuidLeaf> cpuid;
    u32 topOfMemory = 0;
    u64 mtrrTopBelow4G = 0;
    // Where things went.
    u64 rsdpAddress = 0;
    u64 smbiosEntryAddress = 0;
    u64 smbiosTableAddress = 0;
    u64 biosInfoAddress = 0;
    std::vector<std::pair<std::string, u64>> tableAddresses;
};

FirmwareImage BuildFirmwareImage(const BoardFirmwareSpec& spec);

// The top of cacheable memory below 4 GB that the ranges give (the same
// rules the MTRR reader applies).
u64 MtrrTopBelow4G(const std::vector<MtrrVariableRange>& ranges);

// Fixed places of the layout.
inline constexpr u64 kEbdaPointer = 0x40E;
inline constexpr u64 kSmbiosEntryAddress = 0xF0000;
inline constexpr u64 kBiosAreaRsdpAddress = 0xF5A00;
inline constexpr u64 kBiosInfoRomAddress = 0xFFE10000;

}  // namespace sim::tables
