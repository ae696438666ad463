#pragma once
// Colours, fonts, canvases and pictures of the class library.
//
// TColor is the class library's colour value 0x00BBGGRR (red in the low
// byte). Pictures (TGraphic: TBitmap, TPngImage, TJPEGImage) keep their
// pixels in a TPixmap; assigning one picture to another copies the pixels.
// TPicture holds one graphic of any kind, as a TImage shows it.
#include <functional>
#include <memory>

#include <cairo.h>

#include "base/Strings.h"
#include "base/Types.h"
#include "ui/Classes.h"
#include "ui/Pixmap.h"

class TMemoryStream;

struct TPoint {
    int X = 0;
    int Y = 0;
};

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
};

using TColor = u32;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
// The face colour of plain forms and panels, as an ordinary colour value.
inline constexpr TColor clBtnFace = 0xF0F0F0;

inline constexpr u8 GetRValue(TColor c) { return c & 0xFF; }
inline constexpr u8 GetGValue(TColor c) { return (c >> 8) & 0xFF; }
inline constexpr u8 GetBValue(TColor c) { return (c >> 16) & 0xFF; }
inline constexpr TColor RGB(u8 r, u8 g, u8 b) { return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16); }
// The opaque straight ARGB of a colour value, and the colour of an ARGB value.
inline constexpr u32 ArgbFromColor(TColor c) {
    return 0xFF000000u | (u32(GetRValue(c)) << 16) | (u32(GetGValue(c)) << 8) | GetBValue(c);
}
inline constexpr TColor ColorFromArgb(u32 argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

// Makes `c` the cairo source colour.
void SetSourceColor(cairo_t* cr, TColor c);
// Adds a rectangle with corners rounded by `radius` to the path.
void RoundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius);

class TPixmap;
// Draws the pixels with their top-left at (x, y), blending their
// transparency over what is there.
void DrawPixmap(cairo_t* cr, const TPixmap& pixmap, int x, int y);

enum TFontStyle : u32 { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = u32;

// A font: a family name, a height in pixels (negative: the character
// height; positive: the cell height, which includes the leading), a colour
// and a style. OnChange runs after every change.
class TFont {
public:
    const UnicodeString& Name() const { return name_; }
    void SetName(const UnicodeString& name);
    int Height() const { return height_; }
    void SetHeight(int height);
    // Size in points at 96 pixels per inch; setting it sets the height.
    int Size() const;
    void SetSize(int points);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);
    void Assign(const TFont& other);

    std::function<void()> OnChange;

private:
    void Changed();

    UnicodeString name_ = L"Tahoma";
    int height_ = -11;
    TColor color_ = clBlack;
    TFontStyles style_ = 0;
};

class TGraphic;

// A drawing surface: a cairo context over a pixmap or a window frame,
// with its origin at the target's top-left and clipped to it.
class TCanvas {
public:
    // Draws on `pixmap` (which must outlive the canvas).
    explicit TCanvas(TPixmap& pixmap);
    // Draws through an existing context, as it stands.
    explicit TCanvas(cairo_t* cr);
    // Draws on a surface at an offset, clipped to `clip` (surface coordinates).
    TCanvas(cairo_surface_t* surface, int originX, int originY, const TRect& clip);
    virtual ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    // The fill colour of FillRect.
    TColor BrushColor = clWhite;

    void FillRect(const TRect& rect);
    // Draws a picture at (x, y), blending its transparency over what is there.
    void Draw(int x, int y, const TGraphic* graphic);
    // Copies pixels to (x, y), replacing what is there (a block copy).
    void CopyPixels(int x, int y, const TPixmap& source);

    // The cairo context, at the target's origin and clipped to it; null
    // when there is nothing to draw on.
    cairo_t* Context();

private:
    TPixmap* pixmap_ = nullptr;            // a pixmap canvas follows its pixmap's surface
    cairo_surface_t* target_ = nullptr;
    cairo_t* cr_ = nullptr;
};

// A picture of one kind. Load and save go through a memory stream or a file.
class TGraphic : public TObject {
public:
    ~TGraphic() override;
    int Width() const { return pixmap_.Width(); }
    int Height() const { return pixmap_.Height(); }
    bool Empty() const { return pixmap_.Empty(); }

    // Throws EFOpenError when the file cannot be read and EInvalidGraphic
    // when it holds no picture of this kind.
    void LoadFromFile(const UnicodeString& path);
    // Reads the picture from the stream's position to its end (a bitmap
    // takes any supported format).
    virtual void LoadFromStream(TMemoryStream& stream);
    // Writes the picture at the stream's position (as PNG; a JPEG cannot be saved).
    virtual void SaveToStream(TMemoryStream& stream) const;

    // Copies the other picture's pixels (null: empties this one).
    virtual void Assign(const TGraphic* source);
    virtual std::unique_ptr<TGraphic> Clone() const = 0;

    // For a bitmap: the colour of its bottom-left pixel is not drawn.
    // Pictures with their own transparency ignore it.
    bool Transparent = false;

    // The pixels. After changing them, repaint whatever shows the picture.
    TPixmap& Pixels() { return pixmap_; }
    const TPixmap& Pixels() const { return pixmap_; }

    // Draws the picture with its top-left at (x, y).
    virtual void Draw(cairo_t* cr, int x, int y) const;

protected:
    TPixmap pixmap_;
};

class TBitmap : public TGraphic {
public:
    TBitmap() = default;
    TBitmap(int width, int height);
    // A new size; the pixels become transparent black.
    void SetSize(int width, int height);
    // The canvas that draws on the bitmap's pixels.
    TCanvas* Canvas();
    std::unique_ptr<TGraphic> Clone() const override;
    void Draw(cairo_t* cr, int x, int y) const override;

private:
    std::unique_ptr<TCanvas> canvas_;
};

class TPngImage : public TGraphic {
public:
    void LoadFromStream(TMemoryStream& stream) override;
    std::unique_ptr<TGraphic> Clone() const override;
};

class TJPEGImage : public TGraphic {
public:
    void LoadFromStream(TMemoryStream& stream) override;
    void SaveToStream(TMemoryStream& stream) const override;
    std::unique_ptr<TGraphic> Clone() const override;
};

// The picture of an image control: one graphic of any kind, or none.
class TPicture : public TObject {
public:
    TPicture() = default;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    TGraphic* Graphic() const { return graphic_.get(); }
    // Copies the graphic (null empties the picture).
    void SetGraphic(const TGraphic* graphic);
    // Copies the other picture's graphic.
    void Assign(const TPicture* source);
    // Chooses the kind by the file's content. Throws EFOpenError or
    // EInvalidGraphic; the picture is unchanged then.
    void LoadFromFile(const UnicodeString& path);
    void Clear() { SetGraphic(nullptr); }

    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }
    bool Empty() const { return !graphic_ || graphic_->Empty(); }

    // Runs after every change of the graphic.
    std::function<void()> OnChange;
    // Call after changing the graphic's pixels in place.
    void Changed();

private:
    std::unique_ptr<TGraphic> graphic_;
};
