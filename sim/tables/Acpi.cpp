/*
 * Builds the byte images of the board's ACPI tables. Every table except the RSDP and the FACS goes
 * through BuildAcpiTable, which puts the 36-byte header in front of a finished body and then sets
 * the length and checksum. The FADT builder writes fields at their table offsets shifted by B()
 * into body offsets. The AAFT is a chain of records, each framed by BuildAaftRecord.
 * AddMakerAaftRecords and DefaultAaftModelRefs only fill an AaftSpec, so they must run before
 * BuildAaft.
 */
#include "sim/tables/Acpi.h"

#include <algorithm>

namespace sim::tables {
namespace {

// Generic address structure: space, bit width, bit offset, access size, address.
void PutGas(Bytes& b, size_t off, u8 space, u8 bitWidth, u64 address) {
    // The structure is 12 bytes: space, bit width, a zero bit offset, the access size, then the
    // 64-bit address at off + 4. That is why ECDT places its second one at 12.
    PutU8(b, off, space);
    PutU8(b, off + 1, bitWidth);
    PutU8(b, off + 2, 0);
    // Access size is 1 for any nonzero address and 0 for an empty one, so an unused block keeps
    // only its space and width set.
    PutU8(b, off + 3, address ? 1 : 0);
    PutU64(b, off + 4, address);
}

// Body offset of a field given at its table offset.
constexpr size_t B(size_t tableOffset) { return tableOffset - ACPI_HEADER_SIZE; }

}  // namespace

// The body is appended after the zeroed header, so the length counts both. For example, the 6-byte
// DSDT body gives a length of 42.
Bytes BuildAcpiTable(std::string_view signature, u8 revision, const Bytes& body, const AcpiOem& oem) {
    Bytes t(ACPI_HEADER_SIZE, 0);
    PutText(t, ACPI_HDR_SIGNATURE, signature, 4);
    PutU8(t, ACPI_HDR_REVISION, revision);
    PutText(t, ACPI_HDR_OEM_ID, oem.oemId, 6);
    PutText(t, ACPI_HDR_OEM_TABLE_ID, oem.oemTableId, 8);
    PutU32(t, ACPI_HDR_OEM_REVISION, oem.oemRevision);
    PutText(t, ACPI_HDR_CREATOR_ID, oem.creatorId, 4);
    PutU32(t, ACPI_HDR_CREATOR_REVISION, oem.creatorRevision);
    t.insert(t.end(), body.begin(), body.end());
    PutU32(t, ACPI_HDR_LENGTH, static_cast<u32>(t.size()));
    // The checksum goes last because it covers the length field and every other byte; any write to
    // t after this breaks the sum.
    FixChecksum(t, ACPI_HDR_CHECKSUM, 0, t.size());
    return t;
}

Bytes BuildRsdp(u8 revision, u32 rsdtAddress, u64 xsdtAddress, const AcpiOem& oem) {
    const bool v2 = revision >= 2;
    // Revisions of 2 and above get the 36-byte layout; 0 and 1 get 20 bytes, but the revision byte
    // keeps the value passed in.
    Bytes r(v2 ? RSDP_V2_SIZE : RSDP_V1_SIZE, 0);
    PutText(r, 0, "RSD PTR ", 8);
    PutText(r, RSDP_OEM_ID, oem.oemId, 6);
    PutU8(r, RSDP_REVISION, revision);
    PutU32(r, RSDP_RSDT_ADDRESS, rsdtAddress);
    if (v2) {
        PutU32(r, RSDP_LENGTH, static_cast<u32>(RSDP_V2_SIZE));
        PutU64(r, RSDP_XSDT_ADDRESS, xsdtAddress);
    }
    // The first checksum covers only the first 20 bytes. It must be set before the extended one,
    // whose range of 36 bytes includes the first checksum byte.
    FixChecksum(r, RSDP_CHECKSUM, 0, RSDP_V1_SIZE);
    if (v2) FixChecksum(r, RSDP_EXT_CHECKSUM, 0, RSDP_V2_SIZE);
    return r;
}

Bytes BuildRsdt(const std::vector<u32>& entries, const AcpiOem& oem) {
    Bytes body;
    // The Put helpers grow the empty body, writing 32-bit entries back to back. For example, three
    // entries make a 12-byte body and a 48-byte RSDT.
    for (size_t i = 0; i < entries.size(); ++i) PutU32(body, i * 4, entries[i]);
    return BuildAcpiTable("RSDT", 1, body, oem);
}

Bytes BuildXsdt(const std::vector<u64>& entries, const AcpiOem& oem) {
    Bytes body;
    for (size_t i = 0; i < entries.size(); ++i) PutU64(body, i * 8, entries[i]);
    return BuildAcpiTable("XSDT", 1, body, oem);
}

Bytes BuildFadt(const FadtSpec& s, const AcpiOem& oem) {
    // Only lengths up to 116 select the short layout; any other value, such as 200, gives the
    // 244-byte form. The bodies are 80 or 208 bytes.
    const bool v1 = s.length <= FADT_V1_SIZE;
    Bytes body((v1 ? FADT_V1_SIZE : FADT_V3_SIZE) - ACPI_HEADER_SIZE, 0);
    PutU32(body, B(FADT_FIRMWARE_CTRL), s.firmwareCtrl);
    PutU32(body, B(FADT_DSDT), s.dsdt);
    PutU8(body, B(FADT_PM_PROFILE), 1);  // desktop
    PutU16(body, B(FADT_SCI_INT), s.sciInt);
    PutU32(body, B(FADT_SMI_CMD), s.smiCmd);
    PutU8(body, B(FADT_ACPI_ENABLE), 0xF0);
    PutU8(body, B(FADT_ACPI_DISABLE), 0xF1);
    PutU32(body, B(FADT_PM1A_EVT_BLK), s.pm1aEvtBlk);
    PutU32(body, B(FADT_PM1A_CNT_BLK), s.pm1aCntBlk);
    PutU32(body, B(FADT_PM_TMR_BLK), s.pmTmrBlk);
    PutU32(body, B(FADT_GPE0_BLK), s.gpe0Blk);
    PutU8(body, B(FADT_PM1_EVT_LEN), 4);
    PutU8(body, B(FADT_PM1_CNT_LEN), 2);
    PutU8(body, B(FADT_PM_TMR_LEN), 4);
    PutU8(body, B(FADT_GPE0_BLK_LEN), 0x20);
    PutU8(body, B(FADT_CENTURY), 0x32);
    PutU32(body, B(FADT_FLAGS), s.flags);
    // The 64-bit pointers and the generic address copies exist only in the long layout. The copies
    // reuse the 32-bit port numbers in system I/O space.
    if (!v1) {
        PutU64(body, B(FADT_X_FIRMWARE_CTRL), s.xFirmwareCtrl);
        PutU64(body, B(FADT_X_DSDT), s.xDsdt);
        PutGas(body, B(FADT_X_PM1A_EVT_BLK), GAS_SYSTEM_IO, 32, s.pm1aEvtBlk);
        PutGas(body, B(FADT_X_PM1A_CNT_BLK), GAS_SYSTEM_IO, 16, s.pm1aCntBlk);
        PutGas(body, B(FADT_X_PM_TMR_BLK), GAS_SYSTEM_IO, 32, s.pmTmrBlk);
        PutGas(body, B(FADT_X_GPE0_BLK), GAS_SYSTEM_IO, 0x80, s.gpe0Blk);
    }
    // The header revision follows the layout: 1 for the short form, 4 for the long one.
    return BuildAcpiTable("FACP", v1 ? 1 : 4, body, oem);
}

// The body starts with 8 bytes: the local APIC address and the flags. Entries of type 0, 1 and 2
// follow, with lengths of 8, 12 and 10. With the defaults, 8 + 4*8 + 12 + 10 = 62 body bytes make
// a 98-byte table.
Bytes BuildMadt(const MadtSpec& s, const AcpiOem& oem) {
    Bytes body;
    PutU32(body, 0, s.localApicAddress);
    PutU32(body, 4, 1);  // PCAT_COMPAT
    size_t off = 8;
    for (int i = 0; i < s.processors; ++i) {  // processor local APIC
        PutU8(body, off, 0);
        PutU8(body, off + 1, 8);
        PutU8(body, off + 2, static_cast<u8>(i));
        // Processor i gets APIC ID i*2, so four processors have IDs 0, 2, 4 and 6. Both IDs are
        // cut to 8 bits.
        PutU8(body, off + 3, static_cast<u8>(i * 2));
        PutU32(body, off + 4, 1);  // enabled
        off += 8;
    }
    for (const auto& io : s.ioApics) {  // I/O APIC
        PutU8(body, off, 1);
        PutU8(body, off + 1, 12);
        PutU8(body, off + 2, io.id);
        PutU8(body, off + 3, 0);
        PutU32(body, off + 4, io.address);
        PutU32(body, off + 8, io.gsiBase);
        off += 12;
    }
    // Interrupt source override: IRQ 0 to GSI 2.
    PutU8(body, off, 2);
    PutU8(body, off + 1, 10);
    PutU8(body, off + 2, 0);
    PutU8(body, off + 3, 0);
    PutU32(body, off + 4, 2);
    // The override is the last entry, so off is not advanced after it.
    PutU16(body, off + 8, 0);
    return BuildAcpiTable("APIC", 3, body, oem);
}

// The layout is two 12-byte generic addresses at 0 and 12, the UID at 24 and the GPE bit at 28.
// The namespace ID follows from 29 with a NUL. The default 18-character ID gives 48 body bytes and
// an 84-byte table.
Bytes BuildEcdt(const EcdtSpec& s, const AcpiOem& oem) {
    Bytes body;
    PutGas(body, 0, s.controlSpace, 8, s.controlAddress);
    PutGas(body, 12, s.dataSpace, 8, s.dataAddress);
    PutU32(body, 24, s.uid);
    PutU8(body, 28, s.gpeBit);
    body.insert(body.end(), s.ecId.begin(), s.ecId.end());
    body.push_back(0);
    return BuildAcpiTable("ECDT", 1, body, oem);
}

Bytes BuildMcfg(const std::vector<McfgAllocation>& allocations, const AcpiOem& oem) {
    // The 8 reserved zero bytes come first; each allocation then appends a 16-byte entry at the
    // current end. An empty list still yields a 44-byte table.
    Bytes body(8, 0);
    for (const auto& a : allocations) {
        size_t off = body.size();
        PutU64(body, off, a.base);
        PutU16(body, off + 8, a.segment);
        PutU8(body, off + 10, a.startBus);
        PutU8(body, off + 11, a.endBus);
        PutU32(body, off + 12, 0);
    }
    return BuildAcpiTable("MCFG", 1, body, oem);
}

// The FACS has no standard header and no checksum. It carries its own signature, a length of 64
// and a version at 32; the other bytes stay zero.
Bytes BuildFacs() {
    Bytes f(64, 0);
    PutText(f, 0, "FACS", 4);
    PutU32(f, 4, 64);
    PutU32(f, 8, 0x4E564B00);  // hardware signature
    PutU8(f, 32, 2);           // version
    return f;
}

Bytes BuildDsdt(const AcpiOem& oem) {
    // Name (NVKB, One)
    Bytes aml = {0x08, 'N', 'V', 'K', 'B', 0x01};
    return BuildAcpiTable("DSDT", 2, aml, oem);
}

// FuncIds up to 11 get a one-byte length that counts the two header bytes plus the data, capped at
// 255; for example, 10 data bytes give 12. Other FuncIds get a four-byte length that counts 5
// header bytes, so 40 data bytes give 45.
Bytes BuildAaftRecord(u8 funcId, const Bytes& data) {
    Bytes r;
    PutU8(r, 0, funcId);
    if (funcId <= 11) {
        PutU8(r, 1, static_cast<u8>(std::min<size_t>(data.size() + 2, 0xFF)));
    } else {
        PutU32(r, 1, static_cast<u32>(data.size() + 5));
    }
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

Bytes BuildAaft(const AaftSpec& s, const AcpiOem& oem) {
    Bytes body;
    if (s.dualBios) {
        // 40 data bytes plus the 5-byte header make the 45-byte dual BIOS record.
        Bytes data(AAFT_DUAL_BIOS_RECORD_SIZE - 5, 0);
        PutText(data, 0, "DUAL", 4);
        PutU8(data, 4, 1);
        Bytes rec = BuildAaftRecord(AAFT_FUNC_DUAL_BIOS, data);
        body.insert(body.end(), rec.begin(), rec.end());
    }
    if (!s.modelRefs.empty()) {
        Bytes data;
        for (const auto& m : s.modelRefs) {
            // Model entries vary in length: a 16-byte NUL-padded name, a 32-bit data length, then
            // the data. For example, a 12-byte pin entry takes 32 bytes.
            size_t off = data.size();
            PutText(data, off, m.name, 16, '\0');
            PutU32(data, off + 16, static_cast<u32>(m.data.size()));
            data.insert(data.end(), m.data.begin(), m.data.end());
        }
        Bytes rec = BuildAaftRecord(AAFT_FUNC_MODEL_REF, data);
        body.insert(body.end(), rec.begin(), rec.end());
    }
    auto append = [&body](u8 funcId, const Bytes& data) {
        Bytes rec = BuildAaftRecord(funcId, data);
        body.insert(body.end(), rec.begin(), rec.end());
    };
    if (!s.userProfiles.empty()) {
        Bytes data;
        for (size_t i = 0; i < s.userProfiles.size(); ++i) {
            // Each profile is 60 bytes: the name padded to 32 bytes, zeros, and a 1-based index in
            // the last byte. Writing that byte grows data to the full entry.
            const size_t off = i * AAFT_USER_PROFILE_SIZE;
            PutText(data, off, s.userProfiles[i], 32, '\0');
            PutU8(data, off + AAFT_USER_PROFILE_SIZE - 1, static_cast<u8>(i + 1));
        }
        append(AAFT_FUNC_USER_PROFILE, data);
    }
    if (!s.moduleVersions.empty()) {
        Bytes data;
        for (size_t i = 0; i < s.moduleVersions.size(); ++i) {
            // Each entry is 12 bytes: an 8-byte name and a 32-bit version. Three modules make 36
            // data bytes and a 41-byte record.
            PutText(data, i * AAFT_MODULE_VERSION_SIZE, s.moduleVersions[i].name, 8, '\0');
            PutU32(data, i * AAFT_MODULE_VERSION_SIZE + 8, s.moduleVersions[i].version);
        }
        append(AAFT_FUNC_MODULE_VERSION, data);
    }
    if (!s.ezoc.empty()) {
        Bytes data;
        for (const AaftEzocItem& item : s.ezoc) {
            // The first 65 bytes stay zero. Offset, length, item text, option count and entry
            // length follow at 65, 67, 68, 132 and 133, and the options are appended after the 137
            // bytes.
            Bytes entry(AAFT_EZOC_HEADER_SIZE, 0);
            PutU16(entry, 65, item.setupOffset);
            PutU8(entry, 67, item.dataLength);
            PutText(entry, 68, item.item, 64, '\0');
            PutU8(entry, 132, static_cast<u8>(item.options.size()));
            for (size_t i = 0; i < item.options.size(); ++i) {
                entry.push_back(static_cast<u8>(i));  // the option's value
                entry.insert(entry.end(), item.options[i].begin(), item.options[i].end());
                entry.push_back(0);
            }
            // Written after the options, so the length includes them. For example, "CPU Ratio"
            // with "Auto" and "Manual" gives 137 + 6 + 8 = 151.
            PutU32(entry, 133, static_cast<u32>(entry.size()));
            data.insert(data.end(), entry.begin(), entry.end());
        }
        append(AAFT_FUNC_EZOC, data);
    }
    // Extra records are copied as they are, after the built ones, so they must carry their own
    // FuncId and length.
    for (const auto& rec : s.extraRecords) body.insert(body.end(), rec.begin(), rec.end());
    return BuildAcpiTable("AAFT", 1, body, oem);
}

void AddMakerAaftRecords(AaftSpec& spec) {
    // This replaces the profiles, versions and EZOC list; dualBios, modelRefs and extraRecords are
    // left untouched.
    spec.userProfiles = {"Quiet", "Performance"};
    spec.moduleVersions = {{"BIOS", 0x00020A00}, {"EC", 0x00010203}, {"NV51", 0x00000104}};
    spec.ezoc = {{0x0120, 1, "CPU Ratio", {"Auto", "Manual"}}, {0x0124, 1, "Memory Profile", {"Off", "Profile 1", "Profile 2"}}};
}

std::vector<AaftModelRef> DefaultAaftModelRefs(u8 defaultMode, const Bytes& defaultProperty,
                                               u32 rstPad, u32 clkPad, u32 datPad) {
    AaftModelRef lighting{"KVR_VEXA_DEFAULT", {}};
    lighting.data.push_back(defaultMode);
    lighting.data.insert(lighting.data.end(), defaultProperty.begin(), defaultProperty.end());
    AaftModelRef pins{"KVR_ICP_PINS", {}};
    // The pin data is 12 bytes: RST, CLK and DAT pads as 32-bit values at 0, 4 and 8.
    PutU32(pins.data, 0, rstPad);
    PutU32(pins.data, 4, clkPad);
    PutU32(pins.data, 8, datPad);
    return {lighting, pins};
}

}  // namespace sim::tables
