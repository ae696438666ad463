#pragma once
// Writes a board's SMBIOS as a binary dump file: the 31-byte entry point at
// offset 0 with its table address pointing at offset 32 of the file, and the
// structure table from offset 32 (the layout DMI decoders read with their
// "from dump" option).
#include <string>

#include "sim/tables/TableBytes.h"

namespace sim::tables {

inline constexpr u32 kSmbiosDumpTableOffset = 32;

// The dump's bytes for a table and its SMBIOS version.
Bytes BuildSmbiosDump(u8 major, u8 minor, const Bytes& table);

// Writes the dump to `path` through a temporary file renamed over it.
// False with a reason in `error` when the file cannot be written.
bool WriteSmbiosDump(const std::string& path, u8 major, u8 minor, const Bytes& table, std::string* error);

}  // namespace sim::tables
