/*
 * Loads the SMBIOS structure table into a private copy and answers lookups from that copy. The
 * constructor first looks for a checksummed entry point in the legacy BIOS area and reads the
 * table it names. If no entry point is found or the read fails, it asks the firmware-table API and
 * builds an entry point from that header. Either way, Walk runs once over the copy, summing
 * memory-array slot counts and filling the per-slot device arrays. Walks and string lookups check
 * bounds through GetStructureSize, so a cut or malformed table ends early.
 */
#include "platform/Smbiosbase.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "common/Checksum.h"
#include "driver/Readwrite.h"
#include "os/Firmware.h"
#include "platform/Cpubase.h"

namespace {

constexpr u32 kBiosAreaStart = 0xE0000;
constexpr u32 kBiosAreaSize = 0x20000;
constexpr u32 kEntryPointSize = 31;
constexpr u8 kTypeMemoryArray = 16;
constexpr u8 kTypeMemoryDevice = 17;
constexpr u8 kTypeEnd = 127;

std::mutex gLock;
std::unique_ptr<TSmbiosBase> gInstance;

u16 Le16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }
// The top byte is shifted as u32, because shifting a promoted int left by 24 could overflow for
// bytes of 0x80 and above.
u32 Le32(const u8* p) { return static_cast<u32>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<u32>(p[3]) << 24; }

UnicodeString TrimTrailingDots(UnicodeString s) {
    while (!s.empty() && s.back() == L'.') s.pop_back();
    return s;
}

}  // namespace

TSmbiosBase* TSmbiosBase::Instance() {
    std::lock_guard<std::mutex> lock(gLock);
    if (!gInstance) gInstance = std::make_unique<TSmbiosBase>();
    return gInstance.get();
}

void TSmbiosBase::Release() {
    std::lock_guard<std::mutex> lock(gLock);
    gInstance.reset();
}

TSmbiosBase::TSmbiosBase() {
    TableValid = FindEntryPoint() ? 1 : 0;
    if (TableValid) {
        Table.assign(TableLength, 0);
        // A table that cannot be read is discarded, never walked.
        if (TableLength == 0 || !ReadWrite->ReadMemory(Table.data(), TableLength, TableAddress)) {
            Table.clear();
            TableValid = 0;
        } else {
            Walk();
        }
    }
    // The firmware API is tried whenever the legacy path left TableValid at 0. That includes a
    // found entry point whose table could not be read.
    if (!TableValid) TableValid = LoadFromFirmwareTable() ? 1 : 0;
}

TSmbiosBase::~TSmbiosBase() = default;

bool TSmbiosBase::IsChecksumValid(const u8* bytes, u32 length) {
    return ByteSum(bytes, length) == 0;
}

bool TSmbiosBase::FindEntryPoint() {
    TableAddress = 0xFFFFFFFF;
    std::memset(EntryPoint, 0, sizeof EntryPoint);
    static const char kAnchor[] = "_SM_";
    u64 start = kBiosAreaStart;
    u32 size = kBiosAreaSize;
    // Each occurrence is examined once; the search goes on after it.
    while (size >= 4) {
        u64 next = 0;
        u32 remaining = 0;
        u64 at = ReadWrite->FindMemory(size, 1, start, 0, reinterpret_cast<const u8*>(kAnchor), 4, false, &next, &remaining);
        if (at == 0xFFFFFFFF) return false;
        EntryPointAddress = static_cast<u32>(at);
        u8 ep[kEntryPointSize] = {};
        // All 31 entry-point bytes must sum to 0.
        if (ReadWrite->ReadMemory(ep, kEntryPointSize, at) && IsChecksumValid(ep, kEntryPointSize)) {
            TableLength = Le16(ep + 0x16);
            TableAddress = Le32(ep + 0x18);
            // Major and minor are packed as major*16+minor, so version 2.7 becomes 0x27.
            Version = ep[6] * 16u + ep[7];
            std::memcpy(EntryPoint, ep, kEntryPointSize);
            return true;
        }
        if (next <= start && remaining >= size) return false;  // no progress
        start = next;
        size = remaining;
    }
    return false;
}

bool TSmbiosBase::LoadFromFirmwareTable() {
    FromFirmwareTable = 1;
    std::memset(EntryPoint, 0, sizeof EntryPoint);
    EntryPointAddress = 0xFFFFFFFF;
    auto call = os::FindGetSystemFirmwareTable();
    bool ok = false;
    if (call) {
        // A first call with no buffer returns the size needed. The second call must return exactly
        // that size, or the data is refused.
        u32 size = call(os::FIRMWARE_PROVIDER_RSMB, 0, nullptr, 0);
        if (size > 8) {
            std::vector<u8> raw(size);
            if (call(os::FIRMWARE_PROVIDER_RSMB, 0, raw.data(), size) == size) {
                // The header is 8 bytes: major at 1, minor at 2 and table length at 4-7. Clamping
                // the length to the bytes received keeps the copy inside raw.
                u32 length = std::min(Le32(&raw[4]), size - 8);
                TableLength = length;
                Version = raw[1] * 16u + raw[2];
                Table.assign(raw.begin() + 8, raw.begin() + 8 + length);
                ok = true;
            }
        }
    }
    if (!ok) {
        FromFirmwareTable = 0;
        Table.clear();
        TableLength = 0;
        return false;
    }
    // A synthetic 2.x entry point for callers that show one.
    std::memcpy(EntryPoint, "RSMB", 4);
    EntryPoint[5] = 0x1F;
    EntryPoint[6] = static_cast<u8>(Version >> 4);
    EntryPoint[7] = static_cast<u8>(Version & 0xF);
    EntryPoint[8] = 0xFF;
    EntryPoint[9] = 0xFF;
    std::memcpy(EntryPoint + 0x10, "_DMI_", 5);
    // Only the low 16 bits of the length fit this field. Address 0xFFFFFFFF stands for no physical
    // table.
    EntryPoint[0x16] = static_cast<u8>(TableLength);
    EntryPoint[0x17] = static_cast<u8>(TableLength >> 8);
    std::memset(EntryPoint + 0x18, 0xFF, 4);
    u32 count = CountStructures(Table.data(), TableLength);
    EntryPoint[0x1C] = static_cast<u8>(count);
    EntryPoint[0x1D] = static_cast<u8>(count >> 8);
    EntryPoint[0x1E] = static_cast<u8>(Version);
    // The intermediate checksum over 0x10-0x1E must be set before the whole-point sum, because
    // that sum includes byte 0x15. Example: a sum of 0x37 stores 0xC9, bringing the total to
    // 0x100, which is 0 in a byte.
    EntryPoint[0x15] = 0;
    u8 sum = 0;
    for (int i = 0x10; i <= 0x1E; ++i) sum = static_cast<u8>(sum + EntryPoint[i]);
    EntryPoint[0x15] = static_cast<u8>(0x100 - sum);
    EntryPoint[4] = 0;
    sum = 0;
    for (int i = 0; i < 0x1F; ++i) sum = static_cast<u8>(sum + EntryPoint[i]);
    EntryPoint[4] = static_cast<u8>(0x100 - sum);
    Walk();
    return true;
}

u32 TSmbiosBase::CountStructures(const u8* data, u32 length) {
    u32 count = 0, pos = 0;
    // A structure is its formatted part (length at byte 1) plus strings ended by a double NUL. A
    // formatted length below 4 stops the count. A structure with no terminator still counts once,
    // and at least 1 is returned.
    while (pos + 4 <= length) {
        u32 formatted = data[pos + 1];
        if (formatted < 4) break;
        u32 i = pos + formatted;
        while (i + 1 < length && !(data[i] == 0 && data[i + 1] == 0)) ++i;
        if (i + 1 >= length) {
            ++count;
            break;
        }
        ++count;
        if (data[pos] == kTypeEnd) break;
        pos = i + 2;
    }
    return std::max<u32>(count, 1);
}

bool TSmbiosBase::InCopy(const u8* p, u32 length) const {
    if (Table.empty() || !p) return false;
    const u8* begin = Table.data();
    const u8* end = begin + Table.size();
    return p >= begin && p <= end && length <= static_cast<size_t>(end - p);
}

u32 TSmbiosBase::GetStructureSize(const u8* s) const {
    // Example: formatted length 0x12 followed by "A\0B\0\0" gives 0x12+5 = 0x17. A structure with
    // no strings gives its formatted length plus 2.
    if (!InCopy(s, 4) || s[1] < 4 || !InCopy(s, s[1])) return 0;
    const u8* end = Table.data() + Table.size();
    const u8* p = s + s[1];
    while (p + 1 < end && !(p[0] == 0 && p[1] == 0)) ++p;
    if (p + 1 >= end) return 0;
    return static_cast<u32>(p + 2 - s);
}

void TSmbiosBase::Walk() {
    const u8* p = Table.data();
    u32 left = static_cast<u32>(Table.size());
    while (left > 0) {
        u32 size = GetStructureSize(p);
        if (size == 0) break;  // formatted length below 4, or cut at the end
        ParseStructure(p);
        if (p[0] == kTypeEnd) break;
        p += size;
        left -= size;
    }
    // Slots are the summed counts of type 16 structures. Populated means type 17 entries whose
    // size is neither 0 nor 0xFFFF.
    SlotsMismatch = SlotCount != PopulatedCount ? 1 : 0;
}

u32 TSmbiosBase::Field(const u8* s, u32 offset, u32 width) const {
    // A field past the formatted length reads as 0, so a short structure never returns bytes from
    // its string set.
    if (offset + width > s[1]) return 0;
    u32 v = 0;
    for (u32 i = 0; i < width; ++i) v |= static_cast<u32>(s[offset + i]) << (8 * i);
    return v;
}

void TSmbiosBase::ParseStructure(const u8* s) {
    if (s[0] == kTypeMemoryArray) {
        SlotCount = static_cast<u16>(SlotCount + Field(s, 0x0D, 2));
        return;
    }
    if (s[0] != kTypeMemoryDevice) return;
    // Every type 17 entry takes the next index, empty ones too, so indexes follow the table's
    // order.
    const u32 index = DeviceIndex++;
    const u32 size = Field(s, 0x0C, 2);
    if (size == 0 || size == 0xFFFF) return;
    PopulatedCount = static_cast<u16>(PopulatedCount + 1);
    // Devices past SmbiosMaxSlots still count as populated but are not stored.
    if (index >= static_cast<u32>(SmbiosMaxSlots)) return;
    u32 gb;
    // A size of 0x7FFF defers to the 32-bit MB field at 0x1C, so 32768 gives (32768+1)/1024 = 32.
    // A set bit 15 gives 0. Otherwise MB/1024 truncates, so 8192 gives 8 and 512 gives 0.
    if (size == 0x7FFF) gb = static_cast<u32>((static_cast<u64>(Field(s, 0x1C, 4)) + 1) / 1024);
    else if (size & 0x8000) gb = 0;
    else gb = size / 1024;
    Installed[index] = 1;
    SizeGb[index] = static_cast<float>(gb);
    Attributes[index] = Field(s, 0x1B, 1);
    MemoryType[index] = Field(s, 0x12, 1);
    Speed[index] = static_cast<u16>(Field(s, 0x15, 2));
    ConfiguredSpeed[index] = static_cast<u16>(Field(s, 0x20, 2));
    Locator[index] = cpuinfo::TrimText(GetString(s, static_cast<u8>(Field(s, 0x10, 1))));
    FormFactor[index] = Field(s, 0x0E, 1);
}

const u8* TSmbiosBase::FindStructure(u8 type, int index) const {
    if (TableValid != 1 || index < 0) return nullptr;
    const u8* p = Table.data();
    u32 left = static_cast<u32>(Table.size());
    int seen = 0;
    while (left > 0) {
        u32 size = GetStructureSize(p);
        if (size == 0) break;
        // seen is compared before its post-increment, so index 0 returns the first match.
        if (p[0] == type && seen++ == index) return p;
        if (p[0] == kTypeEnd) break;
        p += size;
        left -= size;
    }
    return nullptr;
}

UnicodeString TSmbiosBase::GetString(const u8* s, u8 number) const {
    if (number == 0 || GetStructureSize(s) == 0) return UnicodeString();
    const u8* end = Table.data() + Table.size();
    const u8* p = s + s[1];
    // Strings are numbered from 1, and each round skips one NUL-ended string. Example: with
    // "A\0B\0\0", number 2 returns "B" and number 3 returns an empty text.
    for (u8 n = 1; n < number; ++n) {
        if (*p == 0) return UnicodeString();  // the set ended first
        while (p < end && *p) ++p;
        ++p;
        if (p >= end) return UnicodeString();
    }
    const u8* q = p;
    while (q < end && *q) ++q;
    return os::WideFromCodePage1252(std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(q - p)));
}

UnicodeString TSmbiosBase::GetBaseboardProduct() const {
    const u8* board = FindFirstStructure(2);
    if (!board) return UnicodeString();
    // Byte 5 of the type 2 structure holds the product's string number.
    return cpuinfo::TrimText(GetString(board, static_cast<u8>(Field(board, 5, 1))));
}

UnicodeString TSmbiosBase::GetModelName() const { return TrimTrailingDots(GetBaseboardProduct()); }

TSmbiosBase::MemoryDevice TSmbiosBase::GetMemoryDevice(int i) const {
    // An index out of range gives an all-zero device with an empty locator.
    if (i < 0 || i >= SmbiosMaxSlots) return MemoryDevice{0, 0, 0, 0, 0, 0, {}, 0};
    return MemoryDevice{Installed[i], SizeGb[i], Attributes[i], MemoryType[i], Speed[i], ConfiguredSpeed[i],
                        Locator[i], FormFactor[i]};
}
