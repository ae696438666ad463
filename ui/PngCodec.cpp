// PNG through libpng's simplified interface: any colour type, bit depth,
// palette or transparency chunk comes out as 8-bit straight BGRA, decoded
// into the pixmap and premultiplied there.
#include <png.h>

#include <bit>
#include <cstring>

#include "ui/Codecs.h"

bool DecodePng(const u8* data, size_t size, TPixmap& out, std::string& error) {
    png_image image;
    // The simplified interface wants a zeroed png_image with only its version set before
    // begin_read.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        // libpng leaves its reason in image.message, and png_image_free releases whatever
        // begin_read allocated.
        error = image.message;
        png_image_free(&image);
        return false;
    }
    // The header's size is checked before any allocation, so a file claiming huge dimensions fails
    // with a message.
    if (!TPixmap::SizeAllowed(image.width, image.height)) {
        png_image_free(&image);
        error = "picture too large";
        return false;
    }
    // This is read before format is overwritten, because the file's own format tells whether it
    // carries alpha.
    const bool opaque = (image.format & PNG_FORMAT_FLAG_ALPHA) == 0;
    // Asking for BGRA makes libpng deliver 8-bit pixels with alpha, filled in as opaque where the
    // file had none.
    image.format = PNG_FORMAT_BGRA;
    TPixmap pixmap(static_cast<int>(image.width), static_cast<int>(image.height));
    if (pixmap.Empty()) {
        png_image_free(&image);
        error = "out of memory";
        return false;
    }
    // Straight into the surface: BGRA bytes are the ARGB32 words of a
    // little-endian machine, one cairo row (width x 4 bytes) per row.
    static_assert(std::endian::native == std::endian::little);
    const int stride = cairo_image_surface_get_stride(pixmap.Surface());
    // Passing cairo's stride lets libpng fill the pixmap's own rows, padding included; the
    // background and colormap arguments are null.
    if (!png_image_finish_read(&image, nullptr, pixmap.Row(0), stride, nullptr)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    // Opaque pictures skip premultiplying, since an alpha of 0xFF leaves each colour as it is.
    if (!opaque) {
        for (int y = 0; y < pixmap.Height(); ++y) {
            u32* row = pixmap.Row(y);
            for (int x = 0; x < pixmap.Width(); ++x) row[x] = Premultiply(row[x]);
        }
    }
    // libpng wrote past cairo, so the surface is marked dirty.
    pixmap.MarkDirty();
    out = std::move(pixmap);
    return true;
}

bool EncodePng(const TPixmap& pixmap, std::vector<u8>& out) {
    out.clear();
    if (pixmap.Empty()) return false;
    // The straight pixels are packed with no padding, width*height*4 bytes, so 3x2 pixels take 24
    // bytes.
    std::vector<u8> straight(static_cast<size_t>(pixmap.Width()) * pixmap.Height() * 4);
    u8* dst = straight.data();
    for (int y = 0; y < pixmap.Height(); ++y) {
        const u32* row = pixmap.Row(y);
        for (int x = 0; x < pixmap.Width(); ++x, dst += 4) {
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
    // The first call only measures the encoded size, a row stride of 0 meaning packed rows, and
    // the second writes into a buffer that large; the final resize keeps the size it reports.
    if (!png_image_write_get_memory_size(image, size, 0, straight.data(), 0, nullptr)) return false;
    out.resize(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, straight.data(), 0, nullptr)) {
        out.clear();
        return false;
    }
    out.resize(size);
    return true;
}
