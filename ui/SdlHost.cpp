#include "ui/SdlHost.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "os/MessageBox.h"
#include "os/ScopedVariable.h"
#include "os/Utf8.h"
#include "ui/Dialogs.h"
#include "ui/Messages.h"
#include "ui/X11.h"

namespace {

class TSdlWindowSystem;
class TStopSignals;

class TSdlWindow : public THostWindow {
public:
    TSdlWindow(TSdlWindowSystem& system, const THostWindowParams& params);
    ~TSdlWindow() override;

    bool Ok() const { return ok_; }
    Uint32 Id() const { return SDL_GetWindowID(window_); }
    Window X11Window() const { return xwindow_; }

    void SetTitle(const UnicodeString& title) override;
    void SetBounds(int left, int top, int width, int height) override;
    void Show() override;
    void Hide() override;
    bool Visible() const override { return visible_; }
    void Minimize() override;
    void Restore() override;
    bool Minimized() const override { return minimized_; }
    void Present(const TPixmap& frame, const TShape* shape) override;
    void BeginDragMove() override;

    // Shows the last frame again; false when the window's pixels were
    // lost (a new size) and the frame must be presented anew.
    bool Redraw();
    // A button went down at (x, y) of the window: where a drag starts from.
    void NotePress(int x, int y);
    // The pointer moved while the window follows it; true while it does.
    bool FollowPointer();
    // The button came up: the window takes its last place.
    void EndDrag() {
        FollowPointer();
        dragging_ = false;
    }
    bool Dragging() const { return dragging_; }

private:
    // The pointer now; false when the left button is no longer held.
    bool PointerOnScreen(int& x, int& y) const;

    TSdlWindowSystem& system_;
    SDL_Window* window_ = nullptr;
    bool ok_ = false;
    // The window's pixels (SDL's X11 framebuffer), as the last frame was
    // copied into them.
    const SDL_Surface* drawn_ = nullptr;
    int drawnWidth_ = 0;
    int drawnHeight_ = 0;
    Display* display_ = nullptr;
    Window xwindow_ = 0;
    bool visible_ = false;
    bool minimized_ = false;
    bool shaped_ = false;
    TShape shape_;
    bool dragging_ = false;
    int pressX_ = 0, pressY_ = 0;  // the last press, on the screen
    int dragWindowX_ = 0, dragWindowY_ = 0;
};

class TSdlWindowSystem : public TWindowSystem {
public:
    TSdlWindowSystem();
    ~TSdlWindowSystem() override;

    std::unique_ptr<THostWindow> CreateWindow(const THostWindowParams& params) override;
    bool WaitEvent(THostEvent& event, int timeoutMs) override;
    void Wake() override;
    TPoint ScreenSize() const override;

    void Register(TSdlWindow* window) { windows_[window->Id()] = window; }
    void Unregister(TSdlWindow* window) {
        for (auto it = windows_.begin(); it != windows_.end(); ++it)
            if (it->second == window) {
                windows_.erase(it);
                return;
            }
    }
    bool WindowManagerCanMove() const { return wmCanMove_; }
    void SetWindowManagerCanMove(bool can) { wmCanMove_ = can; }

private:
    TSdlWindow* Find(Uint32 id) const {
        auto it = windows_.find(id);
        return it == windows_.end() ? nullptr : it->second;
    }
    void Translate(const SDL_Event& e, THostEvent& event);

    std::map<Uint32, TSdlWindow*> windows_;
    Uint32 wakeType_;
    std::atomic<bool> wakePending_{false};
    bool wmCanMove_ = false;
    // Made with SDL's video and gone before it.
    std::unique_ptr<TStopSignals> stopSignals_;
};

TShiftState ShiftState() {
    TShiftState shift = 0;
    SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_SHIFT) shift |= ssShift;
    if (mod & KMOD_CTRL) shift |= ssCtrl;
    if (mod & KMOD_ALT) shift |= ssAlt;
    Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    if (buttons & SDL_BUTTON_LMASK) shift |= ssLeft;
    if (buttons & SDL_BUTTON_RMASK) shift |= ssRight;
    if (buttons & SDL_BUTTON_MMASK) shift |= ssMiddle;
    return shift;
}

u16 VirtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<u16>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<u16>('0' + (key - SDLK_0));
    switch (key) {
        case SDLK_LEFT:
            return VK_LEFT;
        case SDLK_RIGHT:
            return VK_RIGHT;
        case SDLK_UP:
            return VK_UP;
        case SDLK_DOWN:
            return VK_DOWN;
        case SDLK_PAGEUP:
            return VK_PRIOR;
        case SDLK_PAGEDOWN:
            return VK_NEXT;
        case SDLK_HOME:
            return VK_HOME;
        case SDLK_END:
            return VK_END;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return VK_RETURN;
        case SDLK_ESCAPE:
            return VK_ESCAPE;
        case SDLK_TAB:
            return VK_TAB;
        case SDLK_SPACE:
            return VK_SPACE;
        default:
            return 0;
    }
}

// A box is a window of our own while the display is open; should that
// window fail, its text still reaches standard error.
int ShowMessageWindow(const std::string& text, const std::string& caption, u32 type) {
    try {
        return ui::ShowMessageForm(os::WideFromUtf8(text), os::WideFromUtf8(caption), type);
    } catch (const std::exception&) {
        return os::PrintMessageBox(text, caption);
    }
}

// ---- TSdlWindow ----

TSdlWindow::TSdlWindow(TSdlWindowSystem& system, const THostWindowParams& params) : system_(system) {
    Uint32 flags = SDL_WINDOW_HIDDEN | (params.Borderless ? SDL_WINDOW_BORDERLESS : 0);
    window_ = SDL_CreateWindow(os::Utf8FromWide(params.Title).c_str(), params.Left, params.Top,
                               std::max(params.Width, 1), std::max(params.Height, 1), flags);
    if (!window_) return;
    // Frames go straight into the window's pixels: no renderer, no texture.
    if (!SDL_GetWindowSurface(window_)) return;
    ok_ = true;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
        display_ = info.info.x11.display;
        xwindow_ = info.info.x11.window;
    }
    system_.Register(this);
}

TSdlWindow::~TSdlWindow() {
    system_.Unregister(this);
    if (window_) SDL_DestroyWindow(window_);
}

void TSdlWindow::SetTitle(const UnicodeString& title) { SDL_SetWindowTitle(window_, os::Utf8FromWide(title).c_str()); }

void TSdlWindow::SetBounds(int left, int top, int width, int height) {
    SDL_SetWindowPosition(window_, left, top);
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (w != std::max(width, 1) || h != std::max(height, 1)) SDL_SetWindowSize(window_, std::max(width, 1), std::max(height, 1));
}

void TSdlWindow::Show() {
    visible_ = true;
    if (minimized_) return;
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    Redraw();
}

void TSdlWindow::Hide() {
    visible_ = false;
    SDL_HideWindow(window_);
}

void TSdlWindow::Minimize() {
    minimized_ = true;
    // Without a window manager nothing would iconify the window: it goes
    // out of sight until restored.
    if (system_.WindowManagerCanMove()) SDL_MinimizeWindow(window_);
    else SDL_HideWindow(window_);
}

void TSdlWindow::Restore() {
    if (!minimized_) return;
    minimized_ = false;
    if (system_.WindowManagerCanMove()) SDL_RestoreWindow(window_);
    else if (visible_) SDL_ShowWindow(window_);
    Redraw();
}

void TSdlWindow::Present(const TPixmap& frame, const TShape* shape) {
    if (frame.Empty()) return;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || SDL_LockSurface(surface) != 0) return;
    // The frame at the top left; a larger window is black beyond it.
    const int width = std::min(frame.Width(), surface->w), height = std::min(frame.Height(), surface->h);
    if (width != surface->w || height != surface->h)
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    const Uint32 format = surface->format->format;
    if (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888) {
        // The frame's own layout (X ignores the alpha byte): row by row.
        auto* target = static_cast<unsigned char*>(surface->pixels);
        for (int y = 0; y < height; ++y)
            std::memcpy(target + static_cast<size_t>(y) * surface->pitch, frame.Row(y), static_cast<size_t>(width) * 4);
    } else {
        SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_ARGB8888, frame.Row(0),
                          cairo_image_surface_get_stride(frame.Surface()), format, surface->pixels, surface->pitch);
    }
    SDL_UnlockSurface(surface);
    drawn_ = surface;
    drawnWidth_ = surface->w;
    drawnHeight_ = surface->h;
    bool changed = (shape != nullptr) != shaped_ || (shape && *shape != shape_);
    if (changed && display_) {
        ui::x11::ApplyShape(display_, xwindow_, shape);
        shaped_ = shape != nullptr;
        shape_ = shape ? *shape : TShape();
    }
    Redraw();
}

bool TSdlWindow::Redraw() {
    if (!drawn_) return true;  // nothing presented yet
    const SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface != drawn_ || surface->w != drawnWidth_ || surface->h != drawnHeight_) return false;
    SDL_UpdateWindowSurface(window_);
    return true;
}

bool TSdlWindow::PointerOnScreen(int& x, int& y) const {
    bool held = false;
    if (display_ && ui::x11::PointerOnScreen(display_, x, y, held)) return held;
    return SDL_GetGlobalMouseState(&x, &y) & SDL_BUTTON_LMASK;
}

void TSdlWindow::NotePress(int x, int y) {
    int left = 0, top = 0;
    SDL_GetWindowPosition(window_, &left, &top);
    pressX_ = left + x;
    pressY_ = top + y;
}

// The press may be handled after the pointer moved on, or even after the
// button came up (the loop takes every waiting event before it runs the
// press's handler): the move is measured from the press.
void TSdlWindow::BeginDragMove() {
    int x = 0, y = 0;
    bool held = PointerOnScreen(x, y);
    SDL_GetWindowPosition(window_, &dragWindowX_, &dragWindowY_);
    if (held && system_.WindowManagerCanMove() && display_) {
        SDL_CaptureMouse(SDL_FALSE);
        SDL_SetWindowPosition(window_, dragWindowX_ + x - pressX_, dragWindowY_ + y - pressY_);
        ui::x11::StartWindowManagerMove(display_, xwindow_, x, y);
        return;
    }
    dragging_ = true;
    FollowPointer();
    if (!held) dragging_ = false;
}

bool TSdlWindow::FollowPointer() {
    if (!dragging_) return false;
    int x = 0, y = 0;
    PointerOnScreen(x, y);
    SDL_SetWindowPosition(window_, dragWindowX_ + x - pressX_, dragWindowY_ + y - pressY_);
    return true;
}

// ---- ending signals ----

// SIGTERM, SIGINT and SIGHUP (kill, Ctrl+C, the terminal or session going
// away) become the quit event, which closes the main window as its close
// button does. A signal may land on any thread, and only one landing on the
// thread that waits in SDL would cut that wait short: so the handler only
// writes the signal's number into a pipe, and a thread of ours turns it
// into the event, which wakes the wait wherever it waits. Each is taken
// only when it has its default action (not when ignored, as SIGHUP under
// nohup), and gets it back when the window system goes.
std::atomic<int> stopSignalPipe{-1};

void NoteStopSignal(int signal) {
    const int saved = errno;
    const char number = static_cast<char>(signal);
    if (const int fd = stopSignalPipe.load(); fd >= 0 && ::write(fd, &number, 1) < 0) {
        // A full pipe holds enough of them already.
    }
    errno = saved;
}

class TStopSignals {
public:
    TStopSignals() {
        if (::pipe2(pipe_, O_CLOEXEC) != 0) return;
        ::fcntl(pipe_[1], F_SETFL, O_NONBLOCK);  // the handler never waits
        stopSignalPipe = pipe_[1];
        watcher_ = std::thread([this] { Watch(); });
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
            struct sigaction now {};
            if (::sigaction(signal, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) || now.sa_handler != SIG_DFL)
                continue;
            struct sigaction note {};
            note.sa_handler = NoteStopSignal;
            sigemptyset(&note.sa_mask);
            note.sa_flags = SA_RESTART;
            if (::sigaction(signal, &note, nullptr) == 0) taken_.push_back(signal);
        }
    }
    ~TStopSignals() {
        for (int signal : taken_) ::signal(signal, SIG_DFL);
        if (pipe_[1] < 0) return;
        stopSignalPipe = -1;
        ::close(pipe_[1]);  // the watcher reads the end
        if (watcher_.joinable()) watcher_.join();
        ::close(pipe_[0]);
    }
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

private:
    void Watch() {
        for (;;) {
            char number = 0;
            const ssize_t n = ::read(pipe_[0], &number, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    }

    int pipe_[2] = {-1, -1};
    std::thread watcher_;
    std::vector<int> taken_;
};

// ---- TSdlWindowSystem ----

TSdlWindowSystem::TSdlWindowSystem()
    : wakeType_(SDL_RegisterEvents(1)), stopSignals_(std::make_unique<TStopSignals>()) {
    os::SetMessageBoxSink(ShowMessageWindow);
}

TSdlWindowSystem::~TSdlWindowSystem() {
    os::SetMessageBoxSink({});
    stopSignals_.reset();
    SDL_Quit();
}

std::unique_ptr<THostWindow> TSdlWindowSystem::CreateWindow(const THostWindowParams& params) {
    auto window = std::make_unique<TSdlWindow>(*this, params);
    if (!window->Ok()) throw Exception(L"Cannot create a window: " + os::WideFromUtf8(SDL_GetError()));
    return window;
}

TPoint TSdlWindowSystem::ScreenSize() const {
    SDL_Rect bounds{0, 0, 1024, 768};
    SDL_GetDisplayBounds(0, &bounds);
    return {bounds.w, bounds.h};
}

void TSdlWindowSystem::Wake() {
    if (wakePending_.exchange(true)) return;
    SDL_Event e{};
    e.type = wakeType_;
    if (SDL_PushEvent(&e) != 1) wakePending_ = false;
}

bool TSdlWindowSystem::WaitEvent(THostEvent& event, int timeoutMs) {
    SDL_Event e;
    int got = timeoutMs < 0 ? SDL_WaitEvent(&e) : timeoutMs == 0 ? SDL_PollEvent(&e) : SDL_WaitEventTimeout(&e, timeoutMs);
    if (!got) return false;
    event = THostEvent{};
    Translate(e, event);
    return true;
}

void TSdlWindowSystem::Translate(const SDL_Event& e, THostEvent& event) {
    if (e.type == wakeType_) {
        wakePending_ = false;
        event.Kind = THostEventKind::Wake;
        return;
    }
    switch (e.type) {
        case SDL_QUIT:
            event.Kind = THostEventKind::Quit;
            return;
        case SDL_MOUSEMOTION: {
            TSdlWindow* w = Find(e.motion.windowID);
            if (!w || w->FollowPointer()) return;
            event = {THostEventKind::MouseMove, w, e.motion.x, e.motion.y};
            event.Shift = ShiftState();
            return;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            TSdlWindow* w = Find(e.button.windowID);
            if (!w) return;
            if (e.type == SDL_MOUSEBUTTONDOWN) w->NotePress(e.button.x, e.button.y);
            if (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT) w->EndDrag();
            event.Kind = e.type == SDL_MOUSEBUTTONDOWN ? THostEventKind::MouseDown : THostEventKind::MouseUp;
            event.Window = w;
            event.X = e.button.x;
            event.Y = e.button.y;
            event.Button = e.button.button == SDL_BUTTON_RIGHT    ? mbRight
                           : e.button.button == SDL_BUTTON_MIDDLE ? mbMiddle
                                                                  : mbLeft;
            event.Shift = ShiftState();
            return;
        }
        case SDL_MOUSEWHEEL: {
            TSdlWindow* w = Find(e.wheel.windowID);
            if (!w) return;
            event.Kind = THostEventKind::MouseWheel;
            event.Window = w;
            SDL_GetMouseState(&event.X, &event.Y);
            event.Wheel = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            event.Shift = ShiftState();
            return;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            TSdlWindow* w = Find(e.key.windowID);
            u16 key = VirtualKey(e.key.keysym.sym);
            if (!w || !key) return;
            event.Kind = e.type == SDL_KEYDOWN ? THostEventKind::KeyDown : THostEventKind::KeyUp;
            event.Window = w;
            event.Key = key;
            event.Shift = ShiftState();
            return;
        }
        case SDL_WINDOWEVENT: {
            TSdlWindow* w = Find(e.window.windowID);
            if (!w) return;
            event.Window = w;
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    event.Kind = THostEventKind::CloseRequest;
                    return;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    if (!w->Redraw()) event.Kind = THostEventKind::Repaint;
                    return;
                case SDL_WINDOWEVENT_MOVED:
                    event.Kind = THostEventKind::Moved;
                    event.X = e.window.data1;
                    event.Y = e.window.data2;
                    return;
                case SDL_WINDOWEVENT_LEAVE:
                    if (!w->Dragging()) event.Kind = THostEventKind::MouseLeave;
                    return;
                default:
                    return;
            }
        }
        default:
            return;
    }
}

// Starts SDL's video. Its X11 start-up prepares two things these windows
// never use (they take no text), each costly where the desktop does not
// serve it: the input method parses the locale's whole compose table (half
// a megabyte, a character at a time, where no compose cache serves it, as
// for root), and libdbus, when no session bus runs, forks to autolaunch
// one. While SDL starts, the compose table is empty and a missing bus stays
// missing; the environment is restored at once, so nothing started later
// sees the change.
int InitSdlVideo() {
    os::TScopedVariable compose("XCOMPOSEFILE", "/dev/null");
    std::optional<os::TScopedVariable> bus;
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) bus.emplace("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    return SDL_Init(SDL_INIT_VIDEO);
}

}  // namespace

std::unique_ptr<TWindowSystem> OpenSdlWindowSystem(std::string& error) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Frames are composed by cairo: the window's pixels go straight to X
    // (SDL's X11 framebuffer), with no renderer or OpenGL underneath.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The ending signals are ours (TStopSignals): SDL's handlers would be
    // heard only by a wait on the thread they land on.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ui::x11::IgnoreSendsToClosedWindows();
    if (InitSdlVideo() != 0) {
        error = SDL_GetError();
        SDL_Quit();
        return nullptr;
    }
    auto system = std::make_unique<TSdlWindowSystem>();
    // Asked once: whether a window manager moves windows on request.
    if (SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN)) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(probe, &info) && info.subsystem == SDL_SYSWM_X11)
            system->SetWindowManagerCanMove(ui::x11::WindowManagerCanMove(info.info.x11.display));
        SDL_DestroyWindow(probe);
    }
    return system;
}

unsigned long X11WindowOf(const THostWindow* window) {
    auto* sdl = dynamic_cast<const TSdlWindow*>(window);
    return sdl ? sdl->X11Window() : 0;
}
