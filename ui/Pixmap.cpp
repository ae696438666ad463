#include "ui/Pixmap.h"

#include <cstring>
#include <utility>

namespace {

u32 Scale(u32 channel, u32 alpha) { return (channel * alpha + 127) / 255; }

}  // namespace

u32 Premultiply(u32 argb) {
    u32 a = argb >> 24;
    if (a == 255) return argb;
    if (a == 0) return 0;
    u32 r = Scale((argb >> 16) & 0xFF, a), g = Scale((argb >> 8) & 0xFF, a), b = Scale(argb & 0xFF, a);
    return (a << 24) | (r << 16) | (g << 8) | b;
}

u32 Unpremultiply(u32 p) {
    u32 a = p >> 24;
    if (a == 255) return p;
    if (a == 0) return 0;
    auto un = [a](u32 c) {
        u32 v = (c * 255 + a / 2) / a;
        return v > 255 ? 255u : v;
    };
    return (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
}

bool TPixmap::SizeAllowed(i64 width, i64 height) {
    return width > 0 && height > 0 && width <= MaxSide && height <= MaxSide && width * height <= MaxPixels;
}

TPixmap::TPixmap(int width, int height) {
    if (!SizeAllowed(width, height)) return;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return;
    }
    surface_ = s;
    width_ = width;
    height_ = height;
}

TPixmap::TPixmap(const TPixmap& other) : TPixmap(other.width_, other.height_) {
    if (!surface_ || !other.surface_) return;
    cairo_surface_flush(other.surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    std::memcpy(cairo_image_surface_get_data(surface_), cairo_image_surface_get_data(other.surface_),
                static_cast<size_t>(stride) * static_cast<size_t>(height_));
    cairo_surface_mark_dirty(surface_);
}

TPixmap::TPixmap(TPixmap&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)) {}

TPixmap& TPixmap::operator=(TPixmap other) noexcept {
    std::swap(surface_, other.surface_);
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    return *this;
}

TPixmap::~TPixmap() {
    if (surface_) cairo_surface_destroy(surface_);
}

const u32* TPixmap::Row(int y) const {
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    return reinterpret_cast<const u32*>(data + static_cast<size_t>(y) * cairo_image_surface_get_stride(surface_));
}

u32* TPixmap::Row(int y) { return const_cast<u32*>(std::as_const(*this).Row(y)); }

void TPixmap::MarkDirty() {
    if (surface_) cairo_surface_mark_dirty(surface_);
}

u32 TPixmap::Pixel(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return Unpremultiply(Row(y)[x]);
}

void TPixmap::SetPixel(int x, int y, u32 argb) {
    if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return;
    Row(y)[x] = Premultiply(argb);
    cairo_surface_mark_dirty_rectangle(surface_, x, y, 1, 1);
}

void TPixmap::Fill(u32 argb) {
    if (!surface_) return;
    u32 p = Premultiply(argb);
    for (int y = 0; y < height_; ++y) {
        u32* row = Row(y);
        for (int x = 0; x < width_; ++x) row[x] = p;
    }
    MarkDirty();
}

void RecolourKeepingAlpha(TPixmap& pixmap, u8 red, u8 green, u8 blue) {
    if (pixmap.Empty()) return;
    const u32 colour = (u32(red) << 16) | (u32(green) << 8) | blue;
    for (int y = 0; y < pixmap.Height(); ++y) {
        u32* row = pixmap.Row(y);
        for (int x = 0; x < pixmap.Width(); ++x) row[x] = Premultiply((row[x] & 0xFF000000u) | colour);
    }
    pixmap.MarkDirty();
}
