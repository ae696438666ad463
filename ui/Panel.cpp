/*
 * Paints through TWinControl, then draws a one-pixel edge: white on top and left and grey on
 * bottom and right for raised, swapped for lowered, and nothing for any other bevel.
 */
#include "ui/Panel.h"

TPanel::TPanel(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 185, 41); }

void TPanel::SetBevelOuter(TBevelCut bevel) {
    bevelOuter_ = bevel;
    Invalidate();
}

void TPanel::Paint(TCanvas& canvas) {
    TWinControl::Paint(canvas);
    if (bevelOuter_ != bvRaised && bevelOuter_ != bvLowered) return;
    TColor light = bevelOuter_ == bvRaised ? clWhite : clGray;
    TColor dark = bevelOuter_ == bvRaised ? clGray : clWhite;
    int w = Width(), h = Height();
    canvas.BrushColor = light;
    canvas.FillRect({0, 0, w, 1});
    canvas.FillRect({0, 0, 1, h});
    canvas.BrushColor = dark;
    canvas.FillRect({0, h - 1, w, h});
    canvas.FillRect({w - 1, 0, w, h});
}
