#pragma once
// Board identification: the maker's 64-byte BIOS information record read
// through the driver, the board's model name, BIOS version and date texts
// (from the record or, failing that, from SMBIOS), and the maker-board check.
#include "base/Strings.h"
#include "base/Types.h"
#include "driver/Ioobject.h"

// The maker's PCI subsystem vendor ID and the record's signature.
inline constexpr u16 kNorvikSubsystemVendorId = 0xC0DE;  // the same as the driver's MakerPciVendorId
inline constexpr char kNorvikBiosSignature[9] = "$BRKINFO";

#pragma pack(push, 1)
struct BiosInfo {
    char Signature[8];
    u8 StructVersion;
    u8 Reserved9;
    char ModelText[32];
    char VersionPrefix;
    u8 VersionMajor;
    u8 VersionMinor;
    char VersionSuffix;
    u16 Year;
    u8 Month;
    u8 Day;
    u8 Reserved50[7];
    char SuffixChar1;
    char SuffixChar2;
    u8 Reserved59;
    u8 SuffixNumber;
    u8 Reserved61[3];
};
#pragma pack(pop)
static_assert(sizeof(BiosInfo) == 64, "the BIOS information record is 64 bytes");

class TKvr : public TIoObject {
public:
    explicit TKvr(int searchMemory);
    ~TKvr() override;

    bool IsNorvikBoard(int searchMemory);
    // Reads the record into the buffer; true when it carries the signature
    // and its bytes sum to 0.
    bool BiosInfoChecksum(u8* buffer);
    bool GetNorvikBiosInfo1(u8* buffer);
    static bool IsChecksumValid(const u8* bytes, u32 length);
    static bool IsRecordValid(const u8* record);
    static UnicodeString TrimTrailingDots(const UnicodeString& text);
    // The version and date texts of a record.
    static UnicodeString VersionText(const BiosInfo& info);
    static UnicodeString DateText(const BiosInfo& info);

    u8 NorvikBoard = 0;
    u8 BiosInfoValid = 0;
    BiosInfo Info{};
    UnicodeString BiosModelName;
    UnicodeString ModelName;
    UnicodeString BiosVersion;
    UnicodeString BiosDate;

private:
    void LoadFromSmbios();
};
