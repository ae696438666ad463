/*
 * Provides a small drawing API on the class library's pixmaps and cairo. A mutex-guarded set of
 * session tokens records which startups are live, and each image and graphics constructor records
 * GdiplusNotInitialized when none runs. Images decode files or memory streams into a TPixmap at
 * once, and Bitmap allocates one. Graphics wraps a cairo context on an image's pixels or a
 * canvas's context; drawing calls return a Status and record failures through Fail, so
 * GetLastStatus reports the last failure.
 */
#include "ui/Gdiplus.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

#include "os/Files.h"
#include "os/Utf8.h"
#include "ui/Codecs.h"
#include "ui/Graphics.h"
#include "ui/Stream.h"

namespace Gdiplus {
namespace {

// Guards both sessions and nextToken.
std::mutex sessionLock;
std::set<ULONG_PTR> sessions;
// Tokens start at 1 and count up, so each startup gets a fresh token.
ULONG_PTR nextToken = 1;

bool Running() { return RunningSessions() > 0; }

// The format is checked first so an unknown format is told apart from a failed decode; the error
// text is discarded.
Status Decode(const u8* data, size_t size, TPixmap& out) {
    std::string error;
    if (DetectImageFormat(data, size) == TImageFormat::Unknown) return UnknownImageFormat;
    return DecodeImage(data, size, out, error) ? Ok : GenericError;
}

}  // namespace

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, void*) {
    // Only version 1 is accepted, and a null token or input is rejected.
    if (!token || !input || input->GdiplusVersion != 1) return InvalidParameter;
    std::lock_guard<std::mutex> guard(sessionLock);
    *token = nextToken++;
    sessions.insert(*token);
    return Ok;
}

void GdiplusShutdown(ULONG_PTR token) {
    std::lock_guard<std::mutex> guard(sessionLock);
    // Erasing an unknown token changes nothing.
    sessions.erase(token);
}

int RunningSessions() {
    std::lock_guard<std::mutex> guard(sessionLock);
    return static_cast<int>(sessions.size());
}

ColorMatrix IdentityColorMatrix() {
    ColorMatrix m{};
    // Ones on the diagonal; every other entry is zero from the value-initialisation.
    for (int i = 0; i < 5; ++i) m.m[i][i] = 1;
    return m;
}

Status ImageAttributes::SetColorMatrix(const ColorMatrix* matrix, ColorMatrixFlags, ColorAdjustType) {
    if (!matrix) return InvalidParameter;
    ColorMatrix identity = IdentityColorMatrix();
    // Flags and adjust type are ignored; any entry differing from the identity, by exact float
    // comparison, marks the attributes as changing colours.
    identity_ = true;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            if (matrix->m[r][c] != identity.m[r][c]) identity_ = false;
    return Ok;
}

// ---- images ----

Image::Image(const wchar_t* filename) {
    if (!Running()) {
        status_ = GdiplusNotInitialized;
        return;
    }
    std::vector<u8> data;
    // A null name or an unreadable file gives FileNotFound; the path is read as UTF-8.
    if (!filename || !os::ReadWholeFile(os::Utf8FromWide(filename), data)) {
        status_ = FileNotFound;
        return;
    }
    status_ = Decode(data.data(), data.size(), pixmap_);
}

Image::Image(const TMemoryStream* stream) {
    if (!Running()) {
        status_ = GdiplusNotInitialized;
        return;
    }
    if (!stream) {
        status_ = InvalidParameter;
        return;
    }
    // Decodes Size bytes from Memory, whatever the stream's position.
    status_ = Decode(stream->Memory(), stream->Size(), pixmap_);
}

Image::Image(const TPixmap& pixels) {
    if (!Running()) {
        status_ = GdiplusNotInitialized;
        return;
    }
    pixmap_ = pixels;
    if (pixmap_.Empty()) status_ = InvalidParameter;
}

Bitmap::Bitmap(int width, int height, PixelFormat format) {
    if (!Running()) {
        status_ = GdiplusNotInitialized;
        return;
    }
    // An empty pixmap from the given size is reported as InvalidParameter.
    pixmap_ = TPixmap(width, height);
    if (pixmap_.Empty()) {
        status_ = InvalidParameter;
        return;
    }
    // Only the RGB format is filled, with opaque black; ARGB keeps the pixmap as it starts.
    if (format == PixelFormat32bppRGB) pixmap_.Fill(0xFF000000u);
}

Status Bitmap::GetPixel(int x, int y, Color* color) const {
    if (!color || x < 0 || y < 0 || x >= pixmap_.Width() || y >= pixmap_.Height()) return InvalidParameter;
    u32 argb = pixmap_.Pixel(x, y);
    *color = Color(argb >> 24, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
    return Ok;
}

Status Bitmap::SetPixel(int x, int y, const Color& color) {
    if (x < 0 || y < 0 || x >= pixmap_.Width() || y >= pixmap_.Height()) return InvalidParameter;
    pixmap_.SetPixel(x, y, color.GetValue());
    return Ok;
}

// ---- graphics ----

Graphics::Graphics(Image* image) {
    if (!Running()) {
        status_ = GdiplusNotInitialized;
        return;
    }
    // A failed or empty image gives no context, and Ready then reports this status.
    if (!image || image->GetLastStatus() != Ok || image->Pixels().Empty()) {
        status_ = InvalidParameter;
        return;
    }
    cr_ = cairo_create(image->Pixels().DrawingSurface());
}

Graphics::Graphics(TCanvas* canvas) {
    if (!Running()) {
        status_ = GdiplusNotInitialized;
        return;
    }
    cairo_t* cr = canvas ? canvas->Context() : nullptr;
    if (!cr) {
        status_ = InvalidParameter;
        return;
    }
    // The canvas's context is referenced and its state saved, so the destructor can restore it and
    // drop only this reference.
    cr_ = cairo_reference(cr);
    onCanvas_ = true;
    cairo_save(cr_);
}

Graphics::~Graphics() {
    if (!cr_) return;
    if (onCanvas_) cairo_restore(cr_);
    // Flushed so pixels drawn by cairo are seen by direct pixel reads.
    cairo_surface_flush(cairo_get_target(cr_));
    cairo_destroy(cr_);
}

Status Graphics::Ready() const {
    // Without a context, the constructor's failure is reported; a session ended after construction
    // makes every call fail with GdiplusNotInitialized.
    if (!cr_) return status_ == Ok ? InvalidParameter : status_;
    return Running() ? Ok : GdiplusNotInitialized;
}

Status Graphics::SetSmoothingMode(SmoothingMode mode) {
    if (Status s = Ready(); s != Ok) return Fail(s);
    smoothing_ = mode;
    return Ok;
}

Status Graphics::Clear(const Color& color) {
    if (Status s = Ready(); s != Ok) return Fail(s);
    cairo_save(cr_);
    // SOURCE replaces pixels, alpha included; save and restore keep the operator for later draws.
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr_, color.GetR() / 255.0, color.GetG() / 255.0, color.GetB() / 255.0, color.GetA() / 255.0);
    cairo_paint(cr_);
    cairo_restore(cr_);
    return Ok;
}

Status Graphics::DrawImage(Image* image, int x, int y) {
    if (!image) return Fail(InvalidParameter);
    int w = image->Pixels().Width(), h = image->Pixels().Height();
    return DrawImage(image, Rect{x, y, w, h}, 0, 0, w, h, UnitPixel, nullptr);
}

Status Graphics::DrawImage(Image* image, const Rect& dest, int srcX, int srcY, int srcWidth, int srcHeight,
                           Unit srcUnit, const ImageAttributes* attributes) {
    if (Status s = Ready(); s != Ok) return Fail(s);
    if (!image) return Fail(InvalidParameter);
    // A picture that failed to load draws nothing.
    if (image->GetLastStatus() != Ok || image->Pixels().Empty()) return Ok;
    // Scaling or non-pixel units fail: a 100x50 destination from a 200x100 source gives
    // NotImplemented.
    if (srcUnit != UnitPixel || dest.Width != srcWidth || dest.Height != srcHeight) return Fail(NotImplemented);
    if (attributes && attributes->ChangesColors()) return Fail(NotImplemented);
    cairo_save(cr_);
    cairo_rectangle(cr_, dest.X, dest.Y, dest.Width, dest.Height);
    cairo_clip(cr_);
    // The source is offset so pixel (srcX, srcY) lands at (dest.X, dest.Y), and the clip keeps
    // drawing inside dest; the default operator blends over.
    cairo_set_source_surface(cr_, image->Pixels().Surface(), dest.X - srcX, dest.Y - srcY);
    cairo_paint(cr_);
    cairo_restore(cr_);
    return Ok;
}

Status Graphics::FillRectangle(const SolidBrush* brush, int x, int y, int width, int height) {
    if (Status s = Ready(); s != Ok) return Fail(s);
    // A negative size is rejected; a zero size fills nothing.
    if (!brush || width < 0 || height < 0) return Fail(InvalidParameter);
    Color c = brush->GetColor();
    cairo_save(cr_);
    cairo_set_source_rgba(cr_, c.GetR() / 255.0, c.GetG() / 255.0, c.GetB() / 255.0, c.GetA() / 255.0);
    cairo_rectangle(cr_, x, y, width, height);
    cairo_fill(cr_);
    cairo_restore(cr_);
    return Ok;
}

}  // namespace Gdiplus
