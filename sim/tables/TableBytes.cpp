/*
 * Little-endian field access and 8-bit checksums on growable byte vectors. Stores and FixChecksum
 * first extend the vector with zeros, so a field may be written past its end. Reads treat missing
 * bytes as 0, and the vector form of Sum8 clamps its range to the vector.
 */
#include "sim/tables/TableBytes.h"

#include "common/Checksum.h"

namespace sim::tables {
namespace {

void Grow(Bytes& b, size_t end) {
    if (b.size() < end) b.resize(end, 0);
}

u64 GetLe(const Bytes& b, size_t off, size_t n) {
    u64 v = 0;
    // Bytes past the end count as 0, so a short vector yields a partly filled value instead of an
    // out-of-range read.
    for (size_t i = 0; i < n; ++i) {
        if (off + i < b.size()) v |= static_cast<u64>(b[off + i]) << (8 * i);
    }
    return v;
}

void PutLe(Bytes& b, size_t off, u64 v, size_t n) {
    Grow(b, off + n);
    for (size_t i = 0; i < n; ++i) b[off + i] = static_cast<u8>(v >> (8 * i));
}

}  // namespace

void PutU8(Bytes& b, size_t off, u8 v) { PutLe(b, off, v, 1); }
void PutU16(Bytes& b, size_t off, u16 v) { PutLe(b, off, v, 2); }
void PutU32(Bytes& b, size_t off, u32 v) { PutLe(b, off, v, 4); }
void PutU64(Bytes& b, size_t off, u64 v) { PutLe(b, off, v, 8); }

void PutText(Bytes& b, size_t off, std::string_view text, size_t width, char pad) {
    Grow(b, off + width);
    for (size_t i = 0; i < width; ++i) {
        b[off + i] = static_cast<u8>(i < text.size() ? text[i] : pad);
    }
}

u16 GetU16(const Bytes& b, size_t off) { return static_cast<u16>(GetLe(b, off, 2)); }
u32 GetU32(const Bytes& b, size_t off) { return static_cast<u32>(GetLe(b, off, 4)); }
u64 GetU64(const Bytes& b, size_t off) { return GetLe(b, off, 8); }

u8 Sum8(const u8* data, size_t len) { return ByteSum(data, len); }

u8 Sum8(const Bytes& b, size_t begin, size_t len) {
    // A start at or past the end sums to 0, and a range running past the end is cut to the vector.
    if (begin >= b.size()) return 0;
    if (len > b.size() - begin) len = b.size() - begin;
    return Sum8(b.data() + begin, len);
}

void FixChecksum(Bytes& b, size_t at, size_t begin, size_t len) {
    Grow(b, begin + len);
    Grow(b, at + 1);
    // Zeroed first so the old checksum byte does not enter the sum when it lies inside the range.
    // Example: other bytes summing to 0x37 give 0xC9; a sum of 0 gives 0x100, which truncates to
    // 0.
    b[at] = 0;
    b[at] = static_cast<u8>(0x100 - Sum8(b, begin, len));
}

}  // namespace sim::tables
