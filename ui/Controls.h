#pragma once
// Controls: TControl, anything with a place in a window, and TWinControl,
// a control that holds others.
//
// Children are drawn in z-order, which is creation order unless
// BringToFront or SendToBack change it; as in the class library, plain
// controls (pictures, labels) lie below the holding controls (frames,
// panels, lists, bars) of the same parent. Each child is clipped to its
// parent, so a frame moved to a negative Left lies outside the window.
//
// Mouse input reaches the deepest visible, enabled control under the
// pointer; after a press that control keeps the mouse until the last
// button is released (ReleaseCapture ends that early). A click is a left
// press and release on the same control, released inside it.
#include <functional>
#include <memory>
#include <vector>

#include "ui/Classes.h"
#include "ui/Graphics.h"
#include "ui/Messages.h"

enum TMouseButton { mbLeft, mbRight, mbMiddle };
using TShiftState = u32;
inline constexpr TShiftState ssShift = 1;
inline constexpr TShiftState ssAlt = 2;
inline constexpr TShiftState ssCtrl = 4;
inline constexpr TShiftState ssLeft = 8;
inline constexpr TShiftState ssRight = 16;
inline constexpr TShiftState ssMiddle = 32;

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;

class TWinControl;
class TForm;

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    // Moves the control into `parent`'s children, on top (null: out of any).
    virtual void SetParent(TWinControl* parent);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
    void SetTop(int top) { SetBounds(left_, top, width_, height_); }
    void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
    void SetHeight(int height) { SetBounds(left_, top_, width_, height); }
    // Sizes below 0 count as 0.
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }
    // Controls have no borders: the client area is the whole control.
    int ClientWidth() const { return width_; }
    int ClientHeight() const { return height_; }
    void SetClientWidth(int width) { SetWidth(width); }
    void SetClientHeight(int height) { SetHeight(height); }

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);

    void BringToFront();
    void SendToBack();

    // Marks the window for repainting.
    void Invalidate();
    // The form at the top of the parent chain, or null.
    TForm* ParentForm() const;
    // Where the control's (0, 0) lies in the top control of its parent chain.
    TPoint OriginInTop() const;

    TNotifyEvent OnClick;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

    virtual bool IsWindowed() const { return false; }
    // Takes keys after a press (lists, bars).
    virtual bool CanFocus() const { return false; }

    // Input, called by the form with coordinates relative to this control.
    // The defaults raise the events above.
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void Click();
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void MouseWheel(TShiftState shift, int steps) {}
    virtual void KeyDown(u16& key, TShiftState shift) {}

    // Draws the control's own area (0, 0)..(Width, Height); the canvas is
    // clipped to it.
    virtual void Paint(TCanvas& canvas) {}

private:
    friend class TWinControl;
    TWinControl* parent_ = nullptr;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
};

class TWinControl : public TControl, public TMessageTarget {
public:
    explicit TWinControl(TComponent* owner);
    // Destroys the children that are still there.
    ~TWinControl() override;

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    // Children in z-order, bottom first.
    TControl* Controls(int index) const;

    // Own colour, drawn when the control does not show its parent's
    // background; with ParentColor the parent's colour is used instead.
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool on);
    bool ParentBackground() const { return parentBackground_; }
    void SetParentBackground(bool on);
    TColor EffectiveColor() const;

    // Kept for the layouts; every window is composed off-screen anyway.
    bool DoubleBuffered = true;
    bool ParentDoubleBuffered = false;
    int TabOrder = 0;

    bool IsWindowed() const override { return true; }
    void WndProc(TMsg& msg) override {}

    // The deepest visible, enabled child at (x, y) of this control, or null.
    TControl* ControlAt(int x, int y) const;

    // A canvas that draws straight into the frame the window shows, over
    // this control's area: what it draws stays until the form is repainted.
    std::unique_ptr<TCanvas> GetWindowCanvas();

    void Paint(TCanvas& canvas) override;

private:
    friend class TControl;
    std::vector<TControl*> controls_;
    TColor color_ = clBtnFace;
    bool parentColor_ = false;
    bool parentBackground_ = true;
};

// Ends the mouse capture of a press early, wherever it is.
void ReleaseCapture();

namespace ui {
// Paints a control (shown or not) and its visible children with the
// control's top-left at the context's origin.
void PaintControl(cairo_t* cr, TControl& control);
// A control drawn on its own, over transparent pixels.
TPixmap RenderControl(TControl& control);
}  // namespace ui
