/*
 * Picks a decoder by the file's leading bytes: the 8-byte PNG signature, or FF D8 FF for JPEG.
 * Anything else, or too few bytes, fails with a reason.
 */
#include "codecs/Picture.h"

#include <cstring>

TImageFormat DetectImageFormat(const u8* data, size_t size) {
    static const u8 png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size >= 8 && std::memcmp(data, png, 8) == 0) return TImageFormat::Png;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return TImageFormat::Jpeg;
    return TImageFormat::Unknown;
}

bool DecodePicture(const u8* data, size_t size, const TPictureAllocator& allocate, std::string& error) {
    // Null data is never read: it goes straight to the unknown-format error.
    switch (data ? DetectImageFormat(data, size) : TImageFormat::Unknown) {
        case TImageFormat::Png:
            return DecodePng(data, size, allocate, error);
        case TImageFormat::Jpeg:
            return DecodeJpeg(data, size, allocate, error);
        case TImageFormat::Unknown:
            break;
    }
    error = "unknown picture format";
    return false;
}
