#pragma once
// A decoded picture of the theme and model catalogues: its size and its
// pixels, row by row from the top, each 0xAARRGGBB premultiplied by its
// alpha, as the window draws them (so a window's image shows them without
// a copy). PNG and JPEG pictures are decoded by the shared decoders
// (codecs/); the kind is taken from the file's first bytes, not its name.
// A picture that cannot be decoded leaves the object empty.
#include <memory>
#include <string>
#include <vector>

#include "base/Types.h"

class TArgbPicture {
public:
    // Pictures larger than this on either side, or in all, are refused.
    static constexpr int kMaxSide = 8192;
    static constexpr size_t kMaxPixels = 16u << 20;
    static constexpr size_t kMaxFileSize = 32u << 20;

    // Replaces the picture with the one in the file; false (and empty) when
    // the file cannot be read or decoded.
    bool LoadFromFile(const std::string& path);
    // The same from encoded bytes in memory.
    bool LoadFromMemory(const u8* data, size_t size);
    void Clear();

    bool Empty() const { return !Pixels; }
    int Width() const { return PictureWidth; }
    int Height() const { return PictureHeight; }
    // Straight (not premultiplied) ARGB: exact where opaque, within
    // rounding where partly transparent; 0 outside the picture.
    u32 Pixel(int x, int y) const;
    // The premultiplied pixels (none when empty).
    const std::vector<u32>& PremultipliedData() const;
    // The same for a holder that may outlive the picture. A load replaces
    // them and never changes them.
    std::shared_ptr<const std::vector<u32>> SharedPremultipliedData() const { return Pixels; }

private:
    int PictureWidth = 0;
    int PictureHeight = 0;
    std::shared_ptr<const std::vector<u32>> Pixels;
};
