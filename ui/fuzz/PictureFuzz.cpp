// libFuzzer target: any bytes as a picture file. Nothing may crash, hang or
// overrun; what decodes must have an allowed size.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/Codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TPixmap pixmap;
    std::string error;
    if (DecodeImage(data, size, pixmap, error)) {
        if (!TPixmap::SizeAllowed(pixmap.Width(), pixmap.Height())) __builtin_trap();
        std::vector<u8> png;
        EncodePng(pixmap, png);
    } else if (error.empty()) {
        __builtin_trap();  // a refusal always says why
    }
    return 0;
}
