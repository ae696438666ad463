#include "ui/Codecs.h"

#include <cstring>

TImageFormat DetectImageFormat(const u8* data, size_t size) {
    static const u8 png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size >= 8 && std::memcmp(data, png, 8) == 0) return TImageFormat::Png;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return TImageFormat::Jpeg;
    return TImageFormat::Unknown;
}

bool DecodeImage(const u8* data, size_t size, TPixmap& out, std::string& error) {
    switch (DetectImageFormat(data, size)) {
        case TImageFormat::Png:
            return DecodePng(data, size, out, error);
        case TImageFormat::Jpeg:
            return DecodeJpeg(data, size, out, error);
        case TImageFormat::Unknown:
            break;
    }
    error = "unknown picture format";
    return false;
}
