/*
 * Builds SMBIOS 2.x structures from an SmbiosSpec and wraps them into a structure table and a
 * 31-byte entry point. Each TypeN helper fills a zeroed formatted tail at structure offset minus 4
 * and numbers its strings through StringSet. It then hands both to BuildSmbiosStructure, which
 * adds the 4-byte header and the string set. BuildSmbiosTable joins types 0, 2, 16 and 17, then
 * the raw extras, then the end structure, and gives each kind its own handle range.
 * BuildSmbiosEntryPoint walks the finished table with MeasureSmbiosTable to fill the count and
 * largest-size fields, so the table must be complete before the entry point is built.
 */
#include "sim/tables/Smbios.h"

#include <algorithm>

namespace sim::tables {
namespace {

// Formatted lengths of the structures we build (SMBIOS 2.8 layouts).
constexpr u8 kType0Length = 0x18;
constexpr u8 kType2Length = 0x0F;
constexpr u8 kType16Length = 0x17;
constexpr u8 kType17Length = 0x28;

constexpr u16 kHandleBios = 0x0000;
constexpr u16 kHandleBoard = 0x0002;
constexpr u16 kHandleArrayBase = 0x0010;
constexpr u16 kHandleDeviceBase = 0x0020;
constexpr u16 kHandleExtraBase = 0x0100;
constexpr u16 kHandleEnd = 0xFEFF;
constexpr u16 kNoHandle = 0xFFFE;

// Builds a formatted tail of `length` - 4 bytes.
Bytes Tail(u8 length) { return Bytes(length - 4u, 0); }

// Numbers the strings of one structure; an empty string gets number 0.
struct StringSet {
    std::vector<std::string> list;
    // Numbers are 1-based in insertion order and must match the order BuildSmbiosStructure writes
    // the strings in; leaving empties out keeps the two in step. A duplicate string gets its own
    // number.
    u8 Add(const std::string& s) {
        if (s.empty()) return 0;
        list.push_back(s);
        return static_cast<u8>(list.size());
    }
};

Bytes Type0(const SmbiosSpec& s) {
    Bytes t = Tail(kType0Length);
    StringSet str;
    // Offsets below are structure offsets minus the 4-byte header.
    PutU8(t, 0x04 - 4, str.Add(s.biosVendor));
    PutU8(t, 0x05 - 4, str.Add(s.biosVersion));
    PutU16(t, 0x06 - 4, 0xF000);      // starting segment
    PutU8(t, 0x08 - 4, str.Add(s.biosDate));
    PutU8(t, 0x09 - 4, 0xFF);         // ROM size: 16 MB
    PutU64(t, 0x0A - 4, 0x08);        // characteristics: not supported bit clear, PCI
    PutU8(t, 0x14 - 4, 1);            // system BIOS major release
    PutU8(t, 0x15 - 4, 0);
    PutU8(t, 0x16 - 4, 0xFF);         // no embedded controller firmware
    PutU8(t, 0x17 - 4, 0xFF);
    return BuildSmbiosStructure(SMBIOS_TYPE_BIOS, kHandleBios, t, str.list);
}

Bytes Type2(const SmbiosSpec& s) {
    Bytes t = Tail(kType2Length);
    StringSet str;
    PutU8(t, 0x04 - 4, str.Add(s.boardMaker));
    PutU8(t, 0x05 - 4, str.Add(s.boardProduct));
    PutU8(t, 0x06 - 4, str.Add(s.boardVersion));
    PutU8(t, 0x07 - 4, str.Add(s.boardSerial));
    PutU8(t, 0x08 - 4, 0);  // asset tag: none
    PutU8(t, 0x09 - 4, 0x09);  // hosting board, replaceable
    PutU8(t, 0x0A - 4, 0);
    PutU16(t, 0x0B - 4, kNoHandle);
    PutU8(t, 0x0D - 4, 0x0A);  // motherboard
    PutU8(t, 0x0E - 4, 0);
    return BuildSmbiosStructure(SMBIOS_TYPE_BASEBOARD, kHandleBoard, t, str.list);
}

// Has no strings, so BuildSmbiosStructure ends it with a bare double NUL.
Bytes Type16(const SmbiosMemoryArray& a, u16 handle) {
    Bytes t = Tail(kType16Length);
    PutU8(t, 0x04 - 4, 0x03);   // location: system board
    PutU8(t, 0x05 - 4, 0x03);   // use: system memory
    PutU8(t, 0x06 - 4, 0x03);   // error correction: none
    PutU32(t, 0x07 - 4, a.maxCapacityKb);
    PutU16(t, 0x0B - 4, kNoHandle);
    PutU16(t, 0x0D - 4, a.deviceCount);
    return BuildSmbiosStructure(SMBIOS_TYPE_MEMORY_ARRAY, handle, t, {});
}

// sizeWord and extendedSizeMb are written exactly as given; SizedDevice is what keeps the pair
// consistent.
Bytes Type17(const SmbiosMemoryDevice& d, u16 handle, u16 arrayHandle) {
    Bytes t = Tail(kType17Length);
    StringSet str;
    PutU16(t, 0x04 - 4, arrayHandle);
    PutU16(t, 0x06 - 4, kNoHandle);
    PutU16(t, 0x08 - 4, 64);   // total width
    PutU16(t, 0x0A - 4, 64);   // data width
    PutU16(t, 0x0C - 4, d.sizeWord);
    PutU8(t, 0x0E - 4, d.formFactor);
    PutU8(t, 0x10 - 4, str.Add(d.locator));
    PutU8(t, 0x11 - 4, str.Add(d.bankLocator));
    PutU8(t, 0x12 - 4, d.memoryType);
    PutU16(t, 0x13 - 4, 0x0080);  // synchronous
    PutU16(t, 0x15 - 4, d.speed);
    PutU8(t, 0x1B - 4, d.attributes);
    PutU32(t, 0x1C - 4, d.extendedSizeMb);
    PutU16(t, 0x20 - 4, d.configuredSpeed);
    PutU16(t, 0x22 - 4, 1200);  // voltages in mV
    PutU16(t, 0x24 - 4, 1200);
    PutU16(t, 0x26 - 4, 1200);
    return BuildSmbiosStructure(SMBIOS_TYPE_MEMORY_DEVICE, handle, t, str.list);
}

void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

}  // namespace

// Example: 16384 MB is below 0x7FFF, so the word holds 16384 and Extended Size is 0. 40000 MB sets
// the word to 0x7FFF and Extended Size to 40000. Extended Size is capped at 0x7FFFFFFF.
SmbiosMemoryDevice SizedDevice(SmbiosMemoryDevice d, u64 mb) {
    if (mb == 0) {
        d.sizeWord = SMBIOS_SIZE_NONE;
        d.extendedSizeMb = 0;
    } else if (mb < SMBIOS_SIZE_EXTENDED) {
        d.sizeWord = static_cast<u16>(mb);
        d.extendedSizeMb = 0;
    } else {
        d.sizeWord = SMBIOS_SIZE_EXTENDED;
        d.extendedSizeMb = static_cast<u32>(std::min<u64>(mb, 0x7FFFFFFF));
    }
    return d;
}

Bytes BuildSmbiosStructure(u8 type, u16 handle, const Bytes& formattedTail,
                           const std::vector<std::string>& strings) {
    Bytes s;
    PutU8(s, 0, type);
    // The length byte counts only the header and formatted tail, never the strings, and is clamped
    // to 0xFF.
    PutU8(s, 1, static_cast<u8>(std::min<size_t>(formattedTail.size() + 4, 0xFF)));
    PutU16(s, 2, handle);
    Append(s, formattedTail);
    // Example: strings {"A"} give 'A', 0 and then the closing 0, while no strings give 0, 0.
    // Either way the structure ends in the double NUL that MeasureSmbiosTable searches for.
    bool any = false;
    for (const auto& str : strings) {
        if (str.empty()) continue;  // an empty string cannot be stored; callers avoid them
        s.insert(s.end(), str.begin(), str.end());
        s.push_back(0);
        any = true;
    }
    if (!any) s.push_back(0);
    s.push_back(0);
    return s;
}

Bytes BuildSmbiosTable(const SmbiosSpec& spec) {
    Bytes table;
    if (spec.withBios) Append(table, Type0(spec));
    if (spec.withBaseboard) Append(table, Type2(spec));
    // Array i gets handle 0x10 + i, which type-17 structures point back to through arrayIndex.
    for (size_t i = 0; i < spec.arrays.size(); ++i) {
        Append(table, Type16(spec.arrays[i], static_cast<u16>(kHandleArrayBase + i)));
    }
    for (size_t i = 0; i < spec.devices.size(); ++i) {
        const auto& d = spec.devices[i];
        // A negative or out-of-range arrayIndex leaves the device unlinked with 0xFFFE.
        u16 arrayHandle = d.arrayIndex >= 0 && static_cast<size_t>(d.arrayIndex) < spec.arrays.size()
                              ? static_cast<u16>(kHandleArrayBase + d.arrayIndex)
                              : kNoHandle;
        Append(table, Type17(d, static_cast<u16>(kHandleDeviceBase + i), arrayHandle));
    }
    for (size_t i = 0; i < spec.extra.size(); ++i) {
        Bytes e = spec.extra[i];
        // Extras keep their own type and length bytes but get handle 0x100 + i; anything shorter
        // than a header is appended unchanged.
        if (e.size() >= 4) PutU16(e, 2, static_cast<u16>(kHandleExtraBase + i));
        Append(table, e);
    }
    // Always last. With no other parts enabled, the table is just this 6-byte structure, and it is
    // counted as one.
    Append(table, BuildSmbiosStructure(SMBIOS_TYPE_END, kHandleEnd, {}, {}));
    return table;
}

SmbiosTableStats MeasureSmbiosTable(const Bytes& table) {
    SmbiosTableStats st;
    size_t pos = 0;
    // Needs a full 4-byte header left. A length below 4, or a string set running off the end,
    // stops the walk, so a damaged table reports only the structures counted so far.
    while (pos + 4 <= table.size()) {
        size_t start = pos;
        size_t len = table[pos + 1];
        if (len < 4) break;
        pos += len;
        while (pos + 1 < table.size() && !(table[pos] == 0 && table[pos + 1] == 0)) ++pos;
        pos += 2;
        if (pos > table.size()) break;
        ++st.count;
        st.maxStructureSize = static_cast<u16>(std::max<size_t>(st.maxStructureSize, std::min<size_t>(pos - start, 0xFFFF)));
    }
    return st;
}

Bytes BuildSmbiosEntryPoint(u8 major, u8 minor, u32 tableAddress, const Bytes& table) {
    SmbiosTableStats st = MeasureSmbiosTable(table);
    Bytes ep(SMBIOS_EP_SIZE, 0);
    PutText(ep, 0, "_SM_", 4);
    PutU8(ep, SMBIOS_EP_LENGTH, static_cast<u8>(SMBIOS_EP_SIZE));
    PutU8(ep, SMBIOS_EP_MAJOR, major);
    PutU8(ep, SMBIOS_EP_MINOR, minor);
    PutU16(ep, SMBIOS_EP_MAX_STRUCT, st.maxStructureSize);
    PutU8(ep, SMBIOS_EP_REVISION, 0);
    PutText(ep, SMBIOS_EP_DMI_ANCHOR, "_DMI_", 5);
    PutU16(ep, SMBIOS_EP_TABLE_LENGTH, static_cast<u16>(std::min<size_t>(table.size(), 0xFFFF)));
    PutU32(ep, SMBIOS_EP_TABLE_ADDRESS, tableAddress);
    PutU16(ep, SMBIOS_EP_STRUCT_COUNT, st.count);
    // Packs the low nibbles of major and minor, so version 2.8 becomes 0x28.
    PutU8(ep, SMBIOS_EP_BCD_REVISION, static_cast<u8>(((major & 0xF) << 4) | (minor & 0xF)));
    // The intermediate checksum covers the 15 bytes from the _DMI_ anchor. It must be set first
    // because the whole-entry checksum below includes that byte.
    FixChecksum(ep, SMBIOS_EP_DMI_CHECKSUM, SMBIOS_EP_DMI_ANCHOR, 0x0F);
    FixChecksum(ep, SMBIOS_EP_CHECKSUM, 0, SMBIOS_EP_SIZE);
    return ep;
}

}  // namespace sim::tables
