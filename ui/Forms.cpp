/*
 * Implements top-level forms. A form registers with the application when constructed and gets a
 * host window from the window system on its first show. It composes itself and its controls into
 * one pixmap with cairo and presents that pixmap to the host. Closing runs through posted messages
 * handled in WndProc: Close posts WM_CLOSE, DoClose or CloseModal consults OnCloseQuery and
 * OnClose, and Release posts CM_RELEASE, which deletes the form. Mouse and key input is decoded in
 * WndProc and routed through per-form pointers to the captured, pressed, hovered, active and popup
 * controls, which ForgetControl must clear before such a control goes away.
 */
#include "ui/Forms.h"

#include "ui/Application.h"

namespace {

// Walks up the parent chain; true when ancestor is the control itself or any of its parents. A
// null control gives false.
bool IsWithin(const TControl* control, const TControl* ancestor) {
    for (const TControl* c = control; c; c = c->Parent())
        if (c == ancestor) return true;
    return false;
}

// Gives the MK_ bit of a button so buttons_ can hold the pressed buttons as a bit set; any other
// value gives 0 and leaves buttons_ unchanged.
WPARAM ButtonFlag(TMouseButton button) {
    switch (button) {
        case mbLeft:
            return MK_LBUTTON;
        case mbRight:
            return MK_RBUTTON;
        case mbMiddle:
            return MK_MBUTTON;
    }
    return 0;
}

}  // namespace

// ---- TForm ----

TForm::TForm(TComponent* owner) : TWinControl(owner) {
    // Calls the base setter, not TForm::SetVisible, so no OnShow, host or placement runs during
    // construction.
    TWinControl::SetVisible(false);  // a form shows when asked to
    SetParentBackground(false);
    Application->AddForm(this);
}

TForm::~TForm() {
    Application->RemoveForm(this);
    // Children go before the window they are shown in.
    while (ControlCount() > 0) {
        // Deletes the last child first; the loop relies on SetParent(nullptr) taking the child out
        // of Controls, otherwise it would not end.
        TControl* last = Controls(ControlCount() - 1);
        last->SetParent(nullptr);
        delete last;
    }
    DestroyComponents();
    // The host window goes last, after every child and owned component is gone.
    host_.reset();
}

void TForm::AfterConstruction() {
    // Guards against a second call, so OnCreate runs at most once.
    if (created_) return;
    created_ = true;
    if (OnCreate) OnCreate(this);
}

void TForm::SetCaption(const UnicodeString& caption) {
    caption_ = caption;
    // Before the first show there is no host; EnsureHost then takes the title from caption_.
    if (host_) host_->SetTitle(caption);
}

void TForm::SetTransparentColor(bool on) {
    transparentColor_ = on;
    InvalidateFrame();
}

void TForm::SetTransparentColorValue(TColor key) {
    transparentColorValue_ = key;
    InvalidateFrame();
}

void TForm::SetBounds(int left, int top, int width, int height) {
    TWinControl::SetBounds(left, top, width, height);
    // Keeps an existing host in step; before the host exists, SetVisible passes the bounds on at
    // show time.
    if (host_) host_->SetBounds(Left(), Top(), Width(), Height());
}

// Uses the base SetBounds so the position the host reported is not sent back to it.
void TForm::HostMoved(int left, int top) { TWinControl::SetBounds(left, top, Width(), Height()); }

void TForm::EnsureHost() {
    if (host_) return;
    THostWindowParams params;
    params.Title = caption_;
    params.Left = Left();
    params.Top = Top();
    params.Width = Width();
    params.Height = Height();
    // Only bsNone makes the host borderless; every other style gets a frame.
    params.Borderless = borderStyle_ == bsNone;
    host_ = ui::WindowSystem().CreateWindow(params);
}

void TForm::PlaceOnScreen() {
    // Placement happens only once, on the first show, so later shows keep wherever the form was
    // moved.
    if (placed_) return;
    placed_ = true;
    TForm* main = Application->MainForm();
    // Example: main form at left 100 with width 800 and this form 400 wide gives left 100 + (800 -
    // 400) / 2 = 300.
    if (position_ == poMainFormCenter && main && main != this && main->Host() && main->Host()->Visible() &&
        !main->Host()->Minimized()) {
        TWinControl::SetBounds(main->Left() + (main->Width() - Width()) / 2, main->Top() + (main->Height() - Height()) / 2,
                               Width(), Height());
        return;
    }
    // poMainFormCenter reaches this branch when the main form is missing, hidden, minimised or is
    // this form. Example: a 1920-wide screen and a 400-wide form give left 760.
    if (position_ == poScreenCenter || position_ == poDesktopCenter || position_ == poMainFormCenter ||
        position_ == poOwnerFormCenter) {
        TPoint screen = ui::WindowSystem().ScreenSize();
        TWinControl::SetBounds((screen.X - Width()) / 2, (screen.Y - Height()) / 2, Width(), Height());
    }
}

void TForm::SetVisible(bool visible) {
    // Returns on no change, so OnShow and OnHide fire only on real transitions.
    if (visible == Visible()) return;
    TWinControl::SetVisible(visible);
    if (visible) {
        if (OnShow) OnShow(this);
        // OnShow may have hidden the form again; then no host is made.
        if (!Visible()) return;
        EnsureHost();
        PlaceOnScreen();
        // PlaceOnScreen uses the base SetBounds, which does not reach the host, so the bounds are
        // pushed here.
        host_->SetBounds(Left(), Top(), Width(), Height());
        // The first frame is composed and presented before Show, so the window never appears
        // without content.
        PaintNow();
        // closeRequested_ stays set from Close until DoClose runs, so a Close made in OnShow
        // leaves the host hidden.
        if (!closeRequested_) host_->Show();
    } else {
        // A hidden form keeps no capture; ClosePopup also runs the popup's cancel callback.
        ReleaseMouseCapture();
        ClosePopup();
        if (host_) host_->Hide();
        if (OnHide) OnHide(this);
    }
}

void TForm::Close() {
    closeRequested_ = true;
    // The close is deferred through the message queue; DoClose runs when WM_CLOSE is handled.
    PostMessage(Handle(), WM_CLOSE, 0, 0);
}

bool TForm::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    return canClose;
}

void TForm::DoClose() {
    closeRequested_ = false;
    // For a modal form, the close only sets mrCancel; the ShowModal loop then runs CloseModal,
    // which does the query.
    if (modal_) {
        modalResult_ = mrCancel;
        return;
    }
    if (!CloseQuery()) {
        // A refused close may follow an OnShow during which Show was held back; the host is shown
        // now so a visible form does not stay hidden.
        if (Visible() && host_ && !host_->Visible()) host_->Show();
        return;
    }
    TCloseAction action = caHide;
    if (OnClose) OnClose(this, action);
    if (action == caNone) return;
    // For the main form, every action but caNone hides it and terminates the application; caFree
    // and caMinimize are not applied.
    if (Application->MainForm() == this) {
        Hide();
        Application->Terminate();
        return;
    }
    switch (action) {
        case caHide:
            Hide();
            break;
        case caMinimize:
            Minimize();
            break;
        case caFree:
            Release();
            break;
        case caNone:
            break;
    }
}

// On refusal, ModalResult is reset to mrNone so the ShowModal loop keeps running.
bool TForm::CloseModal() {
    if (!CloseQuery()) {
        modalResult_ = mrNone;
        return false;
    }
    TCloseAction action = caHide;
    if (OnClose) OnClose(this, action);
    if (action == caNone) {
        modalResult_ = mrNone;
        return false;
    }
    // caFree posts CM_RELEASE; the delete comes from the queue after ShowModal has hidden the form
    // and returned.
    if (action == caFree) Release();
    return true;
}

TModalResult TForm::ShowModal() {
    if (Visible() || modal_) throw EInvalidOperation(L"Cannot make a visible window modal");
    modal_ = true;
    modalResult_ = mrNone;
    Application->PushModal(this);
    try {
        Show();
        for (;;) {
            // Termination forces mrCancel so the loop can end even with no result set.
            if (Application->Terminated() && modalResult_ == mrNone) modalResult_ = mrCancel;
            // Once the application is terminated, the loop ends even when CloseModal refuses.
            if (modalResult_ != mrNone && (CloseModal() || Application->Terminated())) break;
            Application->HandleMessage();
        }
    } catch (...) {
        Application->PopModal(this);
        modal_ = false;
        Hide();
        throw;
    }
    Application->PopModal(this);
    modal_ = false;
    Hide();
    return modalResult_;
}

void TForm::Release() { PostMessage(Handle(), CM_RELEASE, 0, 0); }

void TForm::Minimize() {
    windowState_ = wsMinimized;
    // windowState_ is recorded even before a host exists.
    if (host_) host_->Minimize();
}

void TForm::Restore() {
    windowState_ = wsNormal;
    if (host_) host_->Restore();
}

void TForm::WndProc(TMsg& msg) {
    switch (msg.message) {
        case WM_CLOSE:
            DoClose();
            return;
        case CM_RELEASE:
            // The form no longer exists after this, so nothing may touch members afterwards.
            delete this;
            return;
        case WM_SYSCOMMAND:
            if (msg.wParam == SC_MINIMIZE) Minimize();
            if (msg.wParam == SC_RESTORE) Restore();
            if (msg.wParam == SC_DRAGMOVE && host_) {
                // Drops the capture so the button release during the host's drag does not reach a
                // stale target.
                ReleaseMouseCapture();
                host_->BeginDragMove();
            }
            return;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP: {
            TShiftState shift = 0;
            if (msg.wParam & MK_SHIFT) shift |= ssShift;
            if (msg.wParam & MK_CONTROL) shift |= ssCtrl;
            if (msg.wParam & MK_LBUTTON) shift |= ssLeft;
            if (msg.wParam & MK_RBUTTON) shift |= ssRight;
            if (msg.wParam & MK_MBUTTON) shift |= ssMiddle;
            HandleMouse(msg.message, MouseX(msg.lParam), MouseY(msg.lParam), shift);
            return;
        }
        case WM_MOUSEWHEEL:
            // The high word of wParam is the signed wheel delta, one step per 120: -240 gives -2,
            // and anything under 120 gives 0. Only Shift is passed on.
            HandleMouseWheel(static_cast<i16>(msg.wParam >> 16) / 120, MouseX(msg.lParam), MouseY(msg.lParam),
                             (msg.wParam & MK_SHIFT) ? ssShift : 0);
            return;
        case WM_MOUSELEAVE:
            HandleMouseLeave();
            return;
        case WM_KEYDOWN:
            // lParam carries the shift state itself, not MK_ flags.
            HandleKey(static_cast<u16>(msg.wParam), static_cast<TShiftState>(msg.lParam));
            return;
        default:
            TWinControl::WndProc(msg);
    }
}

void TForm::Paint(TCanvas& canvas) {
    // Fills the whole client area; the children are drawn over it by PaintControl in Compose.
    canvas.BrushColor = Color();
    canvas.FillRect({0, 0, Width(), Height()});
}

// ---- composition ----

void TForm::Compose() {
    // Cleared before painting, so an InvalidateFrame raised while painting marks the next frame
    // dirty again.
    dirty_ = false;
    // Every pixel is drawn anew: a frame that the host still shows is left to it.
    if (frame_.Width() != Width() || frame_.Height() != Height() || frame_.Shared())
        frame_ = TPixmap(Width(), Height());
    // A zero-sized form gives an empty pixmap and nothing to draw.
    if (frame_.Empty()) return;
    cairo_t* cr = cairo_create(frame_.DrawingSurface());
    // SOURCE with transparent black clears alpha too; OVER is then used so controls blend onto it.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    ui::PaintControl(cr, *this);
    cairo_destroy(cr);
}

const TPixmap& TForm::Frame() {
    // Recomposes when dirty or resized, unlike FrameForDrawing, which keeps dirty content to be
    // drawn into.
    if (dirty_ || frame_.Width() != Width() || frame_.Height() != Height()) Compose();
    return frame_;
}

TPixmap& TForm::FrameForDrawing() {
    if (frame_.Empty() || frame_.Width() != Width() || frame_.Height() != Height()) Compose();
    return frame_;
}

void TForm::PaintNow() {
    Compose();
    PresentFrame();
}

void TForm::PresentFrame() {
    // Nothing is shown before the first show or for an empty frame.
    if (!host_ || frame_.Empty()) return;
    if (transparentColor_) {
        // The shape built from pixels of the key colour tells the host which parts are
        // see-through.
        TShape shape = SolidShape(frame_, transparentColorValue_);
        host_->Present(frame_, &shape);
    } else {
        host_->Present(frame_, nullptr);
    }
}

// ---- input ----

TControl* TForm::ControlAtForm(int x, int y) {
    // The popup floats over the form, so it is hit-tested first, in form coordinates.
    if (popup_ && popup_->Visible()) {
        TPoint o = popup_->OriginInTop();
        if (x >= o.X && y >= o.Y && x < o.X + popup_->Width() && y < o.Y + popup_->Height()) {
            // A popup that holds controls gives the one under the point; else the popup itself
            // takes the input.
            if (auto* holder = dynamic_cast<TWinControl*>(popup_))
                if (TControl* inner = holder->ControlAt(x - o.X, y - o.Y)) return inner;
            return popup_;
        }
    }
    if (TControl* c = ControlAt(x, y)) return c;
    // Falls back to the form, so the result is never null.
    return this;
}

void TForm::SetHover(TControl* control) {
    if (control == hover_) return;
    TControl* old = hover_;
    // hover_ is set before MouseLeave runs; if that handler changes hover_, the MouseEnter is
    // skipped.
    hover_ = control;
    if (old) old->MouseLeave();
    if (hover_ == control && control) control->MouseEnter();
}

void TForm::HandleMouse(u32 message, int x, int y, TShiftState shift) {
    TControl* under = ControlAtForm(x, y);
    bool press = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
    // A press outside the popup with no capture only closes it; no control receives that press.
    if (press && popup_ && !IsWithin(under, popup_) && !capture_) {
        ClosePopup();
        return;
    }
    SetHover(under);
    // A capture sends all input to the control that took the first press, even once the pointer
    // has left it.
    TControl* target = capture_ ? capture_ : under;
    TPoint o = target->OriginInTop();
    // The coordinates are local to the target and may be negative or beyond its size while it is
    // captured.
    int lx = x - o.X, ly = y - o.Y;
    TMouseButton button = message == WM_RBUTTONDOWN || message == WM_RBUTTONUP   ? mbRight
                          : message == WM_MBUTTONDOWN || message == WM_MBUTTONUP ? mbMiddle
                                                                                 : mbLeft;
    switch (message) {
        case WM_MOUSEMOVE:
            target->MouseMove(shift, lx, ly);
            return;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            // Only the first press sets the capture; presses of other buttons keep it.
            if (!capture_) capture_ = target;
            if (button == mbLeft) pressed_ = target;
            buttons_ |= ButtonFlag(button);
            if (target->CanFocus()) activeControl_ = target;
            target->MouseDown(button, shift, lx, ly);
            return;
        default: {
            // The default case is each button-up message.
            buttons_ &= ~ButtonFlag(button);
            target->MouseUp(button, shift, lx, ly);
            // The handler may have destroyed the control: ForgetControl then
            // cleared pressed_.
            if (button == mbLeft && pressed_ == target) {
                pressed_ = nullptr;
                // A click needs the release inside the control that took the left press: for a
                // control 80 wide, a release at lx 85 gives none.
                if (lx >= 0 && ly >= 0 && lx < target->Width() && ly < target->Height()) target->Click();
            }
            // The capture ends only once every button is up.
            if (buttons_ == 0) capture_ = nullptr;
        }
    }
}

void TForm::HandleMouseWheel(int steps, int x, int y, TShiftState shift) {
    TControl* under = ControlAtForm(x, y);
    // Wheel input ignores the capture and the popup rule; ControlAtForm never returns null.
    under->MouseWheel(shift, steps);
}

void TForm::HandleMouseLeave() {
    // While captured, hover is kept so dragging out of the window sends no MouseLeave.
    if (!capture_) SetHover(nullptr);
}

void TForm::HandleKey(u16 key, TShiftState shift) {
    // Escape with a popup open closes it and is consumed.
    if (popup_ && key == VK_ESCAPE) {
        ClosePopup();
        return;
    }
    TControl* target = KeyTarget();
    if (target && target->Visible() && target->Enabled()) target->KeyDown(key, shift);
}

void TForm::SetPopup(TControl* popup, std::function<void()> cancel) {
    // Replacing a popup first runs the old popup's cancel callback.
    ClosePopup();
    popup_ = popup;
    popupCancel_ = std::move(cancel);
}

void TForm::ClosePopup() {
    if (!popup_) return;
    // State is cleared and the callback moved out before calling it, so cancel may call SetPopup
    // or ClosePopup again.
    popup_ = nullptr;
    std::function<void()> cancel = std::move(popupCancel_);
    popupCancel_ = nullptr;
    if (cancel) cancel();
}

void TForm::ForgetControl(TControl* control) {
    // IsWithin also clears a tracked control that lies inside the forgotten one.
    if (IsWithin(capture_, control)) capture_ = nullptr;
    if (IsWithin(pressed_, control)) pressed_ = nullptr;
    if (IsWithin(hover_, control)) hover_ = nullptr;
    if (IsWithin(activeControl_, control)) activeControl_ = nullptr;
    if (IsWithin(popup_, control)) {
        // The cancel callback is dropped without being run.
        popup_ = nullptr;
        popupCancel_ = nullptr;
    }
}

void TForm::ReleaseMouseCapture() {
    capture_ = nullptr;
    // pressed_ is cleared too, so no Click follows the next release.
    pressed_ = nullptr;
}

bool ShowWindow(HWND hwnd, int command) {
    if (hwnd == Application->Handle()) return true;
    auto* form = dynamic_cast<TForm*>(FindTarget(hwnd));
    if (!form) return false;
    switch (command) {
        case SW_HIDE:
            form->Hide();
            break;
        case SW_MINIMIZE:
            form->Minimize();
            break;
        case SW_RESTORE:
            form->Restore();
            // SW_RESTORE restores and then shows; any other command, including SW_SHOW, only
            // shows.
            form->Show();
            break;
        default:
            form->Show();
    }
    return true;
}

// ---- TFrame ----

TFrame::TFrame(TComponent* owner) : TWinControl(owner) {}
