#pragma once
// TAAFT: the maker's ACPI table "AAFT", found among the tables TAcpiBase
// lists, copied, and sorted by function number into the members below.
//
// The table: the 36-byte ACPI header (its length at offset 4), then records
// {FuncId u8, FuncLen (u8 when FuncId <= 11, else u32: the whole record's
// length, header included), data}. The walk is bounded by the smaller of
// the copy and the header's length, and ends at the first record that does
// not fit: one whose FuncLen is below its own header (0 among them) or runs
// past the end. Entries inside a record that do not fit end that record's
// entries. Every pointer kept points into the copy, which lives as long as
// the reader.
//
// The decoding is traced on the debug console (a disabled one, as Tolvane's,
// shows nothing): a line per record, the fields and option names of each
// FuncId 18 entry, and the bytes of each FuncId 28 record.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Types.h"

class TReadWrite;
class TAcpiBase;

// Labels of the records and entries the lists point at; only their bytes
// are kept, the reader interprets no field of them.
using KVR_XTU_SETUP = u8;
using _KVR_FAN_TABLE = u8;
using _KVR_SATA_MODE = u8;
using _KVR_SETUP_GUID = u8;
using _KVR_SETUP_ITEM = u8;
using _AAFT_HDD_SAVER_TABLE = u8;
using _SETUP_GUID_TABLE = u8;
using _KVR_SATA_MODE_EX = u8;
using _USERPROFILE_TABLE_ENTRY = u8;
using _AAFT_MAC_CMOS_TABLE = u8;
using _NORVIK_MODULE_VERSION_ENTRY = u8;

// A FuncId 27 entry: a 16-byte name (NUL-padded; none after 16 characters),
// a u32 length n and n data bytes, all inside the copy.
struct _KVR_MODEL_REF_ENTRY {
    const u8* Name;  // 16 bytes
    u32 Length;
    const u8* Data;  // Length bytes
};

// One decoded FuncId 18 entry.
struct _KVR_DecodeEZOCTBL {
    u16 SetupStrucOffset = 0;
    u8 DataLen = 0;
    u8 ItemString[64] = {};
    u8 EZOCNum = 0;
    std::vector<std::string> vOptionName;
};

inline constexpr size_t AaftHeaderSize = 36;
inline constexpr size_t AaftFuncId23Size = 45;
inline constexpr size_t AaftModelRefNameSize = 16;
inline constexpr size_t AaftUserProfileEntrySize = 60;
inline constexpr size_t AaftModuleVersionEntrySize = 12;
inline constexpr size_t AaftEzocEntryHeaderSize = 137;

class TAAFT {
public:
    static TAAFT* Instance();
    static void Release();
    // Tests: makes `reader` the one Instance returns.
    static void SetInstanceForTesting(std::unique_ptr<TAAFT> reader);

    // Finds the table through TAcpiBase and decodes it.
    TAAFT();
    // Decodes the given table bytes (tests, fuzzing).
    explicit TAAFT(std::vector<u8> table);
    virtual ~TAAFT();
    TAAFT(const TAAFT&) = delete;
    TAAFT& operator=(const TAAFT&) = delete;

    void LocateAAFT();
    void DecodeEZOCTable(const u8* record, u32 funcLen);
    // The 45 bytes of the last FuncId 23 record (a shorter record is padded
    // with zeros), or null when the table has none.
    const u8* GetFuncId23Record() const { return m_pFuncId23Record ? m_pFuncId23Record.get() : nullptr; }

    TReadWrite* ReadWrite = nullptr;
    TAcpiBase* Acpi = nullptr;
    std::vector<u8> m_pTable;
    const u8* m_pAf = nullptr;
    std::map<std::string, const KVR_XTU_SETUP*> m_mapXtuSetup;
    u32 m_FuncId7Value = 0;
    u8 m_FuncId9Value = 0;
    u8 m_FuncId28Value = 0;
    std::vector<u8> m_pFuncId28Record;
    std::map<u32, const _KVR_FAN_TABLE*> m_mapFanTable;
    std::vector<const _KVR_SATA_MODE*> m_vSataMode;
    std::vector<const _KVR_SETUP_GUID*> m_vSetupGuid;
    std::vector<const _KVR_SETUP_ITEM*> m_vSetupItem;
    std::vector<_KVR_DecodeEZOCTBL> m_vEZOCTable;
    std::vector<const _AAFT_HDD_SAVER_TABLE*> m_vHddSaverTable;
    std::vector<const _SETUP_GUID_TABLE*> m_vSetupGuidTable;
    std::vector<const _KVR_SATA_MODE_EX*> m_vSataModeEx;
    std::vector<const _USERPROFILE_TABLE_ENTRY*> m_vUserProfile;
    std::vector<const _AAFT_MAC_CMOS_TABLE*> m_vMacCmosTable;
    std::vector<const _NORVIK_MODULE_VERSION_ENTRY*> m_vModuleVersion;
    std::vector<_KVR_MODEL_REF_ENTRY> m_vModelRefEntry;
    std::vector<const _KVR_SETUP_ITEM*> m_vSetupItem2;
    std::unique_ptr<u8[]> m_pFuncId23Record;

private:
    void Decode();
    void DecodeRecord(const u8* record, u8 funcId, u32 funcLen, u32 headerSize);
};
