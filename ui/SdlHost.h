#pragma once
// The window system on the display: SDL2 on X11. Windows are SDL windows
// whose frames are copied into SDL's window surface (its X11 framebuffer);
// the shape of a window with a transparent colour is cut with the X SHAPE
// extension on SDL's X11 window (taken after the surface is made; a
// renderer, which may make the window anew, is never made). A drag by the
// title goes to the window manager when one runs that
// moves windows on request, else the window follows the pointer itself.
// Message boxes become windows of our own (TMessageForm) while it is open.
#include <memory>
#include <string>

#include "ui/Host.h"

// Opens the display; null with the reason when it cannot (no X11 display).
std::unique_ptr<TWindowSystem> OpenSdlWindowSystem(std::string& error);

// The X11 window of a window of that system (0 for any other window).
unsigned long X11WindowOf(const THostWindow* window);
