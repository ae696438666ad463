#pragma once
// Forms and frames.
//
// A TForm is a top-level window. Its window (a THostWindow of the window
// system) is made on first show and stays invisible until OnShow has run
// and the first frame is drawn. The form composes itself and its controls
// into one frame (a cairo ARGB32 pixmap) whenever something changed, when
// the message loop is idle. With TransparentColor on, every pixel of
// exactly TransparentColorValue is see-through and lets clicks pass.
//
// Close only asks: it posts WM_CLOSE, and the close runs from the message
// loop after the current handler has returned (OnCloseQuery, OnClose; the
// main form's close ends the application). A window that a close was asked
// for during OnShow is not made visible.
//
// Placement on first show: the centred positions centre the form on the
// screen, except poMainFormCenter while the main form is shown (and not
// minimised): then it is centred over the main form.
//
// A TFrame is a plain holding control with a layout of its own; frames
// are placed in forms and in other frames.
#include <functional>
#include <memory>

#include "ui/Controls.h"
#include "ui/Host.h"

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition { poDesigned, poDefault, poScreenCenter, poDesktopCenter, poMainFormCenter, poOwnerFormCenter };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };

using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;

using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    // Runs OnCreate; TApplication::CreateForm and ui::NewForm call it once
    // the constructor (with the layout) is done.
    virtual void AfterConstruction();

    const UnicodeString& Caption() const { return caption_; }
    void SetCaption(const UnicodeString& caption);
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style) { borderStyle_ = style; }
    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }
    bool TransparentColor() const { return transparentColor_; }
    void SetTransparentColor(bool on);
    TColor TransparentColorValue() const { return transparentColorValue_; }
    void SetTransparentColorValue(TColor key);
    TWindowState WindowState() const { return windowState_; }

    void SetBounds(int left, int top, int width, int height) override;
    void SetVisible(bool visible) override;
    void Close();
    // Shows the form and runs the message loop until ModalResult is set
    // (Close sets mrCancel); then hides it and returns ModalResult.
    TModalResult ShowModal();
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult result) { modalResult_ = result; }
    // Frees the form from the message loop, once the current handler returned.
    void Release();
    void Minimize();
    void Restore();

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TCloseQueryEvent OnCloseQuery;
    TCloseEvent OnClose;

    TControl* ActiveControl() const { return activeControl_; }
    void SetActiveControl(TControl* control) { activeControl_ = control; }

    void WndProc(TMsg& msg) override;
    void Paint(TCanvas& canvas) override;

    // ---- composition ----
    // The frame, composed now if anything changed since.
    const TPixmap& Frame();
    // Composes and shows the frame now.
    void PaintNow();
    bool NeedsPaint() const { return dirty_; }
    void InvalidateFrame() { dirty_ = true; }
    // The frame as it is (composed once if there is none), to draw into.
    TPixmap& FrameForDrawing();
    // Shows the frame as it is, without composing.
    void PresentFrame();
    // Null until first shown.
    THostWindow* Host() const { return host_.get(); }

    // ---- input, in form coordinates ----
    void HandleMouse(u32 message, int x, int y, TShiftState shift);
    void HandleMouseWheel(int steps, int x, int y, TShiftState shift);
    void HandleMouseLeave();
    void HandleKey(u16 key, TShiftState shift);
    // The control mouse input at (x, y) goes to without a capture: the
    // dropped-down list's first, else the deepest under it, else the form.
    TControl* ControlAtForm(int x, int y);
    // The control a key goes to: the dropped-down list, else the active
    // control (null when there is none).
    TControl* KeyTarget() const { return popup_ ? popup_ : activeControl_; }
    // The host moved the window.
    void HostMoved(int left, int top);

    // A control that floats over the form (a list that dropped down): it
    // takes presses inside it; a press elsewhere runs `cancel` and is spent.
    void SetPopup(TControl* popup, std::function<void()> cancel);
    void ClosePopup();
    TControl* Popup() const { return popup_; }

    // Forgets a control that goes away or stops taking input (capture,
    // pointer, focus, popup), with everything inside it.
    void ForgetControl(TControl* control);
    void ReleaseMouseCapture();

private:
    void EnsureHost();
    void PlaceOnScreen();
    void DoClose();
    bool CloseQuery();
    bool CloseModal();
    void Compose();
    void SetHover(TControl* control);

    UnicodeString caption_;
    TFormBorderStyle borderStyle_ = bsSizeable;
    TPosition position_ = poDesigned;
    bool transparentColor_ = false;
    TColor transparentColorValue_ = clBlack;
    TWindowState windowState_ = wsNormal;

    std::unique_ptr<THostWindow> host_;
    TPixmap frame_;
    bool dirty_ = true;
    bool placed_ = false;
    bool created_ = false;
    bool closeRequested_ = false;
    bool modal_ = false;
    TModalResult modalResult_ = mrNone;

    TControl* capture_ = nullptr;
    TControl* pressed_ = nullptr;  // the control a left press went to
    TControl* hover_ = nullptr;
    TControl* activeControl_ = nullptr;
    TControl* popup_ = nullptr;
    std::function<void()> popupCancel_;
    u32 buttons_ = 0;  // MK_ flags of the buttons held
};

class TFrame : public TWinControl {
public:
    explicit TFrame(TComponent* owner);
};

// Shows, hides, minimises or restores a form by its handle. The
// application's handle names no window of its own: nothing to do there.
// False for a handle that names no form or the application.
bool ShowWindow(HWND hwnd, int command);

namespace ui {
// Constructs a form and runs its AfterConstruction (OnCreate).
template <class T, class... Args>
T* NewForm(Args&&... args) {
    T* form = new T(std::forward<Args>(args)...);
    form->AfterConstruction();
    return form;
}
}  // namespace ui
