#pragma once
// TPixmap: the pixel store under every picture, bitmap and window frame: a
// cairo ARGB32 image surface. cairo keeps colour premultiplied by alpha;
// Pixel and SetPixel speak straight (not premultiplied) 0xAARRGGBB, so
// "set the colour, keep the transparency" is SetPixel with the old alpha.
//
// A copy has the same pixels as the original and changes apart from it; it
// shares the surface until one of them is written (Row for writing,
// SetPixel, Fill, DrawingSurface), which then takes a private copy first.
// So a surface taken to draw on must not be kept across a copy.
#include <cairo.h>

#include <memory>

#include "common/Argb.h"
#include "base/Types.h"

class TPixmap {
public:
    // The largest picture accepted: each side and the pixel count.
    static constexpr int MaxSide = 16384;
    static constexpr i64 MaxPixels = i64(1) << 25;

    TPixmap() = default;
    // Transparent black pixels; an empty pixmap when the size is 0 or
    // beyond the limits above.
    TPixmap(int width, int height);
    // Shows premultiplied pixels that `owner` keeps, without a copy; the
    // pixmap keeps `owner` alive and never writes them (a write makes a
    // private copy first).
    static TPixmap Borrowing(std::shared_ptr<const void> owner, const u32* pixels, int width, int height);
    TPixmap(const TPixmap& other) = default;
    TPixmap(TPixmap&& other) noexcept;
    TPixmap& operator=(TPixmap other) noexcept;

    static bool SizeAllowed(i64 width, i64 height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return surface_ == nullptr; }
    // True while the pixels are shared with another pixmap or borrowed.
    bool Shared() const;

    // Straight ARGB of one pixel; 0 outside the pixmap.
    u32 Pixel(int x, int y) const;
    // Sets one pixel from straight ARGB; nothing outside the pixmap.
    void SetPixel(int x, int y, u32 argb);
    // Every pixel to one straight ARGB value.
    void Fill(u32 argb);

    // Raw premultiplied rows for bulk work: call MarkDirty after writing.
    u32* Row(int y);
    const u32* Row(int y) const;
    void MarkDirty();

    // The surface to draw from or read (null when empty).
    cairo_surface_t* Surface() const { return surface_.get(); }
    // The surface to draw on, this pixmap's own (null when empty).
    cairo_surface_t* DrawingSurface();

private:
    // Takes a private copy of shared or borrowed pixels.
    void Unshare();

    std::shared_ptr<cairo_surface_t> surface_;
    bool borrowed_ = false;
    int width_ = 0;
    int height_ = 0;
};

// Gives every pixel the colour (red, green, blue) and keeps its
// transparency: a shape drawn in white with alpha shows in that colour.
void RecolourKeepingAlpha(TPixmap& pixmap, u8 red, u8 green, u8 blue);
