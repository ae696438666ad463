// The picture decoder under hostile PNG and JPEG bytes: it decodes or
// refuses, and a decoded picture holds exactly width x height pixels.
#include <cstdlib>

#include "lighting/Picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TArgbPicture picture;
    if (picture.LoadFromMemory(data, size)) {
        const size_t pixels = static_cast<size_t>(picture.Width()) * static_cast<size_t>(picture.Height());
        if (picture.PremultipliedData().size() != pixels || pixels == 0) std::abort();
        picture.Pixel(picture.Width() - 1, picture.Height() - 1);
    } else if (!picture.Empty()) {
        std::abort();
    }
    return 0;
}
