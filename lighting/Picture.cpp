/*
 * Fills TArgbPicture from a file or from memory. LoadFromFile reads at most kMaxFileSize bytes and
 * passes them to LoadFromMemory. LoadFromMemory clears the picture, then gives DecodePicture an
 * allocate callback that checks the size and provides the row buffer. Size and pixels are
 * published only after a successful decode, so any failure leaves the picture empty. Pixel turns
 * one stored premultiplied pixel back into straight ARGB.
 */
#include "lighting/Picture.h"

#include <new>

#include "codecs/Picture.h"
#include "common/Argb.h"
#include "lighting/Fileio.h"

namespace {

// u64 keeps the product from overflowing. 8192 x 2048 is exactly kMaxPixels and passes; 8192 x
// 2049 is refused.
bool SizeAllowed(u64 width, u64 height) {
    return width > 0 && height > 0 && width <= TArgbPicture::kMaxSide && height <= TArgbPicture::kMaxSide &&
           width * height <= TArgbPicture::kMaxPixels;
}

}  // namespace

bool TArgbPicture::LoadFromFile(const std::string& path) {
    std::vector<u8> bytes;
    if (!ReadRegularFile(path, kMaxFileSize, bytes)) {
        Clear();
        return false;
    }
    return LoadFromMemory(bytes.data(), bytes.size());
}

bool TArgbPicture::LoadFromMemory(const u8* data, size_t size) {
    // Cleared first, so every early return below leaves the picture empty.
    Clear();
    if (!data) return false;
    int width = 0, height = 0;
    auto pixels = std::make_shared<std::vector<u32>>();
    auto allocate = [&](int w, int h, std::string& error) {
        if (!SizeAllowed(static_cast<u64>(w), static_cast<u64>(h))) {
            error = "picture too large";
            return TPictureRows{};
        }
        try {
            pixels->resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        } catch (const std::bad_alloc&) {
            error = "out of memory";
            return TPictureRows{};
        }
        width = w;
        height = h;
        // The row stride is the width times 4 bytes: 400 bytes for a 100-pixel row.
        return TPictureRows{pixels->data(), static_cast<size_t>(w) * sizeof(u32)};
    };
    std::string error;
    // The error text is dropped; on failure the picture stays as Clear left it.
    if (!DecodePicture(data, size, allocate, error)) return false;
    PictureWidth = width;
    PictureHeight = height;
    Pixels = std::move(pixels);
    return true;
}

void TArgbPicture::Clear() {
    PictureWidth = PictureHeight = 0;
    Pixels.reset();
}

const std::vector<u32>& TArgbPicture::PremultipliedData() const {
    // A static empty vector gives an empty picture a reference that stays valid.
    static const std::vector<u32> none;
    return Pixels ? *Pixels : none;
}

u32 TArgbPicture::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= PictureWidth || y >= PictureHeight) return 0;
    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(PictureWidth) + static_cast<size_t>(x);
    return Unpremultiply((*Pixels)[at]);
}
