/*
 * Fills a zeroed 64-byte buffer with the spec's fields at the header's offsets, so bytes no field
 * names stay zero.
 */
#include "sim/tables/BiosInfoRecord.h"

namespace sim::tables {

Bytes BuildBiosInfoRecord(const BiosInfoSpec& spec) {
    Bytes b(kBiosInfoSize, 0);
    PutText(b, BIR_SIGNATURE, kBiosInfoSignature, 8);
    PutU8(b, BIR_STRUCT_VERSION, spec.structVersion);
    PutText(b, BIR_MODEL_TEXT, spec.model, BIR_MODEL_TEXT_SIZE, '\0');
    PutU8(b, BIR_VERSION_PREFIX, static_cast<u8>(spec.versionPrefix));
    PutU8(b, BIR_VERSION_MAJOR, spec.versionMajor);
    PutU8(b, BIR_VERSION_MINOR, spec.versionMinor);
    PutU8(b, BIR_VERSION_SUFFIX, static_cast<u8>(spec.versionSuffix));
    PutU16(b, BIR_YEAR, spec.year);
    PutU8(b, BIR_MONTH, spec.month);
    PutU8(b, BIR_DAY, spec.day);
    PutU8(b, BIR_SUFFIX_CHAR1, static_cast<u8>(spec.suffixChar1));
    PutU8(b, BIR_SUFFIX_CHAR2, static_cast<u8>(spec.suffixChar2));
    PutU8(b, BIR_SUFFIX_NUMBER, spec.suffixNumber);
    // Byte 63 lies inside the summed range, so it is fixed only after every other field is
    // written; any later write breaks the zero sum.
    FixChecksum(b, BIR_CHECKSUM, 0, kBiosInfoSize);
    return b;
}

}  // namespace sim::tables
