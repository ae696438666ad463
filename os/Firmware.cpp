/*
 * Publishes firmware tables as files under a machine folder's "firmware" folder and serves them
 * back through GetSystemFirmwareTable. ACPI tables are files named by their four-character
 * signature under "acpi/tables". SMBIOS data is kept as an entry point plus a structure table
 * under "dmi/tables", and reading it joins them into one buffer. Publishing clears the folder
 * first, so tables from an earlier publish never linger. An "unavailable" marker file makes
 * FindGetSystemFirmwareTable return null.
 */
#include "os/Firmware.h"

#include <cctype>
#include <cstring>
#include <filesystem>

#include "os/Error.h"
#include "os/Files.h"
#include "os/Sysroot.h"

namespace os {
namespace {

namespace fs = std::filesystem;

// A larger file makes ReadWholeFile fail, and the caller then reports ERROR_NOT_SUPPORTED.
constexpr u64 kMaxTableFile = 64ull << 20;  // nothing firmware publishes is larger
constexpr const char* kUnavailableMarker = "unavailable";

std::string FirmwareFolderOf(const std::string& machineFolder) { return machineFolder + "/firmware"; }

bool ReadFile(const fs::path& path, std::vector<u8>& out) { return ReadWholeFile(path.string(), out, kMaxTableFile); }

bool WriteFile(const fs::path& path, const std::vector<u8>& bytes) {
    return WriteWholeFile(path.string(), bytes.data(), bytes.size());
}

// The inverse of FirmwareTableId, taking bytes from the low one up: FirmwareTableId("FACP") puts
// 'F' in bits 0-7 and 'P' in bits 24-31, and this gives "FACP" back.
std::string SignatureOf(u32 tableId) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(tableId >> (8 * i));
    return s;
}

// Letters, digits, '_' and space only, so a signature can never hold '/' or '.' and always names a
// file inside the tables folder.
bool SafeSignature(const std::string& s) {
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ' ')) return false;
    return s.size() == 4;
}

// The first table of a signature: "<SIG>", else the kernel's numbered
// copies "<SIG>1", "<SIG>2" ...
bool LoadAcpi(const fs::path& root, u32 tableId, std::vector<u8>& out) {
    std::string sig = SignatureOf(tableId);
    if (!SafeSignature(sig)) return false;
    fs::path dir = root / "acpi" / "tables";
    return ReadFile(dir / sig, out) || ReadFile(dir / (sig + "1"), out);
}

// The raw SMBIOS data from the entry point and the structure table.
bool LoadSmbios(const fs::path& root, std::vector<u8>& out) {
    std::vector<u8> ep, table;
    fs::path dir = root / "dmi" / "tables";
    if (!ReadFile(dir / "smbios_entry_point", ep) || !ReadFile(dir / "DMI", table)) return false;
    u8 major = 0, minor = 0, revision = 0;
    // The SMBIOS 3 entry point ("_SM3_", 24 bytes) keeps major, minor and document revision at
    // offsets 7-9; the 2.x one ("_SM_", 31 bytes) keeps them at 6, 7 and 0x1E.
    if (ep.size() >= 0x18 && std::memcmp(ep.data(), "_SM3_", 5) == 0) {
        major = ep[7], minor = ep[8], revision = ep[9];
    } else if (ep.size() >= 0x1F && std::memcmp(ep.data(), "_SM_", 4) == 0) {
        major = ep[6], minor = ep[7], revision = ep[0x1E];
    } else {
        return false;
    }
    // Keeps the 8-byte header plus the table within a u32 size.
    if (table.size() > 0xFFFFFFFFu - 8) return false;
    // Header as in the RawSMBIOSData layout: byte 0 zero, bytes 1-3 the version, bytes 4-7 the
    // table length low byte first (a 0x1234-byte table gives 34 12 00 00).
    out.assign(8, 0);
    out[1] = major;
    out[2] = minor;
    out[3] = revision;
    u32 len = static_cast<u32>(table.size());
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<u8>(len >> (8 * i));
    out.insert(out.end(), table.begin(), table.end());
    return true;
}

}  // namespace

u32 FirmwareTableId(std::string_view signature) {
    u32 id = 0;
    for (size_t i = 0; i < 4 && i < signature.size(); ++i)
        id |= static_cast<u32>(static_cast<u8>(signature[i])) << (8 * i);
    return id;
}

std::string FirmwareRoot() { return FirmwareFolderOf(MachineFolder()); }

u32 GetSystemFirmwareTable(u32 provider, u32 tableId, void* buffer, u32 size) {
    if (provider != FIRMWARE_PROVIDER_ACPI && provider != FIRMWARE_PROVIDER_RSMB) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A machine that published no tables has none.
    const fs::path root = FirmwareRoot();
    std::vector<u8> data;
    // The folder check comes first, so a machine with nothing published fails without trying any
    // file.
    const bool found = FolderExists(root.string()) &&
                       (provider == FIRMWARE_PROVIDER_ACPI ? LoadAcpi(root, tableId, data) : LoadSmbios(root, data));
    if (!found || data.size() > 0xFFFFFFFFu) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    u32 need = static_cast<u32>(data.size());
    // A null or short buffer is the size query: the needed size comes back with
    // ERROR_INSUFFICIENT_BUFFER, and the caller calls again with room.
    if (!buffer || size < need) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return need;
    }
    std::memcpy(buffer, data.data(), need);
    return need;
}

GetSystemFirmwareTableFn FindGetSystemFirmwareTable() {
    return FileExists(FirmwareRoot() + "/" + kUnavailableMarker) ? nullptr : &GetSystemFirmwareTable;
}

bool PublishSimulatedFirmware(const FirmwareTables& tables) { return PublishSimulatedFirmware(tables, MachineFolder()); }

bool PublishSimulatedFirmware(const FirmwareTables& tables, const std::string& machineFolder) {
    const fs::path root = FirmwareFolderOf(machineFolder);
    // RemoveFolderTree also succeeds when the folder is missing, so a first publish goes through.
    if (!RemoveFolderTree(root.string())) return false;
    if (!CreateFolders((root / "acpi" / "tables").string()) || !CreateFolders((root / "dmi" / "tables").string()))
        return false;
    // Only the empty marker is written; the table folders stay empty.
    if (!tables.available) return WriteFile(root / kUnavailableMarker, {});
    bool ok = true;
    for (const auto& [sig, bytes] : tables.acpi) {
        if (!SafeSignature(sig)) {
            ok = false;
            continue;
        }
        fs::path p = root / "acpi" / "tables" / sig;
        std::error_code ec;
        // Repeated signatures get numbered names from 2: a first "SSDT" is stored as "SSDT", the
        // next as "SSDT2", then "SSDT3".
        for (int n = 2; fs::exists(fs::symlink_status(p, ec)); ++n)
            p = root / "acpi" / "tables" / (sig + std::to_string(n));
        ok = WriteFile(p, bytes) && ok;
    }
    // Both SMBIOS files are written only together, since LoadSmbios needs both.
    if (!tables.smbiosEntryPoint.empty()) {
        ok = WriteFile(root / "dmi" / "tables" / "smbios_entry_point", tables.smbiosEntryPoint) && ok;
        ok = WriteFile(root / "dmi" / "tables" / "DMI", tables.smbiosTable) && ok;
    }
    return ok;
}

void RemoveSimulatedFirmware() { RemoveFolderTree(FirmwareRoot()); }

// Each byte becomes exactly one wide character; bytes below 0x80 and from 0xA0 up keep their value
// (0xE9 stays U+00E9), and only 0x80-0x9F go through the table.
std::wstring WideFromCodePage1252(std::string_view text) {
    // 0x80-0x9F differ from Latin-1; undefined positions become U+FFFD.
    static const char16_t kHigh[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::wstring out;
    out.reserve(text.size());
    for (char ch : text) {
        u8 c = static_cast<u8>(ch);
        out.push_back(c >= 0x80 && c < 0xA0 ? static_cast<wchar_t>(kHigh[c - 0x80]) : static_cast<wchar_t>(c));
    }
    return out;
}

}  // namespace os
