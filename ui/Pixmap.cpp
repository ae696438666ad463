/*
 * Keeps a pixmap's pixels in a reference-counted cairo image surface. Copies share that surface,
 * and every write first goes through Unshare, which swaps in a private copy while the surface is
 * borrowed or has another holder. Borrowing wraps outside premultiplied pixels and ties the
 * owner's lifetime to the surface through cairo user data. Pixel and SetPixel convert between
 * straight and premultiplied ARGB on each access, while Row hands out raw premultiplied rows and
 * leaves MarkDirty to the caller after writes.
 */
#include "ui/Pixmap.h"

#include <cstring>
#include <utility>

namespace {

// A surface that failed to be created is destroyed and returned as null, so callers only test for
// null.
std::shared_ptr<cairo_surface_t> Owned(cairo_surface_t* surface) {
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::shared_ptr<cairo_surface_t>(surface, cairo_surface_destroy);
}

// Only its address matters: it is the key that attaches the owner keeper to a borrowed surface.
const cairo_user_data_key_t ownerKey{};

// cairo calls this when the borrowed surface dies, dropping the reference that kept the pixels
// alive.
void ReleaseOwner(void* owner) { delete static_cast<std::shared_ptr<const void>*>(owner); }

}  // namespace

bool TPixmap::SizeAllowed(i64 width, i64 height) {
    // With i64 the product cannot overflow: 8192 x 4096 is exactly MaxPixels and passes, while
    // 16384 x 16384 passes each side and is refused on its count.
    return width > 0 && height > 0 && width <= MaxSide && height <= MaxSide && width * height <= MaxPixels;
}

TPixmap::TPixmap(int width, int height) {
    // On a refused size or a failed allocation the fields keep their defaults, so the pixmap is
    // Empty and 0x0.
    if (!SizeAllowed(width, height)) return;
    surface_ = Owned(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (!surface_) return;
    width_ = width;
    height_ = height;
}

TPixmap TPixmap::Borrowing(std::shared_ptr<const void> owner, const u32* pixels, int width, int height) {
    TPixmap pixmap;
    if (!owner || !pixels || !SizeAllowed(width, height)) return pixmap;
    // cairo reads the pixels only; writes go to a private copy (Unshare).
    auto* data = reinterpret_cast<unsigned char*>(const_cast<u32*>(pixels));
    cairo_surface_t* surface = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, width, height, width * 4);
    // cairo user data holds only a raw pointer, so the owner moves to the heap; the unique_ptr
    // frees it if attaching fails.
    auto keeper = std::make_unique<std::shared_ptr<const void>>(std::move(owner));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &ownerKey, keeper.get(), ReleaseOwner) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return pixmap;
    }
    keeper.release();  // the surface releases it
    pixmap.surface_ = Owned(surface);
    // borrowed_ keeps Shared true even while this pixmap holds the only reference, so the first
    // write still copies.
    pixmap.borrowed_ = true;
    pixmap.width_ = width;
    pixmap.height_ = height;
    return pixmap;
}

TPixmap::TPixmap(TPixmap&& other) noexcept
    : surface_(std::move(other.surface_)),
      borrowed_(std::exchange(other.borrowed_, false)),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)) {}

TPixmap& TPixmap::operator=(TPixmap other) noexcept {
    std::swap(surface_, other.surface_);
    std::swap(borrowed_, other.borrowed_);
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    return *this;
}

// A use count above one means another pixmap holds the same surface.
bool TPixmap::Shared() const { return surface_ && (borrowed_ || surface_.use_count() > 1); }

void TPixmap::Unshare() {
    if (!Shared()) return;
    TPixmap copy(width_, height_);
    if (!copy.Empty()) {
        // The flush lets pending cairo drawing reach the bytes, which are copied row by row
        // because the two strides may differ.
        cairo_surface_flush(surface_.get());
        const int from = cairo_image_surface_get_stride(surface_.get());
        const int to = cairo_image_surface_get_stride(copy.Surface());
        const unsigned char* source = cairo_image_surface_get_data(surface_.get());
        unsigned char* target = cairo_image_surface_get_data(copy.Surface());
        for (int y = 0; y < height_; ++y)
            std::memcpy(target + static_cast<size_t>(y) * to, source + static_cast<size_t>(y) * from,
                        static_cast<size_t>(width_) * 4);
        cairo_surface_mark_dirty(copy.Surface());
    }
    // Out of memory the pixmap becomes empty rather than write on shared pixels.
    *this = std::move(copy);
}

cairo_surface_t* TPixmap::DrawingSurface() {
    Unshare();
    return surface_.get();
}

// This neither unshares nor checks its argument: the pixmap must be non-empty and y must lie in
// 0..Height()-1.
const u32* TPixmap::Row(int y) const {
    cairo_surface_flush(surface_.get());
    const unsigned char* data = cairo_image_surface_get_data(surface_.get());
    return reinterpret_cast<const u32*>(data + static_cast<size_t>(y) * cairo_image_surface_get_stride(surface_.get()));
}

u32* TPixmap::Row(int y) {
    Unshare();
    return const_cast<u32*>(std::as_const(*this).Row(y));
}

void TPixmap::MarkDirty() {
    if (surface_) cairo_surface_mark_dirty(surface_.get());
}

u32 TPixmap::Pixel(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return Unpremultiply(Row(y)[x]);
}

void TPixmap::SetPixel(int x, int y, u32 argb) {
    if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return;
    Unshare();
    // Unshare leaves the pixmap empty when the copy cannot be allocated, hence the second test.
    if (!surface_) return;
    Row(y)[x] = Premultiply(argb);
    cairo_surface_mark_dirty_rectangle(surface_.get(), x, y, 1, 1);
}

void TPixmap::Fill(u32 argb) {
    Unshare();
    if (!surface_) return;
    // The value is premultiplied once for the whole fill.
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
        // Alpha is the same byte in premultiplied and straight form, so it is taken from the raw
        // pixel, joined with the new colour and premultiplied again.
        for (int x = 0; x < pixmap.Width(); ++x) row[x] = Premultiply((row[x] & 0xFF000000u) | colour);
    }
    pixmap.MarkDirty();
}
