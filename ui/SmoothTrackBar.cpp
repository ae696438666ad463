/*
 * Implements a slider whose value lies in [min_, max_] and can be drawn horizontally or
 * vertically, using pictures or default filled shapes. Measure gives the thumb size and the span
 * the thumb centre travels. PixelOf and PositionAt convert between value and pixel on that span; a
 * vertical bar puts min at the bottom. Mouse and keys all go through Change, which clamps the
 * value and repaints. It raises OnChange only on a real change outside loading. While loading,
 * setters store raw values, and Loaded orders and clamps them once.
 */
#include "ui/SmoothTrackBar.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int DefaultThumbLength = 12;
constexpr int DefaultThumbBreadth = 20;
constexpr int DefaultTrack = 4;
constexpr TColor TrackColor = RGB(0x60, 0x60, 0x60);
constexpr TColor DoneColor = RGB(0x30, 0x90, 0xE0);
constexpr TColor ThumbColor = RGB(0xE0, 0xE0, 0xE0);

// Draws a picture centred on the cross axis, stretched along the bar
// over [from, to).
void DrawAlong(cairo_t* cr, const TPicture& picture, bool horizontal, int from, int to, int width, int height) {
    const TGraphic* g = picture.Graphic();
    if (!g || g->Empty() || to <= from) return;
    cairo_save(cr);
    if (horizontal) {
        // Keeps the picture's own size across the bar and centres it. Only its length along the
        // bar is stretched.
        int top = (height - g->Height()) / 2;
        cairo_rectangle(cr, from, top, to - from, g->Height());
        cairo_clip(cr);
        cairo_translate(cr, from, top);
        // A 10 wide picture over 0..150 is scaled by 15.
        cairo_scale(cr, double(to - from) / g->Width(), 1);
    } else {
        int left = (width - g->Width()) / 2;
        cairo_rectangle(cr, left, from, g->Width(), to - from);
        cairo_clip(cr);
        cairo_translate(cr, left, from);
        cairo_scale(cr, 1, double(to - from) / g->Height());
    }
    g->Draw(cr, 0, 0);
    cairo_restore(cr);
}

}  // namespace

TSmoothTrackBar::TSmoothTrackBar(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 150, 45);
    for (TPicture* p : {&thumbNormal_, &thumbDown_, &thumbHot_, &slider_, &sliderDisabled_, &sliderCompleted_})
        p->OnChange = [this] { Invalidate(); };
}

void TSmoothTrackBar::Change(int position) {
    // std::clamp needs the upper bound not below the lower, so an inverted range collapses to
    // min_.
    position = std::clamp(position, min_, std::max(min_, max_));
    if (position == position_) return;
    position_ = position;
    Invalidate();
    if (!Loading() && OnChange) OnChange(this);
}

void TSmoothTrackBar::SetPosition(int position) {
    if (Loading()) {
        position_ = position;  // clamped once the layout is read
        return;
    }
    Change(position);
}

void TSmoothTrackBar::SetMin(int min) {
    min_ = min;
    if (Loading()) return;
    // Raises max to the new min, then re-clamps the position through Change, which may raise
    // OnChange.
    if (max_ < min_) max_ = min_;
    Change(position_);
    // Repaints even when the value stays, because the scale changed.
    Invalidate();
}

void TSmoothTrackBar::SetMax(int max) {
    max_ = max;
    if (Loading()) return;
    if (min_ > max_) min_ = max_;
    Change(position_);
    Invalidate();
}

void TSmoothTrackBar::Loaded() {
    TWinControl::Loaded();
    if (max_ < min_) max_ = min_;
    // Clamped without raising OnChange.
    position_ = std::clamp(position_, min_, max_);
}

void TSmoothTrackBar::SetOrientation(TTrackBarOrientation orientation) {
    orientation_ = orientation;
    Invalidate();
}

TSmoothTrackBar::Geometry TSmoothTrackBar::Measure() const {
    Geometry g{};
    bool horizontal = orientation_ == trHorizontal;
    if (!thumbNormal_.Empty()) {
        g.ThumbWidth = thumbNormal_.Width();
        g.ThumbHeight = thumbNormal_.Height();
    } else {
        g.ThumbWidth = horizontal ? DefaultThumbLength : DefaultThumbBreadth;
        g.ThumbHeight = horizontal ? DefaultThumbBreadth : DefaultThumbLength;
    }
    int thumb = horizontal ? g.ThumbWidth : g.ThumbHeight;
    int size = horizontal ? Width() : Height();
    g.Start = thumb / 2;
    // A 150 wide horizontal bar with the 12 wide default thumb gives Start 6 and Length 138, so
    // the centre runs from 6 to 144.
    g.Length = std::max(size - thumb, 0);
    return g;
}

int TSmoothTrackBar::PixelOf(int position) const {
    Geometry g = Measure();
    int range = max_ - min_;
    // For 0..100 and position 25: lround(25 * 138 / 100) = lround(34.5) = 35, giving pixel 41
    // horizontally or 6 + 138 - 35 = 109 vertically.
    int offset = range > 0 ? static_cast<int>(std::lround(double(position - min_) * g.Length / range)) : 0;
    return orientation_ == trHorizontal ? g.Start + offset : g.Start + g.Length - offset;
}

int TSmoothTrackBar::PositionAt(int along) const {
    Geometry g = Measure();
    // Pixel 41 gives offset 35, then lround(35 * 100 / 138) = 25. Pixels beyond either end clamp
    // to min or max.
    int offset = std::clamp(orientation_ == trHorizontal ? along - g.Start : g.Start + g.Length - along, 0, g.Length);
    // A bar no longer than its thumb has no span, so it returns min.
    if (g.Length == 0) return min_;
    return min_ + static_cast<int>(std::lround(double(offset) * (max_ - min_) / g.Length));
}

bool TSmoothTrackBar::OnThumb(int x, int y) const {
    Geometry g = Measure();
    int centre = PixelOf(position_);
    if (orientation_ == trHorizontal)
        return std::abs(x - centre) <= g.ThumbWidth / 2 && std::abs(y - Height() / 2) <= g.ThumbHeight / 2;
    return std::abs(y - centre) <= g.ThumbHeight / 2 && std::abs(x - Width() / 2) <= g.ThumbWidth / 2;
}

void TSmoothTrackBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) {
        dragging_ = true;
        // Grabbing the thumb keeps the pointer's distance from its centre, so the thumb does not
        // jump. A press elsewhere uses 0, so the thumb centres on the pointer.
        grab_ = OnThumb(x, y) ? Along(x, y) - PixelOf(position_) : 0;
        Change(PositionAt(Along(x, y) - grab_));
        Invalidate();
    }
    TWinControl::MouseDown(button, shift, x, y);
}

void TSmoothTrackBar::MouseMove(TShiftState shift, int x, int y) {
    if (dragging_) {
        Change(PositionAt(Along(x, y) - grab_));
    } else if (bool hot = OnThumb(x, y); hot != hot_) {
        hot_ = hot;
        Invalidate();
    }
    TWinControl::MouseMove(shift, x, y);
}

void TSmoothTrackBar::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft && dragging_) {
        Change(PositionAt(Along(x, y) - grab_));
        dragging_ = false;
        Invalidate();
    }
    TWinControl::MouseUp(button, shift, x, y);
}

void TSmoothTrackBar::MouseLeave() {
    hot_ = false;
    Invalidate();
    TWinControl::MouseLeave();
}

void TSmoothTrackBar::KeyDown(u16& key, TShiftState) {
    // Without PageSize a page is a tenth of the range, at least 1: range 100 gives 10, range 5
    // gives 1.
    int page = PageSize > 0 ? PageSize : std::max(1, (max_ - min_) / 10);
    switch (key) {
        case VK_LEFT:
        case VK_DOWN:
            Change(position_ - 1);
            break;
        case VK_RIGHT:
        case VK_UP:
            Change(position_ + 1);
            break;
        case VK_NEXT:
            // Page Down lowers and Page Up raises the value, like Down and Up. Change clamps.
            Change(position_ - page);
            break;
        case VK_PRIOR:
            Change(position_ + page);
            break;
        case VK_HOME:
            Change(min_);
            break;
        case VK_END:
            Change(max_);
            break;
        default:
            break;
    }
}

void TSmoothTrackBar::Paint(TCanvas& canvas) {
    cairo_t* cr = canvas.Context();
    bool horizontal = orientation_ == trHorizontal;
    int size = horizontal ? Width() : Height();
    int centre = PixelOf(position_);
    // The disabled picture is used only when disabled and set. Otherwise slider_ is used.
    const TPicture& slider = Enabled() || sliderDisabled_.Empty() ? slider_ : sliderDisabled_;
    if (slider.Empty()) {
        canvas.BrushColor = TrackColor;
        canvas.FillRect(horizontal ? TRect{0, (Height() - DefaultTrack) / 2, size, (Height() + DefaultTrack) / 2}
                                   : TRect{(Width() - DefaultTrack) / 2, 0, (Width() + DefaultTrack) / 2, size});
    } else {
        DrawAlong(cr, slider, horizontal, 0, size, Width(), Height());
    }
    if (Enabled()) {
        // The completed part runs from the min end to the thumb centre: left to centre
        // horizontally, centre to bottom vertically.
        int from = horizontal ? 0 : centre, to = horizontal ? centre : size;
        if (sliderCompleted_.Empty()) {
            canvas.BrushColor = DoneColor;
            canvas.FillRect(horizontal ? TRect{from, (Height() - DefaultTrack) / 2, to, (Height() + DefaultTrack) / 2}
                                       : TRect{(Width() - DefaultTrack) / 2, from, (Width() + DefaultTrack) / 2, to});
        } else {
            DrawAlong(cr, sliderCompleted_, horizontal, from, to, Width(), Height());
        }
    }
    Geometry g = Measure();
    int left = horizontal ? centre - g.ThumbWidth / 2 : (Width() - g.ThumbWidth) / 2;
    int top = horizontal ? (Height() - g.ThumbHeight) / 2 : centre - g.ThumbHeight / 2;
    const TPicture& state = dragging_ ? thumbDown_ : hot_ ? thumbHot_ : thumbNormal_;
    // Any missing state picture falls back to the normal one, then to a filled rectangle.
    const TPicture& thumb = state.Empty() ? thumbNormal_ : state;
    // Only the thumb is grouped and faded when disabled. The track is drawn at full alpha.
    cairo_push_group(cr);
    if (thumb.Empty()) {
        canvas.BrushColor = ThumbColor;
        canvas.FillRect({left, top, left + g.ThumbWidth, top + g.ThumbHeight});
    } else {
        thumb.Graphic()->Draw(cr, left, top);
    }
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, Enabled() ? 1.0 : 0.5);
}
