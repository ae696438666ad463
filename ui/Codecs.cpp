/*
 * Adapts the shared picture decoders to TPixmap. Each public decoder gives its codec an allocator
 * that builds the pixmap once the picture's size is known, so the decoded rows are written
 * straight into the pixmap's surface.
 */
#include "ui/Codecs.h"

namespace {

using TDecoder = bool (*)(const u8*, size_t, const TPictureAllocator&, std::string&);

// Decodes straight into a new pixmap's surface; `out` changes only on success.
bool DecodeInto(TDecoder decode, const u8* data, size_t size, TPixmap& out, std::string& error) {
    TPixmap pixmap;
    auto allocate = [&pixmap](int width, int height, std::string& why) {
        // When the size is refused or the pixmap cannot be made, the allocator returns empty rows
        // and puts the reason in `why`.
        if (!TPixmap::SizeAllowed(width, height)) {
            why = "picture too large";
            return TPictureRows{};
        }
        pixmap = TPixmap(width, height);
        if (pixmap.Empty()) {
            why = "out of memory";
            return TPictureRows{};
        }
        return TPictureRows{pixmap.Row(0), static_cast<size_t>(cairo_image_surface_get_stride(pixmap.Surface()))};
    };
    if (!decode(data, size, allocate, error)) return false;
    // The pixels were written through raw row pointers, so the pixmap is marked changed before it
    // is moved into `out`.
    pixmap.MarkDirty();
    out = std::move(pixmap);
    return true;
}

}  // namespace

bool DecodePng(const u8* data, size_t size, TPixmap& out, std::string& error) {
    return DecodeInto(&::DecodePng, data, size, out, error);
}

bool DecodeJpeg(const u8* data, size_t size, TPixmap& out, std::string& error) {
    return DecodeInto(&::DecodeJpeg, data, size, out, error);
}

bool DecodeImage(const u8* data, size_t size, TPixmap& out, std::string& error) {
    return DecodeInto(&DecodePicture, data, size, out, error);
}
