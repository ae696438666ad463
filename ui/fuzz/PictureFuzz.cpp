// libFuzzer target: any bytes as a picture file. Nothing may crash, hang or
// overrun; what decodes must have an allowed size. The first byte may ask
// for a PNG signature and a well-formed header chunk (made of the next 13
// bytes) or a JPEG start in front of the rest, so that the decoders get
// past their first checks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <zlib.h>
#include <vector>

#include "ui/Codecs.h"

namespace {

void PutBig(std::vector<u8>& out, u32 v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<u8>(v >> shift));
}

std::vector<u8> Shape(const uint8_t* data, size_t size) {
    if (size == 0) return {};
    u8 mode = data[0] % 3;
    ++data;
    --size;
    std::vector<u8> out;
    if (mode == 1 && size >= 13) {
        static const u8 signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        out.assign(signature, signature + 8);
        PutBig(out, 13);
        size_t typeAt = out.size();
        out.insert(out.end(), {'I', 'H', 'D', 'R'});
        out.insert(out.end(), data, data + 13);
        PutBig(out, static_cast<u32>(crc32(0, &out[typeAt], 17)));
        data += 13;
        size -= 13;
    } else if (mode == 2) {
        out = {0xFF, 0xD8, 0xFF};
    }
    out.insert(out.end(), data, data + size);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<u8> file = Shape(data, size);
    TPixmap pixmap;
    std::string error;
    if (DecodeImage(file.data(), file.size(), pixmap, error)) {
        if (!TPixmap::SizeAllowed(pixmap.Width(), pixmap.Height())) __builtin_trap();
        std::vector<u8> png;
        EncodePng(pixmap, png);
    } else if (error.empty()) {
        __builtin_trap();  // a refusal always says why
    }
    return 0;
}
