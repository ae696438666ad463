// Pixmaps saved as PNG through libpng's simplified interface, as straight
// BGRA.
#include <png.h>

#include <cstring>

#include "ui/Codecs.h"

bool EncodePng(const TPixmap& pixmap, std::vector<u8>& out) {
    out.clear();
    // An empty pixmap writes nothing and leaves out cleared.
    if (pixmap.Empty()) return false;
    std::vector<u8> straight(static_cast<size_t>(pixmap.Width()) * pixmap.Height() * 4);
    u8* dst = straight.data();
    for (int y = 0; y < pixmap.Height(); ++y) {
        const u32* row = pixmap.Row(y);
        for (int x = 0; x < pixmap.Width(); ++x, dst += 4) {
            // PNG stores straight alpha, so each pixel is unpremultiplied and laid out as blue,
            // green, red, alpha bytes.
            u32 argb = Unpremultiply(row[x]);
            dst[0] = argb & 0xFF;
            dst[1] = (argb >> 8) & 0xFF;
            dst[2] = (argb >> 16) & 0xFF;
            dst[3] = argb >> 24;
        }
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(pixmap.Width());
    image.height = static_cast<png_uint_32>(pixmap.Height());
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // One pass measures the encoded size and the next writes into a buffer of that size; out is
    // trimmed to what was written.
    if (!png_image_write_get_memory_size(image, size, 0, straight.data(), 0, nullptr)) return false;
    out.resize(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, straight.data(), 0, nullptr)) {
        out.clear();
        return false;
    }
    out.resize(size);
    return true;
}
