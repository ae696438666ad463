#pragma once
// Byte-level helpers shared by the firmware-table builders: little-endian
// stores into a byte vector and the 8-bit checksums the tables carry.
#include <cstddef>
#include <string_view>
#include <vector>

#include "base/Types.h"

namespace sim::tables {

using Bytes = std::vector<u8>;

// Little-endian stores; the vector grows when the field lies past its end.
void PutU8(Bytes& b, size_t off, u8 v);
void PutU16(Bytes& b, size_t off, u16 v);
void PutU32(Bytes& b, size_t off, u32 v);
void PutU64(Bytes& b, size_t off, u64 v);

// Copies the text into a field of `width` bytes, cut or padded with `pad`.
void PutText(Bytes& b, size_t off, std::string_view text, size_t width, char pad = ' ');

u16 GetU16(const Bytes& b, size_t off);
u32 GetU32(const Bytes& b, size_t off);
u64 GetU64(const Bytes& b, size_t off);

// 8-bit sum of bytes [begin, begin + len).
u8 Sum8(const u8* data, size_t len);
u8 Sum8(const Bytes& b, size_t begin, size_t len);

// Sets the byte at `at` so that bytes [begin, begin + len) sum to 0.
void FixChecksum(Bytes& b, size_t at, size_t begin, size_t len);

}  // namespace sim::tables
