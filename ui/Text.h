#pragma once
// Text with cairo and fontconfig. Layouts name Tahoma; DejaVu Sans stands
// in for it, and any other family goes to fontconfig as named, which picks
// the nearest installed face.
#include <string>
#include <vector>

#include <cairo.h>

#include "ui/Graphics.h"

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };

struct TTextLine {
    std::string Utf8;
    double Width = 0;
};

// The family that cairo is asked for.
std::string FontFamily(const UnicodeString& name);
// The em size in pixels that a font's height stands for.
double FontPixelSize(const TFont& font);
// Makes the font (family, size, weight, slant) the context's font.
void SelectFont(cairo_t* cr, const TFont& font);
// The height of one line of the font.
int LineHeight(const TFont& font);

// The lines of `text`: broken at line ends, and, when wrapWidth > 0, at
// blanks so that each line fits (a single word wider than that is broken
// between its characters).
std::vector<TTextLine> BreakLines(cairo_t* cr, const TFont& font, const UnicodeString& text, int wrapWidth);

// Width and height the text needs (wrapWidth as for BreakLines).
TPoint MeasureText(const TFont& font, const UnicodeString& text, int wrapWidth);

// Draws the text in the font's colour inside `box`, clipped to it.
void DrawText(cairo_t* cr, const TFont& font, const UnicodeString& text, const TRect& box, bool wordWrap,
              TAlignment alignment, TTextLayout layout);
