#pragma once
// The 8-bit sum that firmware tables and records use as their checksum: a
// table is valid when all its bytes sum to 0.
#include <cstddef>

#include "base/Types.h"

inline u8 ByteSum(const u8* bytes, size_t length) {
    u8 sum = 0;
    for (size_t i = 0; i < length; ++i) sum = static_cast<u8>(sum + bytes[i]);
    return sum;
}
