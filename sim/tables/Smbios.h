#pragma once
// SMBIOS structure table and 2.x entry point of the simulated board: BIOS
// information (type 0), baseboard (type 2), physical memory arrays (type 16),
// memory devices (type 17) and the end-of-table structure (type 127).
#include <optional>
#include <string>
#include <vector>

#include "sim/tables/TableBytes.h"

namespace sim::tables {

// Entry point (SMBIOS 2.x, 31 bytes) offsets.
inline constexpr size_t SMBIOS_EP_SIZE = 0x1F;
inline constexpr size_t SMBIOS_EP_CHECKSUM = 0x04;
inline constexpr size_t SMBIOS_EP_LENGTH = 0x05;
inline constexpr size_t SMBIOS_EP_MAJOR = 0x06;
inline constexpr size_t SMBIOS_EP_MINOR = 0x07;
inline constexpr size_t SMBIOS_EP_MAX_STRUCT = 0x08;
inline constexpr size_t SMBIOS_EP_REVISION = 0x0A;
inline constexpr size_t SMBIOS_EP_DMI_ANCHOR = 0x10;
inline constexpr size_t SMBIOS_EP_DMI_CHECKSUM = 0x15;
inline constexpr size_t SMBIOS_EP_TABLE_LENGTH = 0x16;
inline constexpr size_t SMBIOS_EP_TABLE_ADDRESS = 0x18;
inline constexpr size_t SMBIOS_EP_STRUCT_COUNT = 0x1C;
inline constexpr size_t SMBIOS_EP_BCD_REVISION = 0x1E;

inline constexpr u8 SMBIOS_TYPE_BIOS = 0;
inline constexpr u8 SMBIOS_TYPE_BASEBOARD = 2;
inline constexpr u8 SMBIOS_TYPE_MEMORY_ARRAY = 16;
inline constexpr u8 SMBIOS_TYPE_MEMORY_DEVICE = 17;
inline constexpr u8 SMBIOS_TYPE_END = 127;

// Type 17 Size word encodings.
inline constexpr u16 SMBIOS_SIZE_NONE = 0x0000;
inline constexpr u16 SMBIOS_SIZE_UNKNOWN = 0xFFFF;
inline constexpr u16 SMBIOS_SIZE_EXTENDED = 0x7FFF;
inline constexpr u16 SMBIOS_SIZE_KB = 0x8000;

struct SmbiosMemoryArray {
    u16 deviceCount = 2;
    u32 maxCapacityKb = 64u * 1024 * 1024;
};

struct SmbiosMemoryDevice {
    std::string locator = "DIMM_A1";
    std::string bankLocator = "BANK 0";
    u16 sizeWord = SMBIOS_SIZE_NONE;  // see SizeWordForMb
    u32 extendedSizeMb = 0;           // used when sizeWord is 0x7FFF
    u8 formFactor = 0x09;             // DIMM
    u8 memoryType = 0x1A;             // DDR4
    u16 speed = 3200;
    u16 configuredSpeed = 3200;
    u8 attributes = 1;                // rank
    int arrayIndex = 0;               // which type-16 array holds it
};

// The Size word and Extended Size of a module of `mb` megabytes: sizes up
// to 32 GB - 2 MB in the word, larger ones as 0x7FFF plus Extended Size;
// 0 means no module.
SmbiosMemoryDevice SizedDevice(SmbiosMemoryDevice d, u64 mb);

struct SmbiosSpec {
    u8 major = 2;
    u8 minor = 8;
    std::string biosVendor = "Norvik Firmware";
    std::string biosVersion = "1.00";
    std::string biosDate = "01/01/2024";
    std::string boardMaker = "Norvik";
    std::string boardProduct = "Board";
    std::string boardVersion = "1.0";
    std::string boardSerial = "NV0000000001";
    bool withBios = true;
    bool withBaseboard = true;
    std::vector<SmbiosMemoryArray> arrays;
    std::vector<SmbiosMemoryDevice> devices;
    // Raw structures placed before the end structure (tests).
    std::vector<Bytes> extra;
};

// One structure: type, formatted length, handle, the formatted bytes after
// the 4-byte header, then the string set (double NUL without strings).
Bytes BuildSmbiosStructure(u8 type, u16 handle, const Bytes& formattedTail,
                           const std::vector<std::string>& strings);

// The whole structure table, ending with the type-127 structure.
Bytes BuildSmbiosTable(const SmbiosSpec& spec);

// Number of structures and the largest structure of a well-formed table.
struct SmbiosTableStats {
    u16 count = 0;
    u16 maxStructureSize = 0;
};
SmbiosTableStats MeasureSmbiosTable(const Bytes& table);

// The 31-byte "_SM_" entry point with both checksums set.
Bytes BuildSmbiosEntryPoint(u8 major, u8 minor, u32 tableAddress, const Bytes& table);

}  // namespace sim::tables
