/*
 * Shows a TPicture. On each change it passes its Transparent flag to the graphic, sizes itself to
 * the picture when AutoSize is on, and repaints.
 */
#include "ui/Image.h"

TImage::TImage(TComponent* owner) : TControl(owner) {
    SetBounds(0, 0, 105, 105);
    picture_.OnChange = [this] { PictureChanged(); };
}

void TImage::PictureChanged() {
    if (TGraphic* g = picture_.Graphic()) g->Transparent = transparent_;
    // An empty picture keeps the control's size.
    if (autoSize_ && !picture_.Empty()) SetBounds(Left(), Top(), picture_.Width(), picture_.Height());
    Invalidate();
}

void TImage::SetAutoSize(bool on) {
    autoSize_ = on;
    if (on) PictureChanged();
}

void TImage::SetTransparent(bool on) {
    transparent_ = on;
    PictureChanged();
}

void TImage::Paint(TCanvas& canvas) { canvas.Draw(0, 0, picture_.Graphic()); }
