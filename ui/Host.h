#pragma once
// The window host: what the forms need of the screen. TSdlWindowSystem
// (SdlHost.h) shows real windows on X11 through SDL2; TNullWindowSystem
// (NullHost.h) keeps every window off-screen, so tests read the pixels a
// form shows without a display.
#include <memory>
#include <vector>

#include "base/Strings.h"
#include "base/Types.h"
#include "ui/Controls.h"
#include "ui/Pixmap.h"

// One solid rectangle of a shaped window, in window coordinates.
struct TShapeRect {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const TShapeRect&) const = default;
};
using TShape = std::vector<TShapeRect>;

// The solid part of a frame: every pixel whose colour is not `key`, as runs
// of rows. A pixel of exactly the key colour is see-through and lets clicks
// pass to whatever lies below.
TShape SolidShape(const TPixmap& frame, TColor key);
bool ShapeContains(const TShape& shape, int x, int y);

class THostWindow;

enum class THostEventKind {
    Other,        // nothing for the forms
    Wake,         // a post or Wake() ended the wait
    MouseDown,    // X, Y in window coordinates; Button
    MouseUp,
    MouseMove,
    MouseWheel,   // Wheel: steps, positive away from the user
    MouseLeave,   // the pointer left the window
    KeyDown,      // Key: a virtual key
    KeyUp,
    CloseRequest, // the user or the system asks the window to close
    Repaint,      // the window must be drawn again
    Moved,        // X, Y: the window's new position on the screen
    Quit,         // the process is asked to end (a signal)
};

struct THostEvent {
    THostEventKind Kind = THostEventKind::Other;
    THostWindow* Window = nullptr;
    int X = 0;
    int Y = 0;
    TMouseButton Button = mbLeft;
    TShiftState Shift = 0;
    int Wheel = 0;
    u16 Key = 0;
};

struct THostWindowParams {
    UnicodeString Title;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool Borderless = true;
};

class THostWindow {
public:
    virtual ~THostWindow() = default;
    virtual void SetTitle(const UnicodeString& title) = 0;
    // Position on the screen and size.
    virtual void SetBounds(int left, int top, int width, int height) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual bool Visible() const = 0;
    virtual void Minimize() = 0;
    virtual void Restore() = 0;
    virtual bool Minimized() const = 0;
    // Shows `frame` (the window's size). With a shape, only its rectangles
    // are drawn and take the mouse; without one the whole window is solid.
    virtual void Present(const TPixmap& frame, const TShape* shape) = 0;
    // Moves the window with the mouse until its button is released.
    virtual void BeginDragMove() = 0;
};

class TWindowSystem {
public:
    virtual ~TWindowSystem() = default;
    virtual std::unique_ptr<THostWindow> CreateWindow(const THostWindowParams& params) = 0;
    // Waits up to timeoutMs (-1: no limit, 0: only what is there) for an
    // event; false when none came.
    virtual bool WaitEvent(THostEvent& event, int timeoutMs) = 0;
    // Ends a wait (any thread).
    virtual void Wake() = 0;
    virtual TPoint ScreenSize() const = 0;
};

namespace ui {
// The window system of the process: the one set, else an off-screen one.
TWindowSystem& WindowSystem();
// Replaces it (null: back to off-screen). Forms must not hold windows of
// the old one.
void SetWindowSystem(std::unique_ptr<TWindowSystem> system);
bool HasWindowSystem();
}  // namespace ui
