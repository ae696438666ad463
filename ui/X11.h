#pragma once
// What the SDL window system does on X11 directly: the window's shape, and
// a move by the window manager; and a picture of the whole screen.
#include <X11/Xlib.h>

#include "ui/Host.h"
#include "ui/Pixmap.h"

namespace ui::x11 {

// Cuts the window to the shape's rectangles, for drawing (bounding shape)
// and for the mouse (input shape); null makes the whole window solid.
// False when the server has no SHAPE extension.
bool ApplyShape(Display* display, Window window, const TShape* shape);

// Where the pointer is on the screen now and whether the left button is
// held, asked of the server (SDL's own answer may lag while a button is held).
bool PointerOnScreen(Display* display, int& x, int& y, bool& leftHeld);

// True when a window manager runs that moves windows on request.
bool WindowManagerCanMove(Display* display);

// Hands the pointer to the window manager, which moves the window until the
// left button is released. (x, y): the pointer on the screen.
void StartWindowManagerMove(Display* display, Window window, int x, int y);

// From now on the process survives an event sent to a window that has
// closed (BadWindow on X_SendEvent): SDL wakes its waiting thread by sending
// to a window over a second connection, which the server may take after the
// window closed on the first. Every other error goes on to the handler set
// before. Call before SDL opens the display, so SDL's own handler passes
// errors on to this one.
void IgnoreSendsToClosedWindows();

// The whole screen as it is shown now, opaque; empty when it cannot be read.
TPixmap CaptureScreen(Display* display);

}  // namespace ui::x11
