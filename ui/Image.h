#pragma once
// TImage: shows a picture at its top-left, cut to the control's size,
// blending the picture's transparency over what lies below. After changing
// the picture's pixels in place, call Picture()->Changed() to repaint.
#include "ui/Controls.h"

class TImage : public TControl {
public:
    explicit TImage(TComponent* owner);

    TPicture* Picture() { return &picture_; }
    const TPicture* Picture() const { return &picture_; }
    // Copies the other picture's pixels (null empties this one).
    void SetPicture(const TPicture* picture) { picture_.Assign(picture); }

    // Sizes the control to its picture whenever the picture changes.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on);
    // Passed to the picture: a bitmap then leaves its bottom-left colour out.
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on);

    void Paint(TCanvas& canvas) override;

private:
    void PictureChanged();

    TPicture picture_;
    bool autoSize_ = false;
    bool transparent_ = false;
};
