/*
 * Does on the X server what SDL does not: sets the window's shape through the SHAPE extension,
 * reads the pointer, checks for and starts a window-manager move through root-window messages,
 * installs a process-wide error handler, and copies the root window into a pixmap. Property
 * reading and the error trap serve the window-manager check.
 */
#include "ui/X11.h"

#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace ui::x11 {
namespace {

// The move action and the "normal application" source of the window
// manager's move-resize request.
constexpr long MoveResizeMove = 8;
constexpr long SourceApplication = 1;

// A window property of 32-bit items, or nothing.
std::vector<unsigned long> Property(Display* display, Window window, Atom name, Atom type) {
    std::vector<unsigned long> items;
    // An atom interned only if it exists may be None; then there is nothing to read.
    if (name == None) return items;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads at most 4096 items without deleting the property; Xlib hands 32-bit items back as
    // longs.
    if (XGetWindowProperty(display, window, name, 0, 4096, False, type, &actualType, &format, &count, &after, &data) !=
        Success)
        return items;
    if (data && actualType == type && format == 32) {
        auto* values = reinterpret_cast<unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data) XFree(data);
    return items;
}

// Collects X errors instead of ending the process, while it lives (a
// window named in a property may be gone already).
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : display_(display) {
        // Syncing first makes errors of earlier requests reach the previous handler rather than
        // this trap.
        XSync(display_, False);
        failed = false;
        previous_ = XSetErrorHandler(&ErrorTrap::Handle);
    }
    ~ErrorTrap() {
        // Syncs before restoring the handler so errors of the trapped requests are still caught
        // here.
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    bool Failed() {
        // Waits for the server so errors of every request made so far are counted.
        XSync(display_, False);
        return failed;
    }

private:
    static int Handle(Display*, XErrorEvent*) {
        failed = true;
        return 0;
    }
    // The flag is static because Xlib's handler takes no context; it is shared by every trap.
    static inline bool failed = false;
    Display* display_;
    XErrorHandler previous_;
};

// Clamps to the ranges of XRectangle's short and unsigned short fields, e.g. a width of 70000
// becomes 65535 and a negative one 0.
short Coordinate(int v) { return static_cast<short>(std::clamp(v, -32768, 32767)); }
unsigned short Extent(int v) { return static_cast<unsigned short>(std::clamp(v, 0, 65535)); }

}  // namespace

bool ApplyShape(Display* display, Window window, const TShape* shape) {
    int eventBase = 0, errorBase = 0;
    if (!XShapeQueryExtension(display, &eventBase, &errorBase)) return false;
    if (!shape) {
        // A None mask with ShapeSet removes the shape, making the whole window drawn and
        // clickable.
        XShapeCombineMask(display, window, ShapeBounding, 0, 0, None, ShapeSet);
        XShapeCombineMask(display, window, ShapeInput, 0, 0, None, ShapeSet);
    } else {
        std::vector<XRectangle> rects;
        rects.reserve(shape->size());
        for (const TShapeRect& r : *shape)
            rects.push_back({Coordinate(r.X), Coordinate(r.Y), Extent(r.Width), Extent(r.Height)});
        int n = static_cast<int>(rects.size());
        XShapeCombineRectangles(display, window, ShapeBounding, 0, 0, rects.data(), n, ShapeSet, Unsorted);
        XShapeCombineRectangles(display, window, ShapeInput, 0, 0, rects.data(), n, ShapeSet, Unsorted);
    }
    XFlush(display);
    return true;
}

bool PointerOnScreen(Display* display, int& x, int& y, bool& leftHeld) {
    Window root = 0, child = 0;
    int windowX = 0, windowY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &windowX, &windowY, &mask))
        return false;
    leftHeld = (mask & Button1Mask) != 0;
    return true;
}

bool WindowManagerCanMove(Display* display) {
    Window root = DefaultRootWindow(display);
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    std::vector<unsigned long> wm = Property(display, root, check, XA_WINDOW);
    // The root's _NET_SUPPORTING_WM_CHECK names the manager's check window.
    if (wm.empty() || wm[0] == None) return false;
    // The check window names itself when the manager still runs.
    ErrorTrap trap(display);
    // The trap keeps errors such as BadWindow from ending the process when that window no longer
    // exists.
    std::vector<unsigned long> self = Property(display, static_cast<Window>(wm[0]), check, XA_WINDOW);
    if (trap.Failed() || self.empty() || self[0] != wm[0]) return false;
    Atom moveResize = XInternAtom(display, "_NET_WM_MOVERESIZE", True);
    Atom supportedName = XInternAtom(display, "_NET_SUPPORTED", True);
    // An atom no client has interned cannot appear in the supported list.
    if (moveResize == None) return false;
    std::vector<unsigned long> supported = Property(display, root, supportedName, XA_ATOM);
    return std::find(supported.begin(), supported.end(), moveResize) != supported.end();
}

void StartWindowManagerMove(Display* display, Window window, int x, int y) {
    // Releases the pointer grab from the button press so the window manager can take the pointer.
    XUngrabPointer(display, CurrentTime);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = x;
    event.xclient.data.l[1] = y;
    event.xclient.data.l[2] = MoveResizeMove;
    event.xclient.data.l[3] = Button1;
    event.xclient.data.l[4] = SourceApplication;
    // Sent to the root with both substructure masks, where the window manager receives such
    // requests.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

namespace {

// The handler that was active before IgnoreSendToClosedWindow was installed.
XErrorHandler handlerBefore = nullptr;

int IgnoreSendToClosedWindow(Display* display, XErrorEvent* error) {
    if (error->request_code == X_SendEvent && error->error_code == BadWindow) return 0;
    // With no earlier handler, other errors are ignored as well.
    return handlerBefore ? handlerBefore(display, error) : 0;
}

}  // namespace

void IgnoreSendsToClosedWindows() {
    static std::once_flag once;
    // Installing twice would record this handler as its own predecessor and forward errors to
    // itself.
    std::call_once(once, [] { handlerBefore = XSetErrorHandler(&IgnoreSendToClosedWindow); });
}

TPixmap CaptureScreen(Display* display) {
    const Window root = DefaultRootWindow(display);
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display, root, &a)) return {};
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                              AllPlanes, ZPixmap);
    if (!image) return {};
    TPixmap shot(a.width, a.height);
    for (int y = 0; y < shot.Height(); ++y) {
        u32* row = shot.Row(y);
        // Keeps the low 24 bits of each pixel as the colour and forces alpha to 0xFF, so the copy
        // is opaque.
        for (int x = 0; x < shot.Width(); ++x) row[x] = 0xFF000000u | (XGetPixel(image, x, y) & 0xFFFFFF);
    }
    shot.MarkDirty();
    XDestroyImage(image);
    return shot;
}

}  // namespace ui::x11
