#pragma once
// Drawing helpers over cairo shared by every picture of the default files:
// a canvas that saves as PNG, colours, rounded shapes, soft glows and
// shadows, text. Everything is deterministic: no time, no randomness.
#include <cairo.h>

#include <functional>
#include <string>

#include "base/Types.h"

namespace assets {

struct Colour {
    double r, g, b, a;
};

// 0xRRGGBB with an opacity.
Colour Rgb(u32 rgb, double alpha = 1.0);
Colour Mix(Colour a, Colour b, double t);  // t = 0: a, 1: b
Colour WithAlpha(Colour c, double alpha);

// A transparent ARGB picture of a fixed size.
class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* Cr() const { return cr; }
    cairo_surface_t* Surface() const { return surface; }
    int Width() const { return width; }
    int Height() const { return height; }
    // Writes the picture, as JPEG when the name ends in ".jpg" (laid over
    // black), else as PNG; throws std::runtime_error when it cannot.
    void Save(const std::string& path) const;

private:
    int width, height;
    cairo_surface_t* surface;
    cairo_t* cr;
};

using PathFn = std::function<void(cairo_t*)>;

void SetColour(cairo_t* cr, Colour c);
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
// A rectangle whose four corners have their own radii (top-left, top-right,
// bottom-right, bottom-left).
void RoundedRect4(cairo_t* cr, double x, double y, double w, double h, double tl, double tr, double br, double bl);
void FillPath(cairo_t* cr, const PathFn& path, Colour c);
void StrokePath(cairo_t* cr, const PathFn& path, Colour c, double width);
// A vertical gradient fill of the path from `top` (at y0) to `bottom` (at y1).
void FillVertical(cairo_t* cr, const PathFn& path, Colour top, Colour bottom, double y0, double y1);
void FillHorizontal(cairo_t* cr, const PathFn& path, Colour left, Colour right, double x0, double x1);

// A soft halo: the path filled (or stroked with `strokeWidth` > 0) in the
// colour, blurred by `radius` pixels and laid under what follows.
void Glow(Canvas& canvas, const PathFn& path, Colour c, double radius, double strokeWidth = 0);

// Text at a baseline position; `align` 0 left, 0.5 centred, 1 right.
// `tracking` adds space between letters.
void Text(cairo_t* cr, const std::string& text, double x, double baseline, double size, Colour c, bool bold,
          double align = 0.0, double tracking = 0.0);

// The program's mark: a ring of six hues around a light dot.
void Mark(cairo_t* cr, double cx, double cy, double r);

// Paints every pixel outside the path in the solid key colour with hard
// edges (no blending), so that a window keyed on that colour is cut along
// the path.
void KeyOutside(Canvas& canvas, const PathFn& path, Colour key);

}  // namespace assets
