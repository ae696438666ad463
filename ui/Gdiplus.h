#pragma once
// The GDI+ stand-in: what the window's drawing asks of it, on the same
// pixmaps as the class library.
//
// A session (GdiplusStartup .. GdiplusShutdown) must run while images and
// graphics are made; one made without it is in the GdiplusNotInitialized
// state and draws nothing. Images from files and streams are decoded at
// once to ARGB. Graphics draw images 1:1 at integer positions, blended
// over what is there (image attributes may carry only the identity colour
// matrix), and fill rectangles with a solid colour.
#include <cstdint>

#include "base/Strings.h"
#include "base/Types.h"
#include "ui/Pixmap.h"

class TCanvas;
class TMemoryStream;

namespace Gdiplus {

using ULONG_PTR = std::uintptr_t;
using ARGB = u32;
using REAL = float;

enum Status {
    Ok,
    GenericError,
    InvalidParameter,
    OutOfMemory,
    NotImplemented,
    FileNotFound,
    UnknownImageFormat,
    GdiplusNotInitialized,
};

struct GdiplusStartupInput {
    u32 GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    bool SuppressBackgroundThread = false;
    bool SuppressExternalCodecs = false;
};

// Starts a session and gives its token; the status of the start.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, void* output);
// Ends the session of that token; other tokens are ignored.
void GdiplusShutdown(ULONG_PTR token);
// Sessions running now.
int RunningSessions();

class Color {
public:
    Color() = default;
    Color(u8 r, u8 g, u8 b) : argb_(0xFF000000u | (u32(r) << 16) | (u32(g) << 8) | b) {}
    Color(u8 a, u8 r, u8 g, u8 b) : argb_((u32(a) << 24) | (u32(r) << 16) | (u32(g) << 8) | b) {}
    ARGB GetValue() const { return argb_; }
    u8 GetA() const { return argb_ >> 24; }
    u8 GetR() const { return (argb_ >> 16) & 0xFF; }
    u8 GetG() const { return (argb_ >> 8) & 0xFF; }
    u8 GetB() const { return argb_ & 0xFF; }

private:
    ARGB argb_ = 0xFF000000u;
};

struct Rect {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
};

enum Unit { UnitWorld, UnitDisplay, UnitPixel };
enum SmoothingMode { SmoothingModeDefault, SmoothingModeHighSpeed, SmoothingModeHighQuality, SmoothingModeNone,
                     SmoothingModeAntiAlias };
enum PixelFormat { PixelFormat32bppARGB, PixelFormat32bppRGB };
enum ColorMatrixFlags { ColorMatrixFlagsDefault };
enum ColorAdjustType { ColorAdjustTypeDefault, ColorAdjustTypeBitmap };

struct ColorMatrix {
    REAL m[5][5];
};
// The matrix that changes no colour.
ColorMatrix IdentityColorMatrix();

class ImageAttributes {
public:
    Status SetColorMatrix(const ColorMatrix* matrix, ColorMatrixFlags flags = ColorMatrixFlagsDefault,
                          ColorAdjustType type = ColorAdjustTypeDefault);
    bool ChangesColors() const { return !identity_; }

private:
    bool identity_ = true;
};

class Image {
public:
    // Decodes the file (PNG or JPEG).
    explicit Image(const wchar_t* filename);
    // Decodes the whole stream, from its start.
    explicit Image(const TMemoryStream* stream);
    // Pixels decoded already, shared (an empty pixmap: a failed image).
    explicit Image(const TPixmap& pixels);
    virtual ~Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    static Image* FromFile(const wchar_t* filename) { return new Image(filename); }
    static Image* FromStream(const TMemoryStream* stream) { return new Image(stream); }

    Status GetLastStatus() const { return status_; }
    unsigned GetWidth() const { return static_cast<unsigned>(pixmap_.Width()); }
    unsigned GetHeight() const { return static_cast<unsigned>(pixmap_.Height()); }

    const TPixmap& Pixels() const { return pixmap_; }
    TPixmap& Pixels() { return pixmap_; }

protected:
    Image() = default;
    TPixmap pixmap_;
    Status status_ = Ok;
};

// An image in memory: transparent black (32bppARGB) or opaque black
// (32bppRGB, as an off-screen drawing surface starts).
class Bitmap : public Image {
public:
    Bitmap(int width, int height, PixelFormat format = PixelFormat32bppARGB);
    Status GetPixel(int x, int y, Color* color) const;
    Status SetPixel(int x, int y, const Color& color);
};

class SolidBrush {
public:
    explicit SolidBrush(const Color& color) : color_(color) {}
    Color GetColor() const { return color_; }

private:
    Color color_;
};

class Graphics {
public:
    // Draws on an image's pixels.
    explicit Graphics(Image* image);
    // Draws on a canvas (a bitmap's, or a window's).
    explicit Graphics(TCanvas* canvas);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    static Graphics* FromImage(Image* image) { return new Graphics(image); }

    Status GetLastStatus() const { return status_; }
    // Kept and reported; drawing is 1:1 on whole pixels, which no mode changes.
    Status SetSmoothingMode(SmoothingMode mode);
    SmoothingMode GetSmoothingMode() const { return smoothing_; }
    Status Clear(const Color& color);
    Status DrawImage(Image* image, int x, int y);
    // Only 1:1 (dest size = source size) and the identity matrix are drawn.
    Status DrawImage(Image* image, const Rect& dest, int srcX, int srcY, int srcWidth, int srcHeight, Unit srcUnit,
                     const ImageAttributes* attributes = nullptr);
    Status FillRectangle(const SolidBrush* brush, int x, int y, int width, int height);

private:
    Status Fail(Status status) { return status_ = status; }
    Status Ready() const;

    cairo_t* cr_ = nullptr;
    bool onCanvas_ = false;  // the canvas's context, restored afterwards
    Status status_ = Ok;
    SmoothingMode smoothing_ = SmoothingModeDefault;
};

}  // namespace Gdiplus
