// The board firmware as a device model: builds the firmware image from the
// board and its [firmware] section and installs it into the machine.
#include "sim/tables/FirmwareModel.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "os/Error.h"
#include "os/Firmware.h"
#include "os/Registry.h"
#include "os/Sysroot.h"
#include "sim/Internal.h"
#include "sim/LedRegisters.h"
#include "sim/Profile.h"
#include "sim/State.h"
#include "sim/tables/SmbiosDump.h"

namespace sim {
namespace {

// The device kind under which Create allocates the state block and under which Describe later
// reads it back, so both sides must use this one value.
constexpr u16 kFirmwareKind = static_cast<u16>(DeviceKind::Firmware);

// What `boardsim show` tells about the firmware.
struct FirmwareState {
    // The AcpiPlacement value cast to a byte; Describe casts it back to get the placement name.
    u8 placement;
    u8 revision;
    u8 provider;
    // Five pad bytes bring the three one-byte fields up to eight, so that rsdp and the other u64
    // fields start on an 8-byte offset.
    u8 pad[5];
    u64 rsdp;
    u64 smbiosEntry;
    u64 smbiosTable;
    // The size of the provider's SMBIOS table copy, not the length named by the entry point in
    // memory.
    u64 smbiosLength;
    u64 mtrrTop;
    // The count of entries in the image's tableAddresses list.
    u32 tableCount;
    u32 pad2;
};

// Accepts decimal, or hexadecimal after a "0x"/"0X" prefix, with digits in either case. It fails
// on empty text, any stray character or overflow, and leaves out untouched on failure. "0x1F"
// gives 31. "0x" alone is read as decimal and fails at the 'x'.
bool ParseNumber(const std::string& t, u64& out) {
    if (t.empty()) return false;
    size_t i = 0;
    int base = 10;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) base = 16, i = 2;
    u64 v = 0;
    for (; i < t.size(); ++i) {
        int d;
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(t[i])));
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else return false;
        // Rejects the digit when v * base + d would pass 2^64 - 1. In decimal, with v =
        // 1844674407370955161, d = 5 still fits (the bound is ...161), but d = 6 does not (the
        // bound is ...160), so the result cannot wrap around.
        if (v > (~u64{0} - static_cast<u64>(d)) / static_cast<u64>(base)) return false;
        v = v * static_cast<u64>(base) + static_cast<u64>(d);
    }
    out = v;
    return true;
}

// Thrown by the section helpers and caught only in ParseFirmwareSection, which turns it into the
// text "line N: ...".
struct LineError {
    int line;
    std::string text;
};

// Returns argument i as a number no larger than max. It throws when the argument is missing, is
// not a number or is out of range, and names `what` and the key in the message.
u64 Num(const ProfileLine& l, size_t i, u64 max, const char* what) {
    u64 v = 0;
    if (i >= l.args.size() || !ParseNumber(l.args[i], v) || v > max)
        throw LineError{l.line, std::string("bad ") + what + " for '" + l.key + "'"};
    return v;
}

// Checks that the line has between min and max arguments, both counts included.
void Need(const ProfileLine& l, size_t min, size_t max) {
    if (l.args.size() < min || l.args.size() > max)
        throw LineError{l.line, "wrong number of values for '" + l.key + "'"};
}

// Only the lowercase names are matched, so "WB" is rejected.
u8 MtrrType(const ProfileLine& l, const std::string& t) {
    if (t == "uc") return tables::MTRR_TYPE_UC;
    if (t == "wc") return tables::MTRR_TYPE_WC;
    if (t == "wt") return tables::MTRR_TYPE_WT;
    if (t == "wp") return tables::MTRR_TYPE_WP;
    if (t == "wb") return tables::MTRR_TYPE_WB;
    throw LineError{l.line, "memory type '" + t + "' is none of uc, wc, wt, wp, wb"};
}

// "P1.05", "1.05B", "2.10" (any layout); "2.10.AS03" (layout 3).
void ParseBiosVersion(const ProfileLine& l, const std::string& text, tables::BiosInfoSpec& r) {
    // Builds the error lazily, so each failure path can throw the same message with the whole
    // text.
    auto bad = [&] { return LineError{l.line, "bad BIOS version '" + text + "'"}; };
    size_t i = 0;
    r.versionPrefix = 0;
    r.versionSuffix = '0';
    // Layouts 1 and 2 accept one leading non-digit as a prefix, as in "P1.05". Layout 3 has no
    // prefix, so a leading letter there makes the major number fail.
    if (r.structVersion != 3 && i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i])))
        r.versionPrefix = text[i++];
    size_t dot = text.find('.', i);
    // The text needs a non-empty major part and at least two characters after the dot. "1.5" fails
    // because 1 + 3 > 3.
    if (dot == std::string::npos || dot == i || dot + 3 > text.size()) throw bad();
    u64 major = 0, minor = 0;
    if (!ParseNumber(text.substr(i, dot - i), major) || major > 255) throw bad();
    // The minor number is always exactly the two characters after the dot. "1.05" gives minor 5.
    if (!ParseNumber(text.substr(dot + 1, 2), minor) || minor > 255) throw bad();
    r.versionMajor = static_cast<u8>(major);
    r.versionMinor = static_cast<u8>(minor);
    std::string rest = text.substr(dot + 3);
    if (r.structVersion == 3) {
        if (rest.empty()) return;
        u64 n = 0;
        // The layout-3 suffix must be exactly ".XYnn". For "2.10.AS03" this gives 'A', 'S' and 3.
        // A bare "2.10" leaves the suffix fields untouched.
        if (rest.size() != 5 || rest[0] != '.' || !ParseNumber(rest.substr(3), n) || n > 255) throw bad();
        r.suffixChar1 = rest[1];
        r.suffixChar2 = rest[2];
        r.suffixNumber = static_cast<u8>(n);
    } else if (rest.size() == 1) {
        r.versionSuffix = rest[0];
    } else if (!rest.empty()) {
        throw bad();
    }
}

void ParseDate(const ProfileLine& l, const std::string& text, tables::BiosInfoSpec& r) {
    unsigned y = 0, m = 0, d = 0;
    char tail = 0;
    // The trailing %c makes sscanf return 4 when text follows the day, so only an exact YYYY/MM/DD
    // gives 3. Only upper bounds are checked on the fields.
    if (std::sscanf(text.c_str(), "%u/%u/%u%c", &y, &m, &d, &tail) != 3 || y > 0xFFFF || m > 12 || d > 31)
        throw LineError{l.line, "bad date '" + text + "' (YYYY/MM/DD)"};
    r.year = static_cast<u16>(y);
    r.month = static_cast<u8>(m);
    r.day = static_cast<u8>(d);
}

// Keeps the letters and digits of `from`, upper-cased, up to `width` of them. "Acme-Co." at width
// 6 gives "ACMECO". When nothing is kept, a fixed fallback name cut to `width` is used.
std::string OemText(const std::string& from, size_t width) {
    std::string out;
    for (char c : from)
        if (std::isalnum(static_cast<unsigned char>(c)) && out.size() < width)
            out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return out.empty() ? std::string("NORVIK").substr(0, width) : out;
}

// On an x86 host, returns the physical address width in the low byte of EAX of CPUID leaf
// 0x80000008, but only if leaf 0x80000000 says that leaf exists. Otherwise it returns 36.
u8 HostPhysicalAddressBits() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0x80000000, &a, &b, &c, &d) && a >= 0x80000008 && __get_cpuid(0x80000008, &a, &b, &c, &d))
        return static_cast<u8>(a & 0xFF);
#endif
    return 36;
}

const CpuidState* FindLeaf(const SharedState& s, u32 leaf) {
    // Bounded by both the recorded count and the array capacity, so a count larger than the
    // capacity cannot read past the array.
    for (u32 i = 0; i < s.cpuidCount && i < kMaxCpuidLeaves; ++i)
        if (s.cpuid[i].leaf == leaf) return &s.cpuid[i];
    return nullptr;
}

// An MSR entry matches only on both the processor index and the MSR number.
const MsrState* FindMsr(const SharedState& s, u32 cpu, u32 msr) {
    for (u32 i = 0; i < s.msrCount && i < kMaxMsrs; ++i)
        if (s.msrs[i].msr == msr && s.msrs[i].cpu == cpu) return &s.msrs[i];
    return nullptr;
}

class Model : public DeviceModel {
public:
    u16 Kind() const override { return kFirmwareKind; }
    const char* Name() const override { return "firmware"; }

    // Validates the section against a blank board and a top of memory of 0xC0000000. The spec
    // built here is thrown away; only success and the error text count.
    bool CheckSection(const ProfileSection& section, std::string& error) const override {
        tables::BoardFirmwareSpec spec = tables::DefaultFirmwareSpec(BoardInfo{}, 0xC0000000);
        return tables::ParseFirmwareSection(section, spec, error);
    }

    bool Create(Machine& m, const ProfileSection& section, u16 instance, std::string& error) override {
        SharedState& s = m.Shared();
        // A machine top of memory of zero keeps the spec's default, and a section line may still
        // change it.
        tables::BoardFirmwareSpec spec = tables::DefaultFirmwareSpec(m.Board(), s.topOfMemory);
        if (!tables::ParseFirmwareSection(section, spec, error)) return false;
        // The machine adopts the spec's top of memory only when it has none of its own. The next
        // line then makes the spec follow the machine, so the image and the driver report the same
        // value.
        if (s.topOfMemory == 0) m.SetTopOfMemory(spec.topOfMemory);
        spec.topOfMemory = s.topOfMemory;

        // Processors: the width the MTRR masks are built for is the one the
        // machine's CPUID reports (the host's when the board has no table).
        const bool hasCpuid = m.HasCpuidTable();
        if (!hasCpuid) spec.cpu.physAddressBits = HostPhysicalAddressBits();
        // A profile MTRRCAP for processor 0 sets how many variable range pairs are built: its low
        // byte is the variable-range count. This keeps the generated PHYSBASE/PHYSMASK pairs in
        // line with the capability the processors report.
        if (const MsrState* cap = FindMsr(s, 0, tables::IA32_MTRRCAP))
            spec.mtrr.variableCount = static_cast<u8>(cap->value & 0xFF);

        tables::FirmwareImage img = tables::BuildFirmwareImage(spec);

        for (const auto& blob : img.memory) {
            // Every blob must land in declared memory. The only exception is the BIOS information
            // copy in the ROM window, which is simply dropped when that window is missing.
            if (m.PokeMemory(blob.address, blob.bytes.data(), static_cast<u32>(blob.bytes.size()))) continue;
            if (blob.address == tables::kBiosInfoRomAddress) continue;  // no ROM window: no copy
            char at[32];
            std::snprintf(at, sizeof at, "0x%llX", static_cast<unsigned long long>(blob.address));
            error = "firmware: the " + blob.what + " at " + at + " lies outside RAM/ROM; declare memory there";
            return false;
        }
        if (!img.biosInfoRecord.empty()) {
            s.hasBiosInfo = 1;
            // Copies the fixed size of the shared field out of the record.
            std::memcpy(s.biosInfo, img.biosInfoRecord.data(), sizeof s.biosInfo);
        } else if (s.hasBiosInfo) {
            // When the image has no record but the shared state already holds one, that record is
            // written to the ROM address. A failure here is ignored.
            m.PokeMemory(tables::kBiosInfoRomAddress, s.biosInfo, sizeof s.biosInfo);  // best effort
        }

        const u32 cpus = detail::TotalProcessors(s);
        // Each processor gets the full set of MTRR MSRs, so every CPU sees the same memory types.
        for (u32 cpu = 0; cpu < cpus; ++cpu) {
            for (const auto& [msr, value] : img.mtrrMsrs) {
                // Only the capability and default-type MSRs give way to values the profile already
                // set for that processor. The fixed and variable range MSRs are always
                // overwritten.
                if ((msr == tables::IA32_MTRRCAP || msr == tables::IA32_MTRR_DEF_TYPE) && FindMsr(s, cpu, msr))
                    continue;  // the profile's own capability and default type stand
                // SetMsr fails when the machine's MSR table is full. Adding processors or MTRR
                // ranges multiplies the entries needed.
                if (!m.SetMsr(cpu, msr, value)) {
                    error = "firmware: too many MSRs for the MTRRs of every processor";
                    return false;
                }
            }
        }
        // A board with its own CPUID table gets only what the MTRR reader needs added. The maximum
        // extended leaf is raised to 0x80000008 if it is missing or lower, and leaf 0x80000008 is
        // added if absent.
        if (hasCpuid) {
            const CpuidState* ext = FindLeaf(s, 0x80000000);
            if (!ext || ext->eax < 0x80000008) m.SetCpuid(0x80000000, kAnySubleaf, CpuidRegs{0x80000008, 0, 0, 0});
            if (!FindLeaf(s, 0x80000008)) {
                // The leaf comes from the image, and BuildCpuidLeaves adds it only when the CPU
                // spec has a nonzero physical address width; at() throws otherwise.
                const auto& l = img.cpuid.at(0x80000008);
                m.SetCpuid(0x80000008, kAnySubleaf, CpuidRegs{l.eax, l.ebx, l.ecx, l.edx});
            }
        }

        os::FirmwareTables published;
        published.available = img.providerPresent;
        published.acpi = img.providerAcpiTables;
        published.smbiosEntryPoint = img.providerSmbiosEntryPoint;
        published.smbiosTable = img.providerSmbiosTable;
        // The tables and the registry copy go into the machine's own folder,
        // so they become current with the machine.
        if (!os::PublishSimulatedFirmware(published, m.Folder())) {
            error = "firmware: cannot publish the firmware tables in " + m.Folder() + ": " +
                    os::FormatMessageText(os::GetLastError());
            return false;
        }
        // A registry copy is written only when the image holds one. It is stored as a binary value
        // in the hardware hive file inside the machine's folder.
        if (img.registry &&
            os::WriteHardwareHive(os::HardwareHivePath(m.Folder()), img.registry->keyPath, img.registry->valueName,
                                  os::REG_BINARY, img.registry->data) != os::ERROR_SUCCESS) {
            error = "firmware: cannot write the registry copy of the ACPI root table in " + m.Folder();
            return false;
        }

        // If no state block is allocated, creation still succeeds and Describe shows nothing.
        auto* st = static_cast<FirmwareState*>(m.AllocDeviceState(kFirmwareKind, instance, sizeof(FirmwareState)));
        if (st) {
            st->placement = static_cast<u8>(spec.placement);
            st->revision = spec.rsdpRevision;
            st->provider = img.providerPresent;
            st->rsdp = img.rsdpAddress;
            st->smbiosEntry = img.smbiosEntryAddress;
            st->smbiosTable = img.smbiosTableAddress;
            // Records the size of the provider's table copy, which Describe shows as the SMBIOS
            // table length.
            st->smbiosLength = img.providerSmbiosTable.size();
            st->mtrrTop = img.mtrrTopBelow4G;
            st->tableCount = static_cast<u32>(img.tableAddresses.size());
        }
        return true;
    }

    void Describe(const DeviceContext& ctx, Description& out) const override {
        const auto* st = ctx.State<const FirmwareState>();
        // Without a state block, for example when Create could not allocate one, the firmware adds
        // no lines.
        if (!st) return;
        auto hex = [](u64 v) {
            char b[32];
            std::snprintf(b, sizeof b, "0x%llX", static_cast<unsigned long long>(v));
            return std::string(b);
        };
        out.emplace_back("acpi placement",
                         std::string(tables::PlacementName(static_cast<tables::AcpiPlacement>(st->placement))));
        out.emplace_back("acpi revision", std::to_string(st->revision));
        // An address of zero means the image put no root pointer in memory.
        out.emplace_back("root pointer", st->rsdp ? hex(st->rsdp) : "none in memory");
        out.emplace_back("firmware-table call", st->provider ? "present" : "absent");
        out.emplace_back("smbios entry point", st->smbiosEntry ? hex(st->smbiosEntry) : "provider only");
        out.emplace_back("smbios table", hex(st->smbiosTable) + ", " + std::to_string(st->smbiosLength) + " bytes");
        out.emplace_back("mtrr top below 4 GB", hex(st->mtrrTop));
    }
};

}  // namespace

// A function-local static, so one Model instance is built on first use and shared by every
// machine.
DeviceModel& FirmwareModel() {
    static Model model;
    return model;
}

namespace tables {

// Builds the baseline that ParseFirmwareSection then overlays. A zero top of memory keeps the
// struct's default.
BoardFirmwareSpec DefaultFirmwareSpec(const BoardInfo& board, u32 topOfMemory) {
    BoardFirmwareSpec spec;
    if (topOfMemory) spec.topOfMemory = topOfMemory;
    // The ACPI OEM ID is 6 characters and the OEM table ID 8, taken from the maker and board
    // names.
    spec.oem.oemId = OemText(board.maker, 6);
    spec.oem.oemTableId = OemText(board.name, 8);
    if (!board.name.empty()) spec.smbios.boardProduct = board.name;
    if (!board.maker.empty()) {
        spec.smbios.boardMaker = board.maker;
        spec.smbios.biosVendor = board.maker + " Firmware";
    }
    // One default memory array with 4 slots, holding two default devices of 8192 MB each. A
    // section's memory-array or memory-device lines replace these lists rather than adding to
    // them.
    spec.smbios.arrays = {SmbiosMemoryArray{4, 128u * 1024 * 1024}};
    SmbiosMemoryDevice a;
    a.locator = "DIMM_A1";
    SmbiosMemoryDevice b;
    b.locator = "DIMM_B1";
    spec.smbios.devices = {SizedDevice(a, 8192), SizedDevice(b, 8192)};
    spec.madt.processors = 4;
    return spec;
}

bool ParseFirmwareSection(const ProfileSection& section, BoardFirmwareSpec& spec, std::string& error) {
    // List keys clear their defaults at their first line and then append. These flags record that
    // first line, so later lines of the same key accumulate. Scalar keys simply keep the last
    // value.
    bool devicesGiven = false, arraysGiven = false, mtrrGiven = false, ioApicGiven = false, mcfgGiven = false;
    try {
        for (const auto& l : section.lines) {
            const auto& k = l.key;
            if (k == "acpi-placement") {
                Need(l, 1, 1);
                if (!ParsePlacement(l.args[0], spec.placement))
                    throw LineError{l.line, "unknown placement '" + l.args[0] + "'"};
            } else if (k == "acpi-revision") {
                Need(l, 1, 1);
                u64 r = Num(l, 0, 255, "revision");
                // The root pointer revision is 0 or 2 to match rsdpRevision: RSDT only, or XSDT
                // and RSDT.
                if (r != 0 && r != 2) throw LineError{l.line, "the root pointer revision is 0 or 2"};
                spec.rsdpRevision = static_cast<u8>(r);
            } else if (k == "fadt-length") {
                Need(l, 1, 1);
                u64 n = Num(l, 0, 1000, "length");
                if (n != FADT_V1_SIZE && n != FADT_V3_SIZE) throw LineError{l.line, "the FADT length is 116 or 244"};
                spec.fadt.length = n;
            } else if (k == "decoy-rsdp") {
                Need(l, 0, 0);
                spec.decoyRsdp = true;
            } else if (k == "ecdt") {
                Need(l, 0, 2);
                EcdtSpec e;
                if (l.args.size() >= 1) e.controlAddress = Num(l, 0, 0xFFFF, "port");
                if (l.args.size() >= 2) e.dataAddress = Num(l, 1, 0xFFFF, "port");
                spec.ecdt = e;
            } else if (k == "mcfg") {
                Need(l, 1, 1);
                if (!mcfgGiven) spec.mcfg.clear();
                mcfgGiven = true;
                spec.mcfg.push_back({Num(l, 0, ~u64{0}, "base"), 0, 0, 0xFF});
            } else if (k == "no-mcfg") {
                Need(l, 0, 0);
                spec.mcfg.clear();
                mcfgGiven = true;
            } else if (k == "io-apic") {
                Need(l, 2, 2);
                if (!ioApicGiven) spec.madt.ioApics.clear();
                ioApicGiven = true;
                // I/O APIC IDs are handed out in line order starting at 2, so the first io-apic
                // line gets ID 2 and the second ID 3.
                spec.madt.ioApics.push_back({static_cast<u8>(2 + spec.madt.ioApics.size()),
                                             static_cast<u32>(Num(l, 0, 0xFFFFFFFF, "address")),
                                             static_cast<u32>(Num(l, 1, 0xFFFFFFFF, "interrupt base"))});
            } else if (k == "aaft") {
                Need(l, 0, 1);
                // Either aaft key creates the table once, together with the maker records. Later
                // lines only change it.
                if (!spec.aaft) {
                    spec.aaft = AaftSpec{};
                    AddMakerAaftRecords(*spec.aaft);
                }
                if (l.args.size() == 1) {
                    if (l.args[0] != "dual-bios") throw LineError{l.line, "'aaft' takes only 'dual-bios'"};
                    spec.aaft->dualBios = true;
                }
            } else if (k == "aaft-default") {
                Need(l, 1, 5);
                if (!spec.aaft) {
                    spec.aaft = AaftSpec{};
                    AddMakerAaftRecords(*spec.aaft);
                }
                Bytes prop;
                // The property bytes are parsed before the mode, so a bad byte is reported ahead
                // of a bad mode.
                for (size_t i = 1; i < l.args.size(); ++i) prop.push_back(static_cast<u8>(Num(l, i, 0xFF, "byte")));
                // The entry as the flasher reads it: a mode, then that mode's property bytes.
                const u8 mode = static_cast<u8>(Num(l, 0, 0xFF, "mode"));
                if (!ledc::IsMode(mode)) throw LineError{l.line, "'aaft-default' takes a mode code from 0x10 to 0x18"};
                // The number of bytes must be exactly what ledc::PropertyLength gives for the
                // mode.
                if (prop.size() != ledc::PropertyLength(mode))
                    throw LineError{l.line, "'aaft-default': this mode takes " +
                                                std::to_string(ledc::PropertyLength(mode)) + " property bytes"};
                spec.aaft->modelRefs = DefaultAaftModelRefs(mode, prop, 0xFDAE04C8, 0xFDAE07E0, 0xFDAE07E8);
            } else if (k == "firmware-api") {
                Need(l, 1, 1);
                if (l.args[0] != "none" && l.args[0] != "present")
                    throw LineError{l.line, "'firmware-api' is none or present"};
                spec.firmwareProvider = l.args[0] == "present";
            } else if (k == "smbios-entry") {
                Need(l, 1, 1);
                if (l.args[0] != "memory" && l.args[0] != "provider-only")
                    throw LineError{l.line, "'smbios-entry' is memory or provider-only"};
                spec.smbiosEntryInMemory = l.args[0] == "memory";
            } else if (k == "smbios-version") {
                Need(l, 2, 2);
                spec.smbios.major = static_cast<u8>(Num(l, 0, 9, "major version"));
                spec.smbios.minor = static_cast<u8>(Num(l, 1, 15, "minor version"));
            } else if (k == "bios-vendor" || k == "bios-version" || k == "bios-date" || k == "board-product") {
                // Takes l.rest, the raw rest of the line, so the text may contain spaces. Its
                // length must be 1 to 64.
                if (l.rest.empty() || l.rest.size() > 64) throw LineError{l.line, "'" + k + "' needs a text of 1 to 64 characters"};
                (k == "bios-vendor"    ? spec.smbios.biosVendor
                 : k == "bios-version" ? spec.smbios.biosVersion
                 : k == "bios-date"    ? spec.smbios.biosDate
                                       : spec.smbios.boardProduct) = l.rest;
            } else if (k == "memory-array") {
                Need(l, 1, 1);
                if (!arraysGiven) spec.smbios.arrays.clear();
                arraysGiven = true;
                spec.smbios.arrays.push_back({static_cast<u16>(Num(l, 0, 0xFFFF, "slot count")), 128u * 1024 * 1024});
            } else if (k == "memory-device") {
                Need(l, 2, 3);
                if (!devicesGiven) spec.smbios.devices.clear();
                devicesGiven = true;
                SmbiosMemoryDevice d;
                d.locator = l.args[0];
                // One speed value sets both the speed and the configured speed.
                if (l.args.size() == 3) d.speed = d.configuredSpeed = static_cast<u16>(Num(l, 2, 0xFFFE, "speed"));
                d.arrayIndex = 0;
                // The check runs before the push, so at most 256 devices fit.
                if (spec.smbios.devices.size() >= 256) throw LineError{l.line, "too many memory devices"};
                spec.smbios.devices.push_back(SizedDevice(d, Num(l, 1, 0x7FFFFFFF, "size in MB")));
            } else if (k == "bios-record") {
                Need(l, 3, 3);
                BiosInfoSpec r;
                // Layout 0 passes Num's range check, so it is rejected separately.
                u64 layout = Num(l, 0, 3, "record layout");
                if (layout == 0) throw LineError{l.line, "the record layout is 1, 2 or 3"};
                r.structVersion = static_cast<u8>(layout);
                // structVersion must already be set here, because ParseBiosVersion uses it to
                // decide between a prefix and the layout-3 suffix.
                ParseBiosVersion(l, l.args[1], r);
                ParseDate(l, l.args[2], r);
                spec.biosInfo = r;
            } else if (k == "mtrr") {
                Need(l, 3, 3);
                if (!mtrrGiven) spec.mtrr.ranges.clear();
                mtrrGiven = true;
                u64 base = Num(l, 0, (u64{1} << 52) - 1, "base");
                u64 size = Num(l, 1, u64{1} << 52, "size");
                // Base 0xC0000000 with size 0x40000000 passes. Base 0x100000 with size 0x200000
                // fails, because the base is not a multiple of the size.
                if (size < 0x1000 || (size & (size - 1)) || (base & (size - 1)))
                    throw LineError{l.line, "an MTRR range is a power of two of at least 4 KB, aligned to its size"};
                if (spec.mtrr.ranges.size() >= 25) throw LineError{l.line, "too many MTRR ranges"};
                spec.mtrr.ranges.push_back({base, size, MtrrType(l, l.args[2])});
            } else if (k == "phys-bits") {
                Need(l, 1, 1);
                u64 b = Num(l, 0, 52, "width");
                if (b < 36) throw LineError{l.line, "the physical address width is 36 to 52 bits"};
                spec.cpu.physAddressBits = static_cast<u8>(b);
            } else {
                throw LineError{l.line, "unknown key '" + k + "' in [firmware]"};
            }
        }
    } catch (const LineError& e) {
        error = "line " + std::to_string(e.line) + ": " + e.text;
        return false;
    }
    // This runs after every line has been read, so a board-product line anywhere in the section
    // sets the record's model text.
    if (spec.biosInfo) {
        // The record names the board as the firmware spells it.
        std::string model = spec.smbios.boardProduct;
        spec.biosInfo->model = model;
    }
    return true;
}

// Tries the OS provider's raw SMBIOS first and falls back to scanning physical memory when that
// copy is absent or its header does not fit.
bool ReadMachineSmbios(const Machine& m, Bytes& table, u8& major, u8& minor, std::string& error) {
    // The provider's copy (the machine's own) keeps the full length.
    u32 need = os::GetSystemFirmwareTable(os::FIRMWARE_PROVIDER_RSMB, 0, nullptr, 0);
    // The provider's data is an 8-byte header followed by the table. Byte 1 is the major version,
    // byte 2 the minor version and bytes 4 to 7 the table length. Anything no larger than the
    // header is skipped.
    if (need > 8) {
        Bytes raw(need);
        if (os::GetSystemFirmwareTable(os::FIRMWARE_PROVIDER_RSMB, 0, raw.data(), need) == need) {
            u32 len = GetU32(raw, 4);
            // A length larger than the bytes returned falls through to the memory scan instead of
            // reading past the buffer.
            if (len <= need - 8) {
                major = raw[1];
                minor = raw[2];
                table.assign(raw.begin() + 8, raw.begin() + 8 + len);
                return true;
            }
        }
    }
    // Else the entry point in the BIOS area.
    Bytes area(0x20000);
    // Reads the 128 KB BIOS area from 0xE0000 to 0xFFFFF in one piece.
    if (!m.PeekMemory(0xE0000, area.data(), static_cast<u32>(area.size()))) {
        error = "the BIOS area 0xE0000-0xFFFFF is not readable";
        return false;
    }
    // Entry points lie on 16-byte boundaries. A candidate counts only if it starts with "_SM_" and
    // its bytes add up to zero modulo 256.
    for (size_t off = 0; off + SMBIOS_EP_SIZE <= area.size(); off += 16) {
        if (std::memcmp(&area[off], "_SM_", 4) != 0 || Sum8(&area[off], SMBIOS_EP_SIZE) != 0) continue;
        Bytes ep(area.begin() + off, area.begin() + off + SMBIOS_EP_SIZE);
        // The entry point's length field is 16 bits, so this path gives at most 64 KB of table.
        u16 len = GetU16(ep, SMBIOS_EP_TABLE_LENGTH);
        // A zero length gives an empty table and still succeeds, without reading memory.
        table.assign(len, 0);
        if (len && !m.PeekMemory(GetU32(ep, SMBIOS_EP_TABLE_ADDRESS), table.data(), len)) {
            error = "the SMBIOS table named by the entry point is not readable";
            return false;
        }
        major = ep[SMBIOS_EP_MAJOR];
        minor = ep[SMBIOS_EP_MINOR];
        return true;
    }
    error = "the machine has no SMBIOS entry point";
    return false;
}

bool WriteMachineSmbiosDump(const Machine& m, const std::string& path, std::string& error) {
    Bytes table;
    u8 major = 0, minor = 0;
    if (!ReadMachineSmbios(m, table, major, minor, error)) return false;
    // Passes the table and version read above to the dump writer, which fills error on failure.
    return WriteSmbiosDump(path, major, minor, table, &error);
}

}  // namespace tables
}  // namespace sim
