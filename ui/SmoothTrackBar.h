#pragma once
// TSmoothTrackBar: a bar with a thumb that stands for a Position between
// Min and Max. Horizontal bars grow to the right, vertical ones upward.
//
// Position is always kept within Min..Max (setting Min or Max moves it in
// when needed); OnChange runs after every actual change of Position, made
// by the user or by code (not while a layout is read). A left press moves
// the thumb to the pointer (or takes it where it was grabbed) and drags it
// until release; OnMouseDown and OnMouseUp run for every button. Keys move
// it too and raise OnChange only: Left/Down one step down, Right/Up one step
// up, PageDown/PageUp by PageSize, Home to Min, End to Max.
#include "ui/Controls.h"

enum TTrackBarOrientation { trHorizontal, trVertical };

class TSmoothTrackBar : public TWinControl {
public:
    explicit TSmoothTrackBar(TComponent* owner);

    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }
    void SetMin(int min);
    void SetMax(int max);
    void SetPosition(int position);
    TTrackBarOrientation Orientation() const { return orientation_; }
    void SetOrientation(TTrackBarOrientation orientation);
    // 0: a tenth of the range (at least 1).
    int PageSize = 0;

    TPicture* ThumbNormal() { return &thumbNormal_; }
    TPicture* ThumbDown() { return &thumbDown_; }
    TPicture* ThumbHot() { return &thumbHot_; }
    TPicture* Slider() { return &slider_; }
    TPicture* SliderDisabled() { return &sliderDisabled_; }
    TPicture* SliderCompleted() { return &sliderCompleted_; }

    TNotifyEvent OnChange;

    // Where the thumb's centre lies for a position, along the bar, in
    // control coordinates (x for horizontal bars, y for vertical ones).
    int PixelOf(int position) const;

    bool CanFocus() const override { return true; }
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseLeave() override;
    void KeyDown(u16& key, TShiftState shift) override;
    void Loaded() override;
    void Paint(TCanvas& canvas) override;

private:
    struct Geometry {
        int ThumbWidth;
        int ThumbHeight;
        int Start;   // pixel of Min along the bar
        int Length;  // pixels from Min to Max
    };
    Geometry Measure() const;
    int PositionAt(int along) const;
    int Along(int x, int y) const { return orientation_ == trHorizontal ? x : y; }
    bool OnThumb(int x, int y) const;
    void Change(int position);

    int min_ = 0;
    int max_ = 10;
    int position_ = 0;
    TTrackBarOrientation orientation_ = trHorizontal;
    TPicture thumbNormal_, thumbDown_, thumbHot_, slider_, sliderDisabled_, sliderCompleted_;
    bool dragging_ = false;
    int grab_ = 0;  // pointer minus thumb centre at the press
    bool hot_ = false;
};
