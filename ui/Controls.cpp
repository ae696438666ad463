/*
 * Keeps the control tree. Each parent's controls_ vector is its z-order, bottom first. Any change
 * of place, state or order calls Invalidate, which goes up the parent chain to the form's
 * InvalidateFrame. ControlAt finds the control under the pointer by searching top-down, and
 * PaintControl draws bottom-up, so both use the same stacking. GetWindowCanvas draws into the
 * form's frame and presents that frame when the canvas is destroyed.
 */
#include "ui/Controls.h"

#include <algorithm>

#include "ui/Application.h"
#include "ui/Forms.h"

// ---- TControl ----

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() {
    // Taking the control out of its parent's list means the parent never paints or deletes it
    // after it is freed.
    if (parent_) SetParent(nullptr);
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent_) {
        // These steps run while parent_ still points at the old parent, so ParentForm finds the
        // form that knew the control and repaints the window it was on.
        if (TForm* form = ParentForm()) form->ForgetControl(this);
        Invalidate();
        auto& list = parent_->controls_;
        list.erase(std::find(list.begin(), list.end(), this));
    }
    parent_ = parent;
    if (parent_) {
        parent_->controls_.push_back(this);
        Invalidate();
    }
}

void TControl::SetBounds(int left, int top, int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // The check comes after clamping, so SetBounds(l, t, -3, h) on a control already 0 wide
    // changes nothing and repaints nothing.
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    Invalidate();
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    if (!visible)
        if (TForm* form = ParentForm(); form && form != this) form->ForgetControl(this);
    Invalidate();
}

void TControl::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (!enabled)
        if (TForm* form = ParentForm(); form && form != this) form->ForgetControl(this);
    Invalidate();
}

void TControl::BringToFront() {
    if (!parent_) return;
    auto& list = parent_->controls_;
    // std::find depends on the control being in its parent's list, which SetParent keeps true for
    // any control with a parent.
    list.erase(std::find(list.begin(), list.end(), this));
    list.push_back(this);
    Invalidate();
}

void TControl::SendToBack() {
    if (!parent_) return;
    auto& list = parent_->controls_;
    list.erase(std::find(list.begin(), list.end(), this));
    list.insert(list.begin(), this);
    Invalidate();
}

void TControl::Invalidate() {
    // Changes made while a layout is read in, or during teardown, ask for no repaint.
    if (Loading() || Destroying()) return;
    if (TForm* form = ParentForm()) form->InvalidateFrame();
}

TForm* TControl::ParentForm() const {
    const TControl* top = this;
    while (top->parent_) top = top->parent_;
    // The result is null when the top of the chain is not a form, for example a control with no
    // parent yet.
    return dynamic_cast<TForm*>(const_cast<TControl*>(top));
}

TPoint TControl::OriginInTop() const {
    TPoint p;
    // The top control's own Left/Top is never added. For example, a button at (10, 5) in a panel
    // at (20, 30) on a form lies at (30, 35).
    for (const TControl* c = this; c->parent_; c = c->parent_) {
        p.X += c->left_;
        p.Y += c->top_;
    }
    return p;
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

void TControl::MouseEnter() {
    if (OnMouseEnter) OnMouseEnter(this);
}

void TControl::MouseLeave() {
    if (OnMouseLeave) OnMouseLeave(this);
}

// ---- TWinControl ----

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
    // SetParent(nullptr) takes the last child out of controls_ before it is deleted, so the loop
    // ends. The children go last-drawn first, and each child's destructor finds no parent.
    while (!controls_.empty()) {
        TControl* last = controls_.back();
        last->SetParent(nullptr);
        delete last;
    }
}

TControl* TWinControl::Controls(int index) const {
    if (index < 0 || index >= ControlCount()) return nullptr;
    return controls_[static_cast<size_t>(index)];
}

void TWinControl::SetColor(TColor color) {
    // A call with the same colour still goes ahead while ParentColor is on, because setting a
    // colour switches ParentColor off.
    if (color == color_ && !parentColor_) return;
    color_ = color;
    parentColor_ = false;
    Invalidate();
}

void TWinControl::SetParentColor(bool on) {
    if (on == parentColor_) return;
    parentColor_ = on;
    Invalidate();
}

void TWinControl::SetParentBackground(bool on) {
    if (on == parentBackground_) return;
    parentBackground_ = on;
    Invalidate();
}

TColor TWinControl::EffectiveColor() const {
    // Climbs the chain while ParentColor is set; a control at the top uses its own color_ even
    // when ParentColor is on.
    if (parentColor_ && Parent()) return Parent()->EffectiveColor();
    return color_;
}

TControl* TWinControl::ControlAt(int x, int y) const {
    // Windowed children are searched first because they are painted over plain ones. Within each
    // pass the reverse walk tries the topmost child first.
    for (bool windowed : {true, false}) {
        for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
            TControl* c = *it;
            if (c->IsWindowed() != windowed || !c->Visible() || !c->Enabled()) continue;
            int cx = x - c->Left(), cy = y - c->Top();
            // The right and bottom edges are outside: a child 10 wide at Left 0 takes x from 0 to
            // 9.
            if (cx < 0 || cy < 0 || cx >= c->Width() || cy >= c->Height()) continue;
            // Inside a windowed child the search goes on in that child's coordinates. If none of
            // its children is hit, the child itself is returned.
            if (windowed)
                if (TControl* inner = static_cast<TWinControl*>(c)->ControlAt(cx, cy)) return inner;
            return c;
        }
    }
    return nullptr;
}

void TWinControl::Paint(TCanvas& canvas) {
    // ParentBackground is on by default, so a holder paints nothing and its parent shows through.
    if (ParentBackground()) return;
    canvas.BrushColor = EffectiveColor();
    canvas.FillRect({0, 0, Width(), Height()});
}

namespace {

// The part of a control that shows on its window, in window coordinates.
TRect VisibleRect(const TControl& control) {
    // The control's rectangle is cut to each ancestor's rectangle. For example, Left -20 and Width
    // 50 on a 100-wide form gives 0..30.
    TPoint origin = control.OriginInTop();
    TRect r{origin.X, origin.Y, origin.X + control.Width(), origin.Y + control.Height()};
    for (const TControl* c = control.Parent(); c; c = c->Parent()) {
        TPoint o = c->OriginInTop();
        r.Left = std::max(r.Left, o.X);
        r.Top = std::max(r.Top, o.Y);
        r.Right = std::min(r.Right, o.X + c->Width());
        r.Bottom = std::min(r.Bottom, o.Y + c->Height());
    }
    // When there is no overlap the rectangle is collapsed to zero size instead of being left
    // inverted.
    if (r.Right < r.Left) r.Right = r.Left;
    if (r.Bottom < r.Top) r.Bottom = r.Top;
    return r;
}

class TWindowCanvas : public TCanvas {
public:
    TWindowCanvas(TForm& form, cairo_surface_t* surface, TPoint origin, TRect clip)
        : TCanvas(surface, origin.X, origin.Y, clip), form_(form.Handle()) {}
    ~TWindowCanvas() override {
        // The form is looked up again by its handle, so a form destroyed while the canvas was
        // alive is not presented.
        if (auto* form = dynamic_cast<TForm*>(FindTarget(form_))) form->PresentFrame();
    }

private:
    HWND form_;
};

}  // namespace

std::unique_ptr<TCanvas> TWinControl::GetWindowCanvas() {
    TForm* form = ParentForm();
    if (!form) return nullptr;
    TPixmap& frame = form->FrameForDrawing();
    // Null when the control is on no form or the form has no frame to draw into.
    if (frame.Empty()) return nullptr;
    return std::make_unique<TWindowCanvas>(*form, frame.DrawingSurface(), OriginInTop(), VisibleRect(*this));
}

void ReleaseCapture() {
    for (TForm* form : Application->Forms()) form->ReleaseMouseCapture();
}

// ---- painting ----

namespace ui {

void PaintControl(cairo_t* cr, TControl& control) {
    // A control with no area is skipped together with its children.
    if (control.Width() <= 0 || control.Height() <= 0) return;
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, control.Width(), control.Height());
    cairo_clip(cr);
    {
        // The inner save and restore keep state that Paint changes away from the children's
        // painting.
        cairo_save(cr);
        TCanvas canvas(cr);
        control.Paint(canvas);
        cairo_restore(cr);
    }
    if (auto* holder = dynamic_cast<TWinControl*>(&control)) {
        // Plain children are painted before windowed ones, the reverse of ControlAt's search, so
        // the child found under the pointer is the one on top.
        for (bool windowed : {false, true}) {
            for (int i = 0; i < holder->ControlCount(); ++i) {
                TControl* child = holder->Controls(i);
                if (child->IsWindowed() != windowed || !child->Visible()) continue;
                cairo_save(cr);
                // Each child is painted in its own coordinates, inside the clip already set for
                // its parent.
                cairo_translate(cr, child->Left(), child->Top());
                PaintControl(cr, *child);
                cairo_restore(cr);
            }
        }
    }
    cairo_restore(cr);
}

TPixmap RenderControl(TControl& control) {
    TPixmap pixmap(control.Width(), control.Height());
    // A pixmap that could not be made comes back empty and nothing is drawn.
    if (pixmap.Empty()) return pixmap;
    cairo_t* cr = cairo_create(pixmap.DrawingSurface());
    PaintControl(cr, control);
    cairo_destroy(cr);
    return pixmap;
}

}  // namespace ui
