// PNG through libpng's simplified interface: any colour type, bit depth,
// palette or transparency chunk comes out as 8-bit straight BGRA, decoded
// into the caller's rows and premultiplied there.
#include <png.h>

#include <bit>
#include <cstring>

#include "codecs/Picture.h"
#include "common/Argb.h"

// BGRA bytes are the 0xAARRGGBB words of a little-endian machine.
static_assert(std::endian::native == std::endian::little);

bool DecodePng(const u8* data, size_t size, const TPictureAllocator& allocate, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    const int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
    TPictureRows rows = allocate(width, height, error);
    if (!rows.First) {
        png_image_free(&image);
        return false;
    }
    const bool opaque = (image.format & PNG_FORMAT_FLAG_ALPHA) == 0;
    image.format = PNG_FORMAT_BGRA;
    // The stride counts components, which are bytes in an 8-bit format.
    if (!png_image_finish_read(&image, nullptr, rows.First, static_cast<png_int_32>(rows.Stride), nullptr)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    if (!opaque) {
        auto* first = reinterpret_cast<u8*>(rows.First);
        for (int y = 0; y < height; ++y) {
            u32* row = reinterpret_cast<u32*>(first + static_cast<size_t>(y) * rows.Stride);
            for (int x = 0; x < width; ++x) row[x] = Premultiply(row[x]);
        }
    }
    return true;
}
