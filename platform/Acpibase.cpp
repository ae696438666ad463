/*
 * Locates the machine's ACPI tables through the ReadWrite driver and extracts power-management,
 * interrupt-controller, embedded-controller and PCI configuration values. Detect tries search
 * methods in the order packed into AcpiDetectOrder, one per four-bit digit, until one registers a
 * starting table. BuildAcpiTable then walks the Tables list, reading each header. The RSDT, XSDT
 * and FACP handlers append the tables they point to, so one pass follows the whole tree. An entry
 * is either a physical address read on demand or a private copy from the firmware API or the
 * registry.
 */
#include "platform/Acpibase.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "common/Checksum.h"
#include "common/Debugconsole.h"
#include "common/Hextext.h"
#include "driver/Readwrite.h"
#include "os/Error.h"
#include "os/Firmware.h"
#include "os/Registry.h"
#include "platform/Mtrrmap.h"

namespace {

constexpr u32 kSearchWindow = 0x1000000;  // 16 MB below a top of memory
constexpr u32 kMaxHeaderCandidates = 64;  // occurrences of a table signature examined
// Upper bound for the registry key names, value names and value data read by FindRsdtInRegistry.
constexpr u32 kRegistryBufferSize = 2048;
// The value FindMemory returns when the pattern is absent.
constexpr u64 kNotFound = 0xFFFFFFFF;
// The eight-byte RSDP anchor; its terminating zero is not part of the search.
constexpr char kRsdpAnchor[] = "RSD PTR ";

std::mutex gLock;
// Created by Instance and destroyed by Release, both under gLock.
std::unique_ptr<TAcpiBase> gInstance;

UnicodeString Wide(const std::string& s) { return os::WideFromCodePage1252(s); }

// Reads four bytes, so the caller must hold at least four at p.
std::string Sig(const u8* p) { return std::string(reinterpret_cast<const char*>(p), 4); }

// Little-endian reads of a table; bytes beyond `len` count as 0.
u64 Get(const std::vector<u8>& t, u32 len, u32 off, u32 width) {
    // Example: t = {0x34, 0x12}, len 2, off 0, width 4 gives 0x1234, with the two missing bytes
    // contributing 0.
    u64 v = 0;
    for (u32 i = 0; i < width; ++i)
        if (off + i < len && off + i < t.size()) v |= static_cast<u64>(t[off + i]) << (8 * i);
    return v;
}

// The table's own length, bounded by the bytes we hold.
u32 TableLen(const std::vector<u8>& t) {
    // The header's length field is at offset 4. For example, a header saying 0x100 over 0x40 held
    // bytes gives 0x40.
    u32 header = static_cast<u32>(Get(t, static_cast<u32>(t.size()), 4, 4));
    return std::min<u32>(header, static_cast<u32>(t.size()));
}

bool LengthAcceptable(u32 length) {
    return length >= TAcpiBase::kMinTableLength && length <= TAcpiBase::kMaxTableLength;
}

}  // namespace

// Log name for a detection method code; any unknown code reads as "none".
const wchar_t* AcpiMethodName(u32 method) {
    switch (method) {
        case AcpiMethodEbda: return L"EBDA";
        case AcpiMethodBiosArea: return L"BIOS area";
        case AcpiMethodFirmwareApi: return L"firmware-table call";
        case AcpiMethodTopOfMemory: return L"top of memory";
        case AcpiMethodMtrrTop: return L"MTRR top";
        case AcpiMethodRegistry: return L"registry";
        default: return L"none";
    }
}

TMtrrMap* AcpiMtrrMap() {
    static std::once_flag once;
    static TMtrrMap* map = nullptr;
    std::call_once(once, [] { map = new TMtrrMap(); });  // kept for the life of the process
    return map;
}

// The first call constructs the instance, which runs the whole detection while gLock is held. The
// returned pointer stays valid only until Release.
TAcpiBase* TAcpiBase::Instance() {
    std::lock_guard<std::mutex> lock(gLock);
    if (!gInstance) gInstance = std::make_unique<TAcpiBase>();
    return gInstance.get();
}

void TAcpiBase::Release() {
    std::lock_guard<std::mutex> lock(gLock);
    gInstance.reset();
}

TAcpiBase::TAcpiBase() {
    // Cfg must be set before Detect, because the FACP and ECDT handlers write into it.
    Cfg = ReadWrite->GetRwConfig()->GetCfg();
    Found = Detect() ? 1 : 0;
}

TAcpiBase::~TAcpiBase() = default;

void TAcpiBase::Log(const UnicodeString& line) { DebugConsole->WriteLine(line); }

bool TAcpiBase::IsChecksumValid(const u8* bytes, u32 length) {
    // An ACPI structure is valid when its bytes sum to zero as ByteSum computes it over length
    // bytes.
    return ByteSum(bytes, length) == 0;
}

bool TAcpiBase::Detect() {
    Found = 0;
    HasXsdt = 0;
    Method = AcpiMethodNone;
    Log(L"ACPI Detect = " + HexQwordText(AcpiDetectOrder));
    bool ok = false;
    // The lowest four bits name the first method, so an order of 0x21 tries the method coded 1 and
    // then the one coded 2. Digits that match no case are skipped. The loop stops at the first
    // success or when no nonzero digit remains.
    for (u32 order = AcpiDetectOrder; order != 0 && !ok; order >>= 4) {
        const u32 method = order & 0xF;
        switch (method) {
            case AcpiMethodEbda: ok = FindRsdpInEbda(); break;
            case AcpiMethodBiosArea: ok = FindRsdpInBiosArea(); break;
            case AcpiMethodFirmwareApi: ok = FindTablesByFirmwareApi(); break;
            case AcpiMethodTopOfMemory: ok = FindRsdpBelowTopOfMemory(); break;
            case AcpiMethodMtrrTop: ok = FindRsdpBelowMtrrTop(); break;
            case AcpiMethodRegistry: ok = FindRsdtInRegistry(); break;
            default: break;
        }
        // Method keeps the code of the method that succeeded.
        if (ok) Method = method;
    }
    if (ok) BuildAcpiTable();
    return ok;
}

bool TAcpiBase::AddTable(u32 length, u8 inMemory, u64 address, std::vector<u8> copy) {
    // When the list is full the entry is dropped, and callers carry on without it.
    if (Tables.size() >= kMaxTables) return false;
    // In-memory entries need a nonzero address and are never repeated, so two tables pointing at
    // one DSDT add it once. Copies are never merged.
    if (inMemory) {
        if (address == 0) return false;
        for (const auto& e : Tables)
            if (e.InMemory && e.Address == address) return false;
    }
    AcpiTableEntry e;
    e.Length = length;
    e.InMemory = inMemory;
    e.Copy = std::move(copy);
    // A copy's Address is the address of its own buffer rather than a physical one.
    e.Address = inMemory ? address : reinterpret_cast<u64>(e.Copy.data());
    Tables.push_back(std::move(e));  // moving keeps the copy's bytes where they are
    return true;
}

bool TAcpiBase::AddRsdp20(u32 address) {
    u8 r[36];
    if (!ReadWrite->ReadMemory(r, sizeof r, address)) return false;
    // Bytes 0 to 35 must sum to zero and the revision at byte 15 must be 2 or more.
    if (!IsChecksumValid(r, 36) || r[15] < 2) return false;
    // The length is at offset 20, the 8-byte XSDT address at 24 and the RSDT address at 16.
    u32 length = r[20] | r[21] << 8 | r[22] << 16 | static_cast<u32>(r[23]) << 24;
    u64 xsdt = 0;
    for (int i = 0; i < 8; ++i) xsdt |= static_cast<u64>(r[24 + i]) << (8 * i);
    u32 rsdt = r[16] | r[17] << 8 | r[18] << 16 | static_cast<u32>(r[19]) << 24;
    // The pointer counts as found even if AddTable refuses some of these entries.
    AddTable(length, 1, address);
    // Only a real XSDT keeps the RSDT's entries from being followed.
    u8 hdr[8];
    if (xsdt != 0 && ReadWrite->ReadMemory(hdr, sizeof hdr, xsdt) && Sig(hdr) == "XSDT" && AddTable(0, 1, xsdt))
        HasXsdt = 1;
    // The RSDT goes in after the XSDT, so BuildAcpiTable reaches the XSDT first and can clear
    // HasXsdt before deciding whether to follow the RSDT.
    AddTable(0, 1, rsdt);
    Log(L"Build RSDP20 Address=" + HexDwordText(address) + L", Length=" + HexDwordText(length));
    return true;
}

bool TAcpiBase::AddRsdp(u32 address) {
    u8 r[36];  // the whole 2.0 layout is read; a 1.0 pointer sums over its first 20 bytes
    if (!ReadWrite->ReadMemory(r, sizeof r, address)) return false;
    // A revision-1 pointer is checked over its 20 bytes only; its RSDT address is at offset 16.
    if (!IsChecksumValid(r, 20)) return false;
    u32 rsdt = r[16] | r[17] << 8 | r[18] << 16 | static_cast<u32>(r[19]) << 24;
    AddTable(20, 1, address);
    AddTable(0, 1, rsdt);
    Log(L"Build RSDP Address=" + HexDwordText(address) + L", Length=" + HexDwordText(20));
    return true;
}

bool TAcpiBase::SearchRsdp(u32 size, u32 step, bool backwards, u64 start) {
    if (step == 0) step = 1;
    // Pass 0 accepts only revision-2 pointers and pass 1 the 20-byte form. A valid 2.0 pointer
    // anywhere in the range therefore wins over an earlier 1.0 one.
    for (int pass = 0; pass < 2; ++pass) {
        u64 from = start;
        u32 left = size;
        while (left >= 8) {
            u64 next = 0;
            u32 remaining = 0;
            u64 at = ReadWrite->FindMemory(left, step, from, 0, reinterpret_cast<const u8*>(kRsdpAnchor), 8, backwards, &next, &remaining);
            if (at == kNotFound) break;
            // Hits above 4 GB are skipped, because the pointer readers take 32-bit addresses.
            if (at <= 0xFFFFFFFF && (pass == 0 ? AddRsdp20(static_cast<u32>(at)) : AddRsdp(static_cast<u32>(at))))
                return true;
            if (!backwards) {  // on at the next position of the step
                // Example: from 0xE0000 with left 0x20000, a rejected hit at 0xE0010 with step 16
                // resumes at 0xE0020 with left 0x1FFE0.
                u64 resume = at + step;
                if (resume <= from || resume - from >= left) break;
                left -= static_cast<u32>(resume - from);
                from = resume;
            } else {
                if (remaining >= left) break;  // no progress
                // Going backwards, FindMemory itself reports where to continue and how much is
                // left.
                from = next;
                left = remaining;
            }
        }
    }
    return false;
}

// Stray signatures are common in memory, and each candidate may name a length
// of up to 1 MB: the search looks at a bounded number of candidates, and a
// candidate's length and table are read only when they lie in the window.
bool TAcpiBase::SearchTableHeader(const char* signature, u32 size, u64 start, u32 step, bool backwards) {
    if (step == 0) step = 1;
    // Going backwards the window ends at start, and the search runs down from there.
    const u64 windowEnd = backwards ? start : start + size;
    u64 from = start;
    u32 left = size;
    for (u32 candidates = 0; candidates < kMaxHeaderCandidates && left >= 4; ++candidates) {
        u64 next = 0;
        u32 remaining = 0;
        u64 at = ReadWrite->FindMemory(left, step, from, 0, reinterpret_cast<const u8*>(signature), 4, backwards, &next, &remaining);
        if (at == kNotFound) break;
        // The length field is read only when the 8-byte header lies inside the window; outside it
        // the length is taken as 0.
        const u32 length = at + 8 <= windowEnd ? ReadWrite->ReadMemoryDword(at + 4) : 0;
        if (LengthAcceptable(length) && at + length <= windowEnd) {
            std::vector<u8> t(length);
            // A candidate counts only if its whole length is read, sums to zero and is newly
            // added.
            if (ReadWrite->ReadMemory(t.data(), length, at) && IsChecksumValid(t.data(), length) &&
                AddTable(length, 1, at))
                return true;
        }
        if (!backwards) {
            u64 resume = at + step;
            if (resume <= from || resume - from >= left) break;
            left -= static_cast<u32>(resume - from);
            from = resume;
        } else {
            if (remaining >= left) break;
            from = next;
            left = remaining;
        }
    }
    return false;
}

bool TAcpiBase::FindRsdpInEbda() {
    // The word at 0x40E of the BIOS data area is the EBDA segment, and times 16 gives its address,
    // e.g. 0x9FC0 gives 0x9FC00. Its first 1 KB is scanned on 16-byte boundaries.
    u32 segment = ReadWrite->ReadMemoryWord(0x40E);
    const u64 base = static_cast<u64>(segment) * 16;
    if (!SearchRsdp(1024, 16, false, base)) return false;
    Log(L"ACPI EBDA: EBDAAddress=" + HexDwordText(static_cast<u32>(base)));
    return true;
}

bool TAcpiBase::FindRsdpInBiosArea() {
    // Scans the BIOS read-only area from 0xE0000 to 0xFFFFF, 128 KB, on 16-byte boundaries.
    if (!SearchRsdp(0x20000, 16, false, 0xE0000)) return false;
    Log(L"ACPI BIOS");
    return true;
}

bool TAcpiBase::GetFirmwareTable(u32 signature) {
    auto call = os::FindGetSystemFirmwareTable();
    if (!call) return false;
    // A null buffer asks only for the size. The second call must then fill exactly that many
    // bytes.
    u32 size = call(os::FIRMWARE_PROVIDER_ACPI, signature, nullptr, 0);
    if (!LengthAcceptable(size)) return false;
    std::vector<u8> copy(size);
    if (call(os::FIRMWARE_PROVIDER_ACPI, signature, copy.data(), size) != size) return false;
    // Stored as a copy, not as a physical address.
    return AddTable(size, 0, 0, std::move(copy));
}

bool TAcpiBase::FindTablesByFirmwareApi() {
    // XSDT is preferred; RSDT is tried only when the XSDT call fails.
    if (GetFirmwareTable(os::FirmwareTableId("XSDT"))) {
        Log(L"ACPI API XSDT");
        return true;
    }
    if (GetFirmwareTable(os::FirmwareTableId("RSDT"))) {
        Log(L"ACPI API RSDT");
        return true;
    }
    return false;
}

namespace {
bool SearchBelow(TAcpiBase& acpi, u64 top) {
    // The window is 16 MB, or the whole range below top when top is smaller: top 0x800000 gives 8
    // MB. Each byte is tried first for an RSDP anchor, then for an XSDT header, then for an RSDT
    // header.
    u32 size = top < kSearchWindow ? static_cast<u32>(top) : kSearchWindow;
    return acpi.SearchRsdp(size, 1, true, top) || acpi.SearchTableHeader("XSDT", size, top, 1, true) ||
           acpi.SearchTableHeader("RSDT", size, top, 1, true);
}
}  // namespace

bool TAcpiBase::FindRsdpBelowTopOfMemory() {
    u32 top = ReadWrite->GetTopOfMemBelow4GB();
    Log(L"TopOfMemBelow4GB=" + HexDwordText(top));
    // A top of 0 means no value is known, and this method fails.
    if (top == 0 || !SearchBelow(*this, top)) return false;
    Log(L"ACPI TOM");
    return true;
}

bool TAcpiBase::FindRsdpBelowMtrrTop() {
    TMtrrMap* map = AcpiMtrrMap();
    // The map object is shared for the whole process, so it is refreshed before TopBelow4G is
    // read.
    map->Refresh();
    if (map->TopBelow4G == 0 || !SearchBelow(*this, map->TopBelow4G)) return false;
    Log(L"ACPI MT");
    return true;
}

bool TAcpiBase::FindRsdtInRegistry() {
    std::string key = "Hardware\\ACPI\\RSDT";
    // Descends three levels below the RSDT key, each time into the first subkey. It then reads the
    // first value of the deepest key as the table.
    for (int level = 0; level < 3; ++level) {
        os::RegKey k;
        if (k.Open(os::HKEY_LOCAL_MACHINE, key.c_str(), os::KEY_READ) != os::ERROR_SUCCESS) return false;
        std::string name;
        if (k.EnumKey(0, name) != os::ERROR_SUCCESS || name.size() >= kRegistryBufferSize) return false;
        key += "\\" + name;
    }
    os::RegKey k;
    if (k.Open(os::HKEY_LOCAL_MACHINE, key.c_str(), os::KEY_READ) != os::ERROR_SUCCESS) return false;
    std::string valueName;
    if (k.EnumValue(0, valueName) != os::ERROR_SUCCESS || valueName.size() >= kRegistryBufferSize) return false;
    std::vector<u8> data(kRegistryBufferSize);
    u32 size = kRegistryBufferSize;
    if (k.QueryValue(valueName.c_str(), nullptr, data.data(), &size) != os::ERROR_SUCCESS) return false;
    // size now holds the bytes written, and the vector is cut to match before the checks and the
    // copy.
    data.resize(size);
    if (!LengthAcceptable(size)) return false;
    std::string sig = Sig(data.data());
    // The value must start with an RSDT or XSDT signature. Its first entry, at offset 36, is only
    // logged.
    if (sig != "RSDT" && sig != "XSDT") return false;
    u32 first = static_cast<u32>(Get(data, size, 36, 4));
    Log(Wide("Reg " + sig + " Address[0]=") + HexDwordText(first));
    return AddTable(size, 0, 0, std::move(data));
}

std::vector<u8> TAcpiBase::ReadTable(const AcpiTableEntry& e) {
    // Copies come back as held. In-memory tables are read fresh at their recorded length, and an
    // unacceptable length or a failed read gives an empty vector.
    if (!e.InMemory) return e.Copy;
    if (!LengthAcceptable(e.Length)) return {};
    std::vector<u8> t(e.Length);
    if (!ReadWrite->ReadMemory(t.data(), e.Length, e.Address)) return {};
    return t;
}

void TAcpiBase::BuildAcpiTable() {
    for (size_t i = 0; i < Tables.size(); ++i) {  // handlers append; the count is read each time
        std::string sig;
        {
            AcpiTableEntry& e = Tables[i];
            if (e.InMemory) {
                u8 hdr[36];
                if (!ReadWrite->ReadMemory(hdr, sizeof hdr, e.Address)) continue;  // never parsed or followed
                sig = Sig(hdr);
                // The RSDP has no length field at offset 4, so its recorded length is kept. Every
                // other in-memory entry takes its length from its header, replacing the 0 used for
                // entries added by address.
                if (sig != "RSD ") e.Length = hdr[4] | hdr[5] << 8 | hdr[6] << 16 | static_cast<u32>(hdr[7]) << 24;
            } else {
                // A copy shorter than a signature is skipped.
                if (e.Copy.size() < 4) continue;
                sig = Sig(e.Copy.data());
            }
        }
        // RSDP entries carry no table to parse.
        if (sig == "RSD ") continue;
        // This reference is used only before the handler runs, because the handler's AddTable
        // calls may reallocate Tables.
        const AcpiTableEntry& e = Tables[i];
        DebugConsole->WriteStatus(L"BuildAcpiTable", Wide("Table = " + sig), 12);
        Log(Wide("Build " + sig + " Address=") + HexQwordText2(e.Address) + L", Length=" + HexDwordText(e.Length));

        void (TAcpiBase::*handler)(const std::vector<u8>&) = nullptr;
        if (sig == "RSDT" && !HasXsdt) handler = &TAcpiBase::BuildRsdt;
        else if (sig == "XSDT") handler = &TAcpiBase::BuildXsdt;
        else if (sig == "FACP") handler = &TAcpiBase::BuildFacp;
        else if (sig == "APIC") handler = &TAcpiBase::BuildApic;
        else if (sig == "ECDT") handler = &TAcpiBase::BuildEcdt;
        else if (sig == "MCFG") handler = &TAcpiBase::BuildMcfg;
        if (!handler) continue;
        std::vector<u8> table;
        if (!LengthAcceptable(e.Length)) {
            Log(Wide("Table " + sig + " refused: length ") + HexDwordText(e.Length));
        } else {
            table = ReadTable(e);
        }
        if (table.size() < kMinTableLength) {
            // Without a usable XSDT the RSDT's entries are followed after all.
            if (sig == "XSDT") HasXsdt = 0;
            continue;
        }
        (this->*handler)(table);
    }
}

void TAcpiBase::BuildRsdt(const std::vector<u8>& t) {
    const u32 len = TableLen(t);
    // Entries are 32-bit addresses after the 36-byte header, so a length of 44 gives two entries,
    // at 36 and 40.
    for (u32 off = 36; len >= 36 && off + 4 <= len; off += 4) AddTable(0, 1, Get(t, len, off, 4));
}

void TAcpiBase::BuildXsdt(const std::vector<u8>& t) {
    const u32 len = TableLen(t);
    // The same walk with 64-bit entries: a length of 52 gives entries at 36 and 44.
    for (u32 off = 36; len >= 36 && off + 8 <= len; off += 8) AddTable(0, 1, Get(t, len, off, 8));
}

void TAcpiBase::BuildFacp(const std::vector<u8>& t) {
    const u32 len = TableLen(t);
    // Field offsets follow the FADT layout, and fields beyond a short table read as 0.
    Pm1aEventBlock = static_cast<u16>(Get(t, len, 56, 4));
    SciInterrupt = static_cast<u32>(Get(t, len, 46, 2));
    PmTimerBlock = static_cast<u16>(Get(t, len, 76, 4));
    // Keeps 0x100 rather than 1 when bit 8 of the flags at offset 112 is set.
    PmTimer32Bit = static_cast<u16>(Get(t, len, 112, 4) & 0x100);
    SmiCommandPort = static_cast<u16>(Get(t, len, 48, 4));
    Cfg->Pm1aEventBlock = Pm1aEventBlock;
    Cfg->SciInterrupt = SciInterrupt;
    Cfg->PmTimerBlock = PmTimerBlock;
    Cfg->PmTimer32Bit = PmTimer32Bit;
    Cfg->SmiCommandPort = SmiCommandPort;
    // The 32-bit FACS and DSDT addresses are used when nonzero, otherwise the 64-bit ones at 132
    // and 140. A zero result adds nothing.
    u64 facs = Get(t, len, 36, 4);
    if (facs == 0) facs = Get(t, len, 132, 8);
    if (facs) AddTable(0, 1, facs);
    u64 dsdt = Get(t, len, 40, 4);
    if (dsdt == 0) dsdt = Get(t, len, 140, 8);
    if (dsdt) AddTable(0, 1, dsdt);
}

void TAcpiBase::BuildApic(const std::vector<u8>& t) {
    const u32 len = TableLen(t);
    // The local APIC address is at 36 and the interrupt structures start at 44. Each structure
    // gives its type and length in its first two bytes.
    LocalApicAddress = static_cast<u32>(Get(t, len, 36, 4));
    // A structure cut by the table's end is still read (its missing bytes
    // count as 0); the walk ends after it.
    for (u32 pos = 44; pos < len;) {
        const u32 type = static_cast<u32>(Get(t, len, pos, 1));
        const u32 slen = static_cast<u32>(Get(t, len, pos + 1, 1));
        // A zero length would never advance, so the walk stops.
        if (slen == 0) break;
        // For a type 1 (I/O APIC) entry of at least 12 bytes, the address at +4 is kept only when
        // the value at +8 is 0. A later match overwrites an earlier one.
        if (type == 1 && slen >= 12 && Get(t, len, pos + 8, 4) == 0) IoApicAddress = static_cast<u32>(Get(t, len, pos + 4, 4));
        pos += slen;
    }
}

void TAcpiBase::BuildEcdt(const std::vector<u8>& t) {
    const u32 len = TableLen(t);
    // Reads a byte at 36 and the 64-bit addresses at 40 and 52, narrowing the addresses to 16-bit
    // ports.
    Cfg->EcAddressSpace = static_cast<u8>(Get(t, len, 36, 1));
    Cfg->EcCommandPort = static_cast<u16>(Get(t, len, 40, 8));
    Cfg->EcDataPort = static_cast<u16>(Get(t, len, 52, 8));
}

void TAcpiBase::BuildMcfg(const std::vector<u8>& t) {
    const u32 len = TableLen(t);
    // Requires the header, 8 reserved bytes and one full 16-byte entry. The first entry's 64-bit
    // base is kept as 32 bits.
    if (len >= 44 + 16) McfgBase = static_cast<u32>(Get(t, len, 44, 8));
}

bool TAcpiBase::FindTable(const char* signature) {
    // Searches in list order. CurrentTable is left at the matching index, or at the last index
    // examined when nothing matches.
    for (size_t i = 0; i < Tables.size(); ++i) {
        CurrentTable = static_cast<int>(i);
        const AcpiTableEntry& e = Tables[i];
        u8 hdr[36] = {};
        if (e.InMemory) {
            if (!ReadWrite->ReadMemory(hdr, sizeof hdr, e.Address)) continue;
        } else {
            if (e.Copy.size() < 4) continue;
            std::memcpy(hdr, e.Copy.data(), std::min<size_t>(e.Copy.size(), sizeof hdr));
        }
        // A signature of any length other than 4 never matches.
        if (std::strncmp(reinterpret_cast<const char*>(hdr), signature, 4) == 0 && std::strlen(signature) == 4) return true;
    }
    return false;
}
