#pragma once
// The maker's 64-byte BIOS information record as the board's firmware keeps
// it: signature, layout version, model text, version and date fields, and a
// checksum byte that makes all 64 bytes sum to 0.
#include <string>

#include "sim/tables/TableBytes.h"

namespace sim::tables {

inline constexpr size_t kBiosInfoSize = 64;
// The record's signature; the board check searches memory for it.
inline constexpr char kBiosInfoSignature[9] = "$BRKINFO";

// Byte offsets of the record.
inline constexpr size_t BIR_SIGNATURE = 0;
inline constexpr size_t BIR_STRUCT_VERSION = 8;
inline constexpr size_t BIR_CHECKSUM = 63;  // ours: makes the record sum to 0
inline constexpr size_t BIR_MODEL_TEXT = 10;
inline constexpr size_t BIR_MODEL_TEXT_SIZE = 32;
inline constexpr size_t BIR_VERSION_PREFIX = 42;
inline constexpr size_t BIR_VERSION_MAJOR = 43;
inline constexpr size_t BIR_VERSION_MINOR = 44;
inline constexpr size_t BIR_VERSION_SUFFIX = 45;
inline constexpr size_t BIR_YEAR = 46;
inline constexpr size_t BIR_MONTH = 48;
inline constexpr size_t BIR_DAY = 49;
inline constexpr size_t BIR_SUFFIX_CHAR1 = 57;
inline constexpr size_t BIR_SUFFIX_CHAR2 = 58;
inline constexpr size_t BIR_SUFFIX_NUMBER = 60;

struct BiosInfoSpec {
    u8 structVersion = 1;      // 1 and 2: prefix form; 3: suffix form
    std::string model;         // cut at 32 bytes; NUL padded
    char versionPrefix = 'P';
    u8 versionMajor = 1;
    u8 versionMinor = 0;
    char versionSuffix = '0';  // '0' or NUL: none
    u16 year = 2024;
    u8 month = 1;
    u8 day = 1;
    char suffixChar1 = 0;      // version 3 only
    char suffixChar2 = 0;
    u8 suffixNumber = 0;
};

// The 64 bytes of the record, summing to 0.
Bytes BuildBiosInfoRecord(const BiosInfoSpec& spec);

}  // namespace sim::tables
