/*
 * Lays the entry point and the table into one file image, with the table address set to the
 * table's file offset, and writes it out.
 */
#include "sim/tables/SmbiosDump.h"

#include "os/Error.h"
#include "os/Files.h"
#include "sim/tables/Smbios.h"

namespace sim::tables {

Bytes BuildSmbiosDump(u8 major, u8 minor, const Bytes& table) {
    Bytes dump = BuildSmbiosEntryPoint(major, minor, kSmbiosDumpTableOffset, table);
    // Pads the 31-byte entry point with one zero byte so the table starts at offset 32.
    dump.resize(kSmbiosDumpTableOffset, 0);
    dump.insert(dump.end(), table.begin(), table.end());
    return dump;
}

bool WriteSmbiosDump(const std::string& path, u8 major, u8 minor, const Bytes& table, std::string* error) {
    Bytes dump = BuildSmbiosDump(major, minor, table);
    if (os::WriteWholeFile(path, dump.data(), dump.size(), 0644)) return true;
    // error may be null, in which case the reason is dropped.
    if (error) *error = path + ": " + os::FormatMessageText(os::GetLastError());
    return false;
}

}  // namespace sim::tables
