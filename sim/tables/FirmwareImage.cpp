/*
 * Assembles a simulated board's firmware view: MTRR MSRs and CPUID leaves, an optional BIOS
 * information record, SMBIOS, ACPI tables laid into memory, the provider's table list and a
 * registry copy of the root table. The placement decides where the tables lie, where the RSDP and
 * its decoy go, and whether root tables are published. The MTRR ranges come first because two
 * placements derive the tables' top from them. Tables are built in dependency order: FACS and DSDT
 * before the FADT, the listed tables before the RSDT and XSDT, and those before the RSDP. Placer
 * hands out rising addresses and records each one.
 */
#include "sim/tables/FirmwareImage.h"

#include <algorithm>
#include <cstdio>

namespace sim::tables {
namespace {

constexpr u64 k4G = 0x100000000ull;
constexpr u64 kAcpiRegionSize = 0x80000;      // tables lie in the 512 KB below their top
constexpr u64 kSmbiosBelowTop = 0x800000;     // SMBIOS table 8 MB below the reported top
constexpr u64 kRegistryGap = 0x2000000;       // registry placement: 32 MB below both tops

// a must be a power of two; for example, AlignUp(0x7FF80024, 16) gives 0x7FF80030.
u64 AlignUp(u64 v, u64 a) { return (v + a - 1) & ~(a - 1); }

// Write-back ranges covering [0, end) with aligned powers of two.
std::vector<MtrrVariableRange> CoverWithWriteBack(u64 end) {
    std::vector<MtrrVariableRange> r;
    u64 base = 0;
    // Each step takes the largest power of two, at least 1 MB, that is aligned at base and still
    // fits. For end 0xC0000000 this gives 2 GB at 0, then 1 GB at 2 GB. At most 8 ranges are made.
    while (base < end && r.size() < 8) {
        u64 size = u64{1} << 40;
        while (size > 0x100000 && ((base & (size - 1)) != 0 || base + size > end)) size >>= 1;
        // A remainder smaller than 1 MB is left uncovered.
        if (base + size > end) break;
        r.push_back({base, size, MTRR_TYPE_WB});
        base += size;
    }
    return r;
}

// Cacheable memory up to the reported top; for the MTRR placement only up to
// half of it, so that only the MTRR window holds the tables.
std::vector<MtrrVariableRange> DefaultRanges(AcpiPlacement p, u32 top) {
    u64 end = top;
    // For example, a top of 0x7FF00000 halves to 0x3FF80000 and rounds down to 0x3FF00000.
    if (p == AcpiPlacement::MtrrTop) end = (end / 2) & ~u64{0xFFFFF};
    return CoverWithWriteBack(end);
}

// Lays tables one after the other, 16-byte aligned, from a base upwards.
struct Placer {
    FirmwareImage& image;
    u64 next;
    // Records each table both as a memory block and by name with its address. next moves to the
    // end, so the following table lands above it.
    u64 Put(const Bytes& bytes, const std::string& what, u64 align = 16) {
        u64 at = AlignUp(next, align);
        image.memory.push_back({at, bytes, what});
        image.tableAddresses.emplace_back(what, at);
        next = at + bytes.size();
        return at;
    }
};

Bytes CorruptCopy(Bytes b) {
    // Bumping the checksum byte makes the copy's first 20 bytes miss their sum while the rest
    // matches the real RSDP.
    b[RSDP_CHECKSUM] = static_cast<u8>(b[RSDP_CHECKSUM] + 1);
    return b;
}

std::string Hex8(u32 v) {
    char buf[16];
    // Always 8 uppercase hex digits; for example, 1 becomes "00000001".
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

}  // namespace

std::string_view PlacementName(AcpiPlacement p) {
    switch (p) {
        case AcpiPlacement::Ebda: return "ebda";
        case AcpiPlacement::BiosArea: return "bios-area";
        case AcpiPlacement::FirmwareApi: return "firmware-api";
        case AcpiPlacement::TopOfMemory: return "top-of-memory";
        case AcpiPlacement::MtrrTop: return "mtrr-top";
        case AcpiPlacement::Registry: return "registry";
    }
    // Reached only for a value outside the enum.
    return "";
}

// The match is exact and case-sensitive. On failure out is left unchanged.
bool ParsePlacement(std::string_view text, AcpiPlacement& out) {
    for (auto p : {AcpiPlacement::Ebda, AcpiPlacement::BiosArea, AcpiPlacement::FirmwareApi,
                   AcpiPlacement::TopOfMemory, AcpiPlacement::MtrrTop, AcpiPlacement::Registry}) {
        if (PlacementName(p) == text) {
            out = p;
            return true;
        }
    }
    return false;
}

u64 MtrrTopBelow4G(const std::vector<MtrrVariableRange>& ranges) {
    u64 top = 0, highestUc = 0;
    for (const auto& r : ranges) {
        // Zero-sized ranges are skipped, so an empty entry cannot wrap end below base.
        if (r.size == 0) continue;
        u64 start = r.base, end = r.base + r.size - 1;
        if (r.type != MTRR_TYPE_UC) {
            // A cacheable range that crosses 4 GB sets the top to 4 GB - 1.
            if (end < k4G) top = std::max(top, end);
            else if (start < k4G) top = k4G - 1;
        } else if (start < k4G - 1) {
            // Only uncacheable ranges starting below 4 GB count; a start of 0 counts the same as
            // none.
            highestUc = std::max(highestUc, start);
        }
    }
    // For example, write-back 0..0x7FFFFFFF with an uncacheable range at 0x70000000 gives a top of
    // 0x6FFFFFFF.
    if (highestUc != 0 && highestUc < top) top = highestUc - 1;
    return top;
}

FirmwareImage BuildFirmwareImage(const BoardFirmwareSpec& spec) {
    FirmwareImage img;
    img.topOfMemory = spec.topOfMemory;
    img.providerPresent = spec.firmwareProvider;

    // Processors.
    MtrrSpec mtrr = spec.mtrr;
    // Default ranges are used only when the spec gives none, so an explicit range list controls
    // the MTRR top.
    if (mtrr.ranges.empty()) mtrr.ranges = DefaultRanges(spec.placement, spec.topOfMemory);
    img.mtrrTopBelow4G = MtrrTopBelow4G(mtrr.ranges);
    img.mtrrMsrs = BuildMtrrMsrs(mtrr, spec.cpu.physAddressBits);
    img.cpuid = BuildCpuidLeaves(spec.cpu);

    // BIOS information record.
    if (spec.biosInfo) {
        img.biosInfoRecord = BuildBiosInfoRecord(*spec.biosInfo);
        // The record goes into memory only when it lives in ROM; otherwise it is only kept in
        // biosInfoRecord.
        if (spec.biosInfoInRom) {
            img.biosInfoAddress = kBiosInfoRomAddress;
            img.memory.push_back({kBiosInfoRomAddress, img.biosInfoRecord, "BIOS information record"});
        }
    }

    // SMBIOS.
    Bytes smbiosTable = BuildSmbiosTable(spec.smbios);
    // For example, a top of 0x80000000 puts the table at 0x7F800000; a top of 8 MB or less falls
    // back to 1 MB.
    img.smbiosTableAddress = spec.topOfMemory > kSmbiosBelowTop ? spec.topOfMemory - kSmbiosBelowTop : 0x100000;
    Bytes smbiosEp = BuildSmbiosEntryPoint(spec.smbios.major, spec.smbios.minor,
                                           static_cast<u32>(img.smbiosTableAddress), smbiosTable);
    img.memory.push_back({img.smbiosTableAddress, smbiosTable, "SMBIOS table"});
    if (spec.smbiosEntryInMemory) {
        img.smbiosEntryAddress = kSmbiosEntryAddress;
        img.memory.push_back({kSmbiosEntryAddress, smbiosEp, "SMBIOS entry point"});
    }
    // The provider gets the entry point even when it is not placed in memory.
    img.providerSmbiosEntryPoint = smbiosEp;
    img.providerSmbiosTable = smbiosTable;

    // ACPI: where the tables lie.
    u64 tablesTop = spec.topOfMemory;
    if (spec.placement == AcpiPlacement::MtrrTop) tablesTop = img.mtrrTopBelow4G + 1;
    if (spec.placement == AcpiPlacement::Registry) {
        u64 lower = std::min<u64>(spec.topOfMemory, img.mtrrTopBelow4G + 1);
        // For example, with both tops at 0x80000000 the tables end at 0x7E000000. A lower top of
        // 32.5 MB or less uses 0x2000000.
        tablesTop = lower > kRegistryGap + kAcpiRegionSize ? lower - kRegistryGap : 0x2000000;
    }
    // Any top below 1 MB moves the tables to end at 16 MB, which keeps the start at least 512 KB
    // up.
    if (tablesTop < kAcpiRegionSize * 2) tablesTop = 0x1000000;
    // Tables fill upward from 512 KB below their top; with a top of 0x80000000 they start at
    // 0x7FF80000.
    Placer place{img, tablesTop - kAcpiRegionSize};

    const AcpiOem& oem = spec.oem;
    const bool v2 = spec.rsdpRevision >= 2;
    std::vector<std::pair<std::string, Bytes>> published;

    // FACS and DSDT are placed first because the FADT stores their addresses.
    u64 facs = place.Put(BuildFacs(), "FACS", 64);
    Bytes dsdtBytes = BuildDsdt(oem);
    u64 dsdt = place.Put(dsdtBytes, "DSDT");
    FadtSpec fadt = spec.fadt;
    // The 32-bit pointers take the low half of the address; the 64-bit ones are set only in the
    // long layout.
    fadt.firmwareCtrl = static_cast<u32>(facs);
    fadt.dsdt = static_cast<u32>(dsdt);
    if (fadt.length > FADT_V1_SIZE) {
        fadt.xFirmwareCtrl = facs;
        fadt.xDsdt = dsdt;
    }
    Bytes facpBytes = BuildFadt(fadt, oem);
    std::vector<u64> listed;
    listed.push_back(place.Put(facpBytes, "FACP"));
    Bytes apic = BuildMadt(spec.madt, oem);
    listed.push_back(place.Put(apic, "APIC"));
    Bytes mcfg;
    if (!spec.mcfg.empty()) {
        mcfg = BuildMcfg(spec.mcfg, oem);
        listed.push_back(place.Put(mcfg, "MCFG"));
    }
    Bytes ecdt;
    if (spec.ecdt) {
        ecdt = BuildEcdt(*spec.ecdt, oem);
        listed.push_back(place.Put(ecdt, "ECDT"));
    }
    Bytes aaft;
    if (spec.aaft) {
        aaft = BuildAaft(*spec.aaft, oem);
        listed.push_back(place.Put(aaft, "AAFT"));
    }
    // Each address is cut to 32 bits for the RSDT.
    std::vector<u32> listed32(listed.begin(), listed.end());
    Bytes xsdtBytes, rsdtBytes = BuildRsdt(listed32, oem);
    u64 xsdt = 0;
    if (v2) {
        xsdtBytes = BuildXsdt(listed, oem);
        xsdt = place.Put(xsdtBytes, "XSDT");
    }
    u64 rsdt = place.Put(rsdtBytes, "RSDT");

    // The RSDP uses only revision 2 or 0, so an input of 1 yields a 20-byte revision 0 pointer.
    Bytes rsdp = BuildRsdp(v2 ? 2 : 0, static_cast<u32>(rsdt), xsdt, oem);
    Bytes decoy = CorruptCopy(rsdp);
    // The segment is in paragraphs; for example, 0x9FC0 gives 0x9FC00.
    const u64 ebda = u64{spec.ebdaSegment} * 16;
    switch (spec.placement) {
        case AcpiPlacement::Ebda:
            // The decoy sits below the real copy, so a forward search meets the bad sum first.
            if (spec.decoyRsdp) img.memory.push_back({ebda + 0x40, decoy, "RSDP (bad sum)"});
            img.rsdpAddress = ebda + 0x80;
            break;
        case AcpiPlacement::BiosArea:
            if (spec.decoyRsdp) img.memory.push_back({kBiosAreaRsdpAddress - 0x100, decoy, "RSDP (bad sum)"});
            img.rsdpAddress = kBiosAreaRsdpAddress;
            break;
        case AcpiPlacement::TopOfMemory:
        case AcpiPlacement::MtrrTop: {
            // Backward searches meet the highest copy first.
            u64 at = AlignUp(place.next, 16);
            // Here the decoy sits 0x40 above the real RSDP, beyond the placed tables, and is not
            // recorded by Placer.
            if (spec.decoyRsdp) img.memory.push_back({at + 0x40, decoy, "RSDP (bad sum)"});
            img.rsdpAddress = at;
            break;
        }
        case AcpiPlacement::FirmwareApi:
        case AcpiPlacement::Registry:
            break;
    }
    // An RSDP is written to memory only when a case set a nonzero address.
    if (img.rsdpAddress) {
        img.memory.push_back({img.rsdpAddress, rsdp, "RSDP"});
        img.tableAddresses.emplace_back("RSDP", img.rsdpAddress);
    }
    // The segment is stored low byte first; this is written for every placement.
    img.memory.push_back({kEbdaPointer, {static_cast<u8>(spec.ebdaSegment), static_cast<u8>(spec.ebdaSegment >> 8)},
                          "EBDA segment"});

    // The provider publishes every table; the root tables only where the
    // placement wants the firmware-table call to find them (as on Linux,
    // which publishes no RSDT or XSDT).
    const bool publishRoots = spec.placement == AcpiPlacement::Ebda || spec.placement == AcpiPlacement::BiosArea ||
                              spec.placement == AcpiPlacement::FirmwareApi;
    if (spec.firmwareProvider) {
        if (publishRoots) {
            if (v2) published.emplace_back("XSDT", xsdtBytes);
            published.emplace_back("RSDT", rsdtBytes);
        }
        published.emplace_back("FACP", facpBytes);
        published.emplace_back("APIC", apic);
        if (!mcfg.empty()) published.emplace_back("MCFG", mcfg);
        if (!ecdt.empty()) published.emplace_back("ECDT", ecdt);
        if (!aaft.empty()) published.emplace_back("AAFT", aaft);
        // The FACS is rebuilt here; BuildFacs takes no input, so it matches the placed copy.
        published.emplace_back("FACS", BuildFacs());
        published.emplace_back("DSDT", dsdtBytes);
        img.providerAcpiTables = std::move(published);
    }

    // Registry copy of the root table, as the system keeps it.
    RegistryAcpiCopy reg;
    // With the default OEM fields the key is Hardware\ACPI\RSDT\NORVIK\NVKBOARD\00000001.
    reg.keyPath = "Hardware\\ACPI\\RSDT\\" + Trimmed(oem.oemId) + "\\" + Trimmed(oem.oemTableId) + "\\" +
                  Hex8(oem.oemRevision);
    reg.valueName = "00000000";
    // For revision 2 the value holds the XSDT, even though the key says RSDT.
    reg.data = v2 ? xsdtBytes : rsdtBytes;
    img.registry = std::move(reg);
    return img;
}

}  // namespace sim::tables
