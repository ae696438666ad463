/*
 * Decides whether the board is the maker's and loads its identity texts. The board counts as the
 * maker's when the driver returns a valid record, when a scanned PCI function carries the maker's
 * subsystem vendor ID, or, with searchMemory nonzero, when a valid record turns up in the 16 MB
 * window below 4 GB. A valid driver record fills the model, version and date texts. Otherwise Info
 * is zeroed and SMBIOS supplies them. A record is valid when its eight signature bytes match and
 * all 64 bytes sum to 0.
 */
#include "platform/Kvr.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/Checksum.h"
#include "common/Debugconsole.h"
#include "driver/Readwrite.h"
#include "os/Firmware.h"
#include "platform/Cpubase.h"
#include "platform/Smbiosbase.h"

namespace {

constexpr u64 kRomWindowStart = 0xFF000000;
constexpr u32 kRomWindowSize = 0xFFFFFF;
constexpr u32 kMaxRomCandidates = 64;  // occurrences of the signature examined

// A firmware character; NUL adds nothing.
std::string Char(char c) { return c ? std::string(1, c) : std::string(); }

// Pads to two digits: 5 becomes "05" and 12 stays "12".
std::string TwoDigits(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02u", v);
    return b;
}

}  // namespace

TKvr::TKvr(int searchMemory) {
    NorvikBoard = IsNorvikBoard(searchMemory) ? 1 : 0;
    if (!NorvikBoard) return;
    // Info itself is the buffer, so when the check passes it already holds the record.
    BiosInfoValid = BiosInfoChecksum(reinterpret_cast<u8*>(&Info)) ? 1 : 0;
    if (!BiosInfoValid) {
        std::memset(&Info, 0, sizeof Info);
        LoadFromSmbios();
        return;
    }
    // strnlen keeps the text within its 32 bytes even when the record holds no NUL.
    BiosModelName = os::WideFromCodePage1252(std::string(Info.ModelText, strnlen(Info.ModelText, sizeof Info.ModelText)));
    ModelName = TrimTrailingDots(BiosModelName);
    if (Info.StructVersion == 3) DebugConsole->WriteTimed("TKvr BiosInfo.StructVersion == 3", 14, false);
    BiosVersion = VersionText(Info);
    BiosDate = DateText(Info);
}

TKvr::~TKvr() = default;

bool TKvr::IsChecksumValid(const u8* bytes, u32 length) {
    return ByteSum(bytes, length) == 0;
}

bool TKvr::IsRecordValid(const u8* record) {
    return std::memcmp(record, kNorvikBiosSignature, 8) == 0 && IsChecksumValid(record, sizeof(BiosInfo));
}

bool TKvr::BiosInfoChecksum(u8* buffer) {
    std::memset(buffer, 0, sizeof(BiosInfo));
    if (!ReadWrite->GetBiosInfo(buffer, sizeof(BiosInfo))) return false;
    if (IsRecordValid(buffer)) return true;
    // A wrong sum, or no signature (an all-zero answer sums to 0 too).
    DebugConsole->WriteTimed("TKvr::BiosInfoChecksum Error!", 14, false);
    return false;
}

bool TKvr::GetNorvikBiosInfo1(u8* buffer) {
    DebugConsole->WriteTimed("TKvr::GetNorvikBiosInfo1 4G!", 14, false);
    u64 start = kRomWindowStart;
    u32 size = kRomWindowSize;
    // Each round searches from start for the next signature. A hit that fails validation moves
    // start to the driver's next position, and at most 64 hits are tried.
    for (u32 n = 0; n < kMaxRomCandidates && size >= 8; ++n) {
        u64 next = 0;
        u32 remaining = 0;
        u64 at = ReadWrite->FindMemory(size, 1, start, 0, reinterpret_cast<const u8*>(kNorvikBiosSignature), 8, false, &next, &remaining);
        if (at == 0xFFFFFFFF) return false;
        if (ReadWrite->ReadMemory(buffer, sizeof(BiosInfo), at) && IsRecordValid(buffer)) return true;
        // Neither the start nor the remaining size moved forward, so another search would find the
        // same hit again.
        if (next <= start && remaining >= size) break;
        start = next;
        size = remaining;
    }
    std::memset(buffer, 0, sizeof(BiosInfo));
    return false;
}

bool TKvr::IsNorvikBoard(int searchMemory) {
    u8 record[sizeof(BiosInfo)];
    if (BiosInfoChecksum(record)) return true;
    for (u32 bus = 0; bus < 255; ++bus) {
        for (u8 dev = 0; dev < 32; ++dev) {
            if (ReadWrite->ReadPciDword(static_cast<u8>(bus), dev, 0, 0x00) == 0xFFFFFFFF) continue;
            // Bit 7 of the header type marks a multi-function device, so functions 0 to 7 are
            // read; otherwise only function 0 is read.
            u8 last = (ReadWrite->ReadPciByte(static_cast<u8>(bus), dev, 0, 0x0E) & 0x80) ? 7 : 0;
            for (u8 fn = 0; fn <= last; ++fn) {
                u16 subsystemVendor = ReadWrite->ReadPciWord(static_cast<u8>(bus), dev, fn, 0x2C);
                if (subsystemVendor == kNorvikSubsystemVendorId) return true;
                // A function that reports 0 for both the subsystem vendor and the vendor ID ends
                // the whole PCI scan, not just this device.
                if (subsystemVendor == 0 && ReadWrite->ReadPciWord(static_cast<u8>(bus), dev, fn, 0x00) == 0)
                    goto scanned;  // the scan stops at once
            }
        }
    }
scanned:
    return searchMemory && GetNorvikBiosInfo1(record);
}

UnicodeString TKvr::TrimTrailingDots(const UnicodeString& text) {
    UnicodeString s = text;
    while (!s.empty() && s.back() == L'.') s.pop_back();
    return s;
}

UnicodeString TKvr::VersionText(const BiosInfo& r) {
    std::string t;
    const std::string number = std::to_string(r.VersionMajor) + "." + TwoDigits(r.VersionMinor);
    // Example: major 1 and minor 5 give "1.05". With struct version 3, suffix characters 'A' and
    // 'B' and number 7 give "1.05.AB07". With any other version, prefix 'V' and suffix 'a' give
    // "V1.05a".
    if (r.StructVersion == 3) {
        if (r.SuffixNumber != 0 && (r.SuffixChar1 || r.SuffixChar2))
            t = number + "." + Char(r.SuffixChar1) + Char(r.SuffixChar2) + TwoDigits(r.SuffixNumber);
        else
            t = number;
    } else {
        t = Char(r.VersionPrefix) + number;
        if (r.VersionSuffix != '0' && r.VersionSuffix != 0) t += Char(r.VersionSuffix);
    }
    return os::WideFromCodePage1252(t);
}

UnicodeString TKvr::DateText(const BiosInfo& r) {
    char b[32];
    std::snprintf(b, sizeof b, "%u/%02u/%02u", static_cast<unsigned>(r.Year), static_cast<unsigned>(r.Month),
                  static_cast<unsigned>(r.Day));
    return os::WideFromCodePage1252(b);
}

void TKvr::LoadFromSmbios() {
    TSmbiosBase* smbios = TSmbiosBase::Instance();
    BiosModelName = smbios->GetBaseboardProduct();
    ModelName = TrimTrailingDots(BiosModelName);
    if (const u8* bios = smbios->FindFirstStructure(0)) {
        // Offsets 5 and 8 are read only when the formatted length covers them; otherwise string
        // number 0 yields an empty text.
        BiosVersion = cpuinfo::TrimText(smbios->GetString(bios, bios[1] > 5 ? bios[5] : 0));
        BiosDate = cpuinfo::TrimText(smbios->GetString(bios, bios[1] > 8 ? bios[8] : 0));
    }
}
