#pragma once
// ACPI tables of the simulated board, each built with its length and
// checksum: root pointer (revision 0 and 2), RSDT, XSDT, FADT (116 and 244
// bytes), MADT, ECDT, MCFG, FACS, DSDT and the maker's "AAFT" table.
#include <optional>
#include <string>
#include <vector>

#include "sim/tables/TableBytes.h"

namespace sim::tables {

// Standard description header.
inline constexpr size_t ACPI_HEADER_SIZE = 36;
inline constexpr size_t ACPI_HDR_SIGNATURE = 0;
inline constexpr size_t ACPI_HDR_LENGTH = 4;
inline constexpr size_t ACPI_HDR_REVISION = 8;
inline constexpr size_t ACPI_HDR_CHECKSUM = 9;
inline constexpr size_t ACPI_HDR_OEM_ID = 10;
inline constexpr size_t ACPI_HDR_OEM_TABLE_ID = 16;
inline constexpr size_t ACPI_HDR_OEM_REVISION = 24;
inline constexpr size_t ACPI_HDR_CREATOR_ID = 28;
inline constexpr size_t ACPI_HDR_CREATOR_REVISION = 32;

// Root system description pointer.
inline constexpr size_t RSDP_V1_SIZE = 20;
inline constexpr size_t RSDP_V2_SIZE = 36;
inline constexpr size_t RSDP_CHECKSUM = 8;
inline constexpr size_t RSDP_OEM_ID = 9;
inline constexpr size_t RSDP_REVISION = 15;
inline constexpr size_t RSDP_RSDT_ADDRESS = 16;
inline constexpr size_t RSDP_LENGTH = 20;
inline constexpr size_t RSDP_XSDT_ADDRESS = 24;
inline constexpr size_t RSDP_EXT_CHECKSUM = 32;

// FADT fields.
inline constexpr size_t FADT_FIRMWARE_CTRL = 36;
inline constexpr size_t FADT_DSDT = 40;
inline constexpr size_t FADT_PM_PROFILE = 45;
inline constexpr size_t FADT_SCI_INT = 46;
inline constexpr size_t FADT_SMI_CMD = 48;
inline constexpr size_t FADT_ACPI_ENABLE = 52;
inline constexpr size_t FADT_ACPI_DISABLE = 53;
inline constexpr size_t FADT_PM1A_EVT_BLK = 56;
inline constexpr size_t FADT_PM1A_CNT_BLK = 64;
inline constexpr size_t FADT_PM_TMR_BLK = 76;
inline constexpr size_t FADT_GPE0_BLK = 80;
inline constexpr size_t FADT_PM1_EVT_LEN = 88;
inline constexpr size_t FADT_PM1_CNT_LEN = 89;
inline constexpr size_t FADT_PM_TMR_LEN = 91;
inline constexpr size_t FADT_GPE0_BLK_LEN = 92;
inline constexpr size_t FADT_CENTURY = 108;
inline constexpr size_t FADT_FLAGS = 112;
inline constexpr size_t FADT_X_FIRMWARE_CTRL = 132;
inline constexpr size_t FADT_X_DSDT = 140;
inline constexpr size_t FADT_X_PM1A_EVT_BLK = 148;
inline constexpr size_t FADT_X_PM1A_CNT_BLK = 172;
inline constexpr size_t FADT_X_PM_TMR_BLK = 208;
inline constexpr size_t FADT_X_GPE0_BLK = 220;
inline constexpr size_t FADT_V1_SIZE = 116;
inline constexpr size_t FADT_V3_SIZE = 244;
inline constexpr u32 FADT_FLAG_TMR_VAL_EXT = 0x100;

// Generic address structure address spaces.
inline constexpr u8 GAS_SYSTEM_MEMORY = 0;
inline constexpr u8 GAS_SYSTEM_IO = 1;

struct AcpiOem {
    std::string oemId = "NORVIK";
    std::string oemTableId = "NVKBOARD";
    u32 oemRevision = 1;
    std::string creatorId = "NVKC";
    u32 creatorRevision = 1;
};

// Header plus body, with length and checksum set.
Bytes BuildAcpiTable(std::string_view signature, u8 revision, const Bytes& body, const AcpiOem& oem);

// Revision 0: 20 bytes; revision 2: 36 bytes with length, XSDT and the
// extended checksum.
Bytes BuildRsdp(u8 revision, u32 rsdtAddress, u64 xsdtAddress, const AcpiOem& oem);

Bytes BuildRsdt(const std::vector<u32>& entries, const AcpiOem& oem);
Bytes BuildXsdt(const std::vector<u64>& entries, const AcpiOem& oem);

struct FadtSpec {
    size_t length = FADT_V3_SIZE;  // 116 or 244
    u32 firmwareCtrl = 0;
    u32 dsdt = 0;
    u64 xFirmwareCtrl = 0;
    u64 xDsdt = 0;
    u16 sciInt = 9;
    u32 smiCmd = 0xB2;
    u32 pm1aEvtBlk = 0x1800;
    u32 pm1aCntBlk = 0x1804;
    u32 pmTmrBlk = 0x1808;
    u32 gpe0Blk = 0x1820;
    u32 flags = 0x000084A5 | FADT_FLAG_TMR_VAL_EXT;
};
Bytes BuildFadt(const FadtSpec& spec, const AcpiOem& oem);

struct MadtIoApic {
    u8 id = 2;
    u32 address = 0xFEC00000;
    u32 gsiBase = 0;
};
struct MadtSpec {
    u32 localApicAddress = 0xFEE00000;
    int processors = 4;
    std::vector<MadtIoApic> ioApics{MadtIoApic{}};
};
Bytes BuildMadt(const MadtSpec& spec, const AcpiOem& oem);

struct EcdtSpec {
    u8 controlSpace = GAS_SYSTEM_IO;
    u64 controlAddress = 0x66;
    u8 dataSpace = GAS_SYSTEM_IO;
    u64 dataAddress = 0x62;
    u32 uid = 0;
    u8 gpeBit = 0x17;
    std::string ecId = "\\_SB.PCI0.LPCB.EC0";
};
Bytes BuildEcdt(const EcdtSpec& spec, const AcpiOem& oem);

struct McfgAllocation {
    u64 base = 0xE0000000;
    u16 segment = 0;
    u8 startBus = 0;
    u8 endBus = 0xFF;
};
Bytes BuildMcfg(const std::vector<McfgAllocation>& allocations, const AcpiOem& oem);

// 64 bytes, no checksum.
Bytes BuildFacs();

// A small definition block naming the board.
Bytes BuildDsdt(const AcpiOem& oem);

// The maker's "AAFT" table: the standard header, then records of
// FuncId, FuncLen (1 byte for FuncId <= 11, else 4) and data.
struct AaftModelRef {
    std::string name;  // up to 16 characters
    Bytes data;
};
// One setting of the EZOC table: the 137-byte entry header (65 bytes of
// the setup item, its offset, data length, item text, option count, entry
// length), then per option a leading byte and its NUL-terminated name.
struct AaftEzocItem {
    u16 setupOffset = 0;
    u8 dataLength = 1;
    std::string item;  // up to 64 characters
    std::vector<std::string> options;
};
// A module's version: an 8-byte name and a 32-bit version, 12 bytes.
struct AaftModuleVersion {
    std::string name;
    u32 version = 0;
};
struct AaftSpec {
    bool dualBios = false;                        // FuncId 23 record of 45 bytes
    std::vector<AaftModelRef> modelRefs;          // FuncId 27 entries
    std::vector<std::string> userProfiles;        // FuncId 24: a 60-byte entry per profile name
    std::vector<AaftModuleVersion> moduleVersions;  // FuncId 26
    std::vector<AaftEzocItem> ezoc;               // FuncId 18
    std::vector<Bytes> extraRecords;              // raw records (tests)
};
inline constexpr u8 AAFT_FUNC_EZOC = 18;
inline constexpr u8 AAFT_FUNC_DUAL_BIOS = 23;
inline constexpr u8 AAFT_FUNC_USER_PROFILE = 24;
inline constexpr u8 AAFT_FUNC_MODULE_VERSION = 26;
inline constexpr u8 AAFT_FUNC_MODEL_REF = 27;
inline constexpr size_t AAFT_DUAL_BIOS_RECORD_SIZE = 45;
inline constexpr size_t AAFT_USER_PROFILE_SIZE = 60;
inline constexpr size_t AAFT_MODULE_VERSION_SIZE = 12;
inline constexpr size_t AAFT_EZOC_HEADER_SIZE = 137;
// One record with the header form its FuncId calls for.
Bytes BuildAaftRecord(u8 funcId, const Bytes& data);
Bytes BuildAaft(const AaftSpec& spec, const AcpiOem& oem);

// What every AAFT of the maker's boards carries besides the dual BIOS record
// and the model references: two user profiles, the module versions and an
// EZOC table of two settings.
void AddMakerAaftRecords(AaftSpec& spec);

// The default model references of the maker's boards: the default lighting
// (its data: the mode, then that mode's property bytes) and the three ICP
// pin pads (RST, CLK, DAT).
std::vector<AaftModelRef> DefaultAaftModelRefs(u8 defaultMode, const Bytes& defaultProperty,
                                               u32 rstPad, u32 clkPad, u32 datPad);

}  // namespace sim::tables
