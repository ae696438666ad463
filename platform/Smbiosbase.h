#pragma once
// The SMBIOS reader: finds the SMBIOS 2.x entry point in the BIOS area or
// takes the raw SMBIOS data of the firmware-table call, keeps its own copy of
// the structure table and answers lookups of structures and their strings.
// While copying it sums up the memory devices (types 16 and 17).
#include <vector>

#include "base/Strings.h"
#include "base/Types.h"
#include "driver/Ioobject.h"

inline constexpr int SmbiosMaxSlots = 32;

class TSmbiosBase : public TIoObject {
public:
    static TSmbiosBase* Instance();
    static void Release();

    TSmbiosBase();
    ~TSmbiosBase() override;

    // Structures are pointers into the copy; none (null) when absent.
    const u8* FindFirstStructure(u8 type) const { return FindStructure(type, 0); }
    const u8* FindStructure(u8 type, int index) const;
    // The string of that number in the structure's string set, converted
    // from the ANSI code page; empty for 0 and for numbers beyond the set.
    UnicodeString GetString(const u8* structure, u8 number) const;
    // Formatted length plus the string set with its double NUL; 0 when the
    // structure does not lie whole within the copy.
    u32 GetStructureSize(const u8* structure) const;
    UnicodeString GetBaseboardProduct() const;
    UnicodeString GetModelName() const;

    bool IsTableValid() const { return TableValid == 1; }
    bool IsFromFirmwareTable() const { return FromFirmwareTable == 1; }
    u32 GetEntryPointAddress() const { return EntryPointAddress; }
    u32 GetTableLength() const { return TableLength; }
    u32 GetTableAddress() const { return TableAddress; }
    const u8* GetEntryPoint() const { return EntryPoint; }
    u32 GetVersion() const { return Version; }
    u32 GetSlotsMismatch() const { return SlotsMismatch; }
    u16 GetSlotCount() const { return SlotCount; }
    u16 GetPopulatedCount() const { return PopulatedCount; }
    u32 GetDeviceIndex() const { return DeviceIndex; }

    // One recorded memory device.
    struct MemoryDevice {
        u32 Installed;
        float SizeGb;
        u32 Attributes;
        u32 MemoryType;
        u16 Speed;
        u16 ConfiguredSpeed;
        UnicodeString Locator;
        u32 FormFactor;
    };
    MemoryDevice GetMemoryDevice(int index) const;

    static bool IsChecksumValid(const u8* bytes, u32 length);
    // Number of structures in table data (at least one).
    static u32 CountStructures(const u8* data, u32 length);

private:
    bool FindEntryPoint();
    bool LoadFromFirmwareTable();
    void Walk();
    void ParseStructure(const u8* structure);
    // Field of `width` bytes at `offset` of a structure; 0 beyond its
    // formatted area.
    u32 Field(const u8* structure, u32 offset, u32 width) const;
    bool InCopy(const u8* p, u32 length) const;

    u8 TableValid = 0;
    u8 FromFirmwareTable = 0;
    u32 EntryPointAddress = 0xFFFFFFFF;
    std::vector<u8> Table;
    u32 TableLength = 0;  // 32 bits: the firmware route keeps tables over 64 KB
    u32 TableAddress = 0xFFFFFFFF;
    u8 EntryPoint[31] = {};
    u32 Version = 0;
    u32 SlotsMismatch = 0;
    u32 DeviceIndex = 0;
    u32 Installed[SmbiosMaxSlots] = {};
    float SizeGb[SmbiosMaxSlots] = {};
    u32 Attributes[SmbiosMaxSlots] = {};
    u32 MemoryType[SmbiosMaxSlots] = {};
    u16 Speed[SmbiosMaxSlots] = {};
    u16 ConfiguredSpeed[SmbiosMaxSlots] = {};
    UnicodeString Locator[SmbiosMaxSlots];
    u32 FormFactor[SmbiosMaxSlots] = {};
    u16 SlotCount = 0;
    u16 PopulatedCount = 0;
};
