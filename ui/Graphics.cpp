/*
 * Draws through cairo and implements the library's fonts, canvases and pictures. TFont setters
 * skip unchanged values and run OnChange after a real change. TCanvas holds one cairo context:
 * over a pixmap, over an existing context, or over a surface with an offset and a clip. A pixmap
 * canvas rebuilds its context whenever the pixmap's surface changes. Pictures load from a memory
 * stream into a local pixmap and replace their pixels only on success; TPicture owns a clone of
 * one graphic and runs OnChange after each change.
 */
#include "ui/Graphics.h"

#include <cmath>

#include "os/Utf8.h"
#include "ui/Codecs.h"
#include "ui/Stream.h"

// Red sits in the low byte of a TColor, and cairo wants channels from 0 to 1, so clRed (0x0000FF)
// becomes (1, 0, 0).
void SetSourceColor(cairo_t* cr, TColor c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Starting a new sub-path stops cairo from drawing a line from any current point to the first arc.
// The four quarter arcs then run clockwise from the top-right corner.
void RoundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Saving and restoring leaves the caller's source as it was. The fill covers only the pixmap's own
// rectangle.
void DrawPixmap(cairo_t* cr, const TPixmap& pixmap, int x, int y) {
    if (pixmap.Empty()) return;
    cairo_save(cr);
    cairo_set_source_surface(cr, pixmap.Surface(), x, y);
    cairo_rectangle(cr, x, y, pixmap.Width(), pixmap.Height());
    cairo_fill(cr);
    cairo_restore(cr);
}

// ---- TFont ----

void TFont::Changed() {
    if (OnChange) OnChange();
}

void TFont::SetName(const UnicodeString& name) {
    if (name == name_) return;
    name_ = name;
    Changed();
}

void TFont::SetHeight(int height) {
    if (height == height_) return;
    height_ = height;
    Changed();
}

// A height of -11 gives 11 × 72 / 96 = 8.25, which rounds to 8 points.
int TFont::Size() const { return static_cast<int>(std::lround(-height_ * 72.0 / 96.0)); }

// Nine points give 9 × 96 / 72 = 12, so the height becomes -12. Going through SetHeight means an
// equal value runs no OnChange.
void TFont::SetSize(int points) { SetHeight(-static_cast<int>(std::lround(points * 96.0 / 72.0))); }

void TFont::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    Changed();
}

void TFont::SetStyle(TFontStyles style) {
    if (style == style_) return;
    style_ = style;
    Changed();
}

// The fields are copied directly, not through the setters, so OnChange runs exactly once even when
// nothing differs. OnChange itself is not copied.
void TFont::Assign(const TFont& other) {
    name_ = other.name_;
    height_ = other.height_;
    color_ = other.color_;
    style_ = other.style_;
    Changed();
}

// ---- TCanvas ----

TCanvas::TCanvas(TPixmap& pixmap) : pixmap_(&pixmap) {}

// Taking a reference balances the cairo_destroy in the destructor, and the caller keeps its own
// reference.
TCanvas::TCanvas(cairo_t* cr) : cr_(cairo_reference(cr)) {}

// The clip is set before the translation, so it stays in surface coordinates while drawing at (0,
// 0) lands at the origin. With a null surface the context stays null, and every drawing call does
// nothing.
TCanvas::TCanvas(cairo_surface_t* surface, int originX, int originY, const TRect& clip) : target_(surface) {
    if (!surface) return;
    cr_ = cairo_create(surface);
    cairo_rectangle(cr_, clip.Left, clip.Top, clip.Width(), clip.Height());
    cairo_clip(cr_);
    cairo_translate(cr_, originX, originY);
}

TCanvas::~TCanvas() {
    if (cr_) cairo_destroy(cr_);
}

// For a pixmap canvas, target_ starts null, so the first call creates the context. Later calls
// rebuild it only when the surface changes, for example after TBitmap::SetSize. Any clip or
// transform set on the old context is lost then.
cairo_t* TCanvas::Context() {
    // A pixmap that shares its pixels takes its own before it is drawn on.
    if (pixmap_ && pixmap_->DrawingSurface() != target_) {
        if (cr_) cairo_destroy(cr_);
        cr_ = nullptr;
        target_ = pixmap_->Surface();
        if (target_) cr_ = cairo_create(target_);
    }
    return cr_;
}

// Saving and restoring keeps BrushColor from staying as the source for later drawing on the same
// context.
void TCanvas::FillRect(const TRect& rect) {
    cairo_t* cr = Context();
    if (!cr) return;
    cairo_save(cr);
    SetSourceColor(cr, BrushColor);
    cairo_rectangle(cr, rect.Left, rect.Top, rect.Width(), rect.Height());
    cairo_fill(cr);
    cairo_restore(cr);
}

void TCanvas::Draw(int x, int y, const TGraphic* graphic) {
    cairo_t* cr = Context();
    if (cr && graphic) graphic->Draw(cr, x, y);
}

// The SOURCE operator replaces destination pixels, alpha included, instead of blending them.
// Transparent source pixels therefore clear what was there, within the source rectangle and the
// clip.
void TCanvas::CopyPixels(int x, int y, const TPixmap& source) {
    cairo_t* cr = Context();
    if (!cr || source.Empty()) return;
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, source.Surface(), x, y);
    cairo_rectangle(cr, x, y, source.Width(), source.Height());
    cairo_fill(cr);
    cairo_restore(cr);
}

// ---- TGraphic ----

TGraphic::~TGraphic() = default;

void TGraphic::LoadFromFile(const UnicodeString& path) {
    TMemoryStream stream;
    stream.LoadFromFile(path);
    LoadFromStream(stream);
}

// Clamping the position to the size makes a position past the end read zero bytes. The stream
// position and the pixels change only after decoding succeeds.
void TGraphic::LoadFromStream(TMemoryStream& stream) {
    TPixmap pixmap;
    std::string error;
    size_t at = std::min(stream.Position(), stream.Size());
    if (!DecodeImage(stream.Memory() + at, stream.Size() - at, pixmap, error))
        throw EInvalidGraphic(L"Invalid picture: " + os::WideFromUtf8(error));
    stream.SetPosition(stream.Size());
    pixmap_ = std::move(pixmap);
}

// The whole PNG is built first, so a failed encode throws before anything is written.
void TGraphic::SaveToStream(TMemoryStream& stream) const {
    std::vector<u8> png;
    if (!EncodePng(pixmap_, png)) throw EInvalidGraphic(L"Cannot save an empty picture");
    stream.Write(png.data(), png.size());
}

// A null source empties the pixels but keeps Transparent.
void TGraphic::Assign(const TGraphic* source) {
    if (source == this) return;
    pixmap_ = source ? source->pixmap_ : TPixmap();
    if (source) Transparent = source->Transparent;
}

void TGraphic::Draw(cairo_t* cr, int x, int y) const { DrawPixmap(cr, pixmap_, x, y); }

// ---- TBitmap ----

TBitmap::TBitmap(int width, int height) { SetSize(width, height); }

// A canvas already made picks up the new surface on its next Context call.
void TBitmap::SetSize(int width, int height) { pixmap_ = TPixmap(width, height); }

// The canvas is made once and keeps a pointer to pixmap_, so it always draws on this bitmap's
// current pixels.
TCanvas* TBitmap::Canvas() {
    if (!canvas_) canvas_ = std::make_unique<TCanvas>(pixmap_);
    return canvas_.get();
}

// Assign copies the pixels and Transparent. The canvas is not copied; the copy makes its own on
// first use.
std::unique_ptr<TGraphic> TBitmap::Clone() const {
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(this);
    return copy;
}

// Keying works on a copy, so the bitmap's own pixels never change. A pixel is cleared to 0 only
// when all 32 bits, alpha included, equal the key.
void TBitmap::Draw(cairo_t* cr, int x, int y) const {
    if (!Transparent || pixmap_.Empty()) {
        TGraphic::Draw(cr, x, y);
        return;
    }
    // The bottom-left pixel's colour is left out.
    TPixmap keyed(pixmap_);
    u32 key = keyed.Row(keyed.Height() - 1)[0];
    for (int row = 0; row < keyed.Height(); ++row) {
        u32* p = keyed.Row(row);
        for (int col = 0; col < keyed.Width(); ++col)
            if (p[col] == key) p[col] = 0;
    }
    // The rows were written directly, so the pixmap is told before the copy is drawn.
    keyed.MarkDirty();
    DrawPixmap(cr, keyed, x, y);
}

// ---- TPngImage, TJPEGImage ----

namespace {

// The remaining bytes must be detected as the wanted kind before decoding, so a wrong format fails
// with "Not a …" and not with a decoder error.
void LoadKind(TMemoryStream& stream, TImageFormat kind, TPixmap& pixmap, const wchar_t* name) {
    size_t at = std::min(stream.Position(), stream.Size());
    const u8* data = stream.Memory() + at;
    size_t size = stream.Size() - at;
    if (DetectImageFormat(data, size) != kind)
        throw EInvalidGraphic(UnicodeString(L"Not a ") + name + L" picture");
    TPixmap decoded;
    std::string error;
    bool ok = kind == TImageFormat::Png ? DecodePng(data, size, decoded, error) : DecodeJpeg(data, size, decoded, error);
    if (!ok) throw EInvalidGraphic(UnicodeString(L"Invalid ") + name + L" picture: " + os::WideFromUtf8(error));
    stream.SetPosition(stream.Size());
    pixmap = std::move(decoded);
}

}  // namespace

void TPngImage::LoadFromStream(TMemoryStream& stream) { LoadKind(stream, TImageFormat::Png, pixmap_, L"PNG"); }

std::unique_ptr<TGraphic> TPngImage::Clone() const {
    auto copy = std::make_unique<TPngImage>();
    copy->Assign(this);
    return copy;
}

void TJPEGImage::LoadFromStream(TMemoryStream& stream) { LoadKind(stream, TImageFormat::Jpeg, pixmap_, L"JPEG"); }

// Saving a JPEG always throws, whether or not it holds pixels.
void TJPEGImage::SaveToStream(TMemoryStream&) const {
    throw EInvalidOperation(L"A JPEG picture cannot be saved");
}

std::unique_ptr<TGraphic> TJPEGImage::Clone() const {
    auto copy = std::make_unique<TJPEGImage>();
    copy->Assign(this);
    return copy;
}

// ---- TPicture ----

void TPicture::Changed() {
    if (OnChange) OnChange();
}

// Passing the picture's own graphic returns early rather than cloning it. Otherwise a clone is
// kept, and null clears the picture; OnChange runs even when the picture was already empty.
void TPicture::SetGraphic(const TGraphic* graphic) {
    if (graphic && graphic == graphic_.get()) return;
    graphic_ = graphic ? graphic->Clone() : nullptr;
    Changed();
}

void TPicture::Assign(const TPicture* source) {
    if (source == this) return;
    SetGraphic(source ? source->Graphic() : nullptr);
}

// The format is read from the whole file. The new graphic is fully loaded before graphic_ is
// replaced, so a throw leaves the picture as it was.
void TPicture::LoadFromFile(const UnicodeString& path) {
    TMemoryStream stream;
    stream.LoadFromFile(path);
    std::unique_ptr<TGraphic> graphic;
    switch (DetectImageFormat(stream.Memory(), stream.Size())) {
        case TImageFormat::Png:
            graphic = std::make_unique<TPngImage>();
            break;
        case TImageFormat::Jpeg:
            graphic = std::make_unique<TJPEGImage>();
            break;
        case TImageFormat::Unknown:
            throw EInvalidGraphic(L"Unknown picture format: \"" + path + L"\"");
    }
    graphic->LoadFromStream(stream);
    graphic_ = std::move(graphic);
    Changed();
}
