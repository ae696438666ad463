// The sample window on a virtual display (Xvfb), driven by xdotool: its
// key colour is cut out with the X SHAPE extension, its title drags it
// (no window manager runs, so the window follows the pointer itself) and
// its close button ends the program. The screen is saved as
// ui-display-test.png in the build folder. The window system's start
// leaves the environment as it found it, and an ending signal wakes its
// wait whichever thread it lands on. Skipped where Xvfb or xdotool is
// missing.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "os/ScopedVariable.h"
#include "os/testing/ScopedSysroot.h"
#include "ui/SdlHost.h"
#include "ui/tests/SampleFiles.h"
// Last: it brings Xlib's macros.
#include "ui/testing/DisplayTesting.h"

namespace {

using namespace std::chrono_literals;
using namespace ui::testing;

TEST(Display, TheSampleWindowIsShapedDraggedAndClosed) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";

    VirtualDisplay xvfb(640, 480);
    ASSERT_FALSE(xvfb.Name().empty()) << "Xvfb did not start";
    const std::string displayName = xvfb.Name();

    os::testing::ScopedSysroot folder;  // a private temporary folder for the layout
    Child demo({UI_DEMO, folder.Path()}, {"DISPLAY=" + displayName}, true);
    ASSERT_TRUE(demo.Started());
    std::string line = demo.ReadLine(30s);
    unsigned long id = 0;
    int left = 0, top = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "window %lu %d %d", &id, &left, &top), 3) << "demo said: " << line;
    EXPECT_EQ(left, (640 - 320) / 2) << "centred";
    EXPECT_EQ(top, (480 - 200) / 2);

    Display* display = XOpenDisplay(displayName.c_str());
    ASSERT_NE(display, nullptr);
    Window window = static_cast<Window>(id);
    for (int kind : {ShapeBounding, ShapeInput}) {
        SCOPED_TRACE(kind == ShapeBounding ? "drawn" : "mouse");
        EXPECT_FALSE(InShape(display, window, kind, 0, 0)) << "the rounded corner";
        EXPECT_FALSE(InShape(display, window, kind, SampleHoleX, SampleHoleY)) << "the hole";
        EXPECT_TRUE(InShape(display, window, kind, 160, 190));
        EXPECT_TRUE(InShape(display, window, kind, 160, 10));
    }

    std::this_thread::sleep_for(300ms);  // let the first frame reach the screen
    TPixmap shot = ui::x11::CaptureScreen(display);
    ASSERT_TRUE(SavePng(shot, "ui-display-test.png"));
    WindowPlace at = PlaceOf(display, window);
    EXPECT_EQ(shot.Pixel(at.X + SampleHoleX, at.Y + SampleHoleY), 0xFF000000u) << "the black screen shows through";
    EXPECT_EQ(shot.Pixel(at.X + 1, at.Y + 1), 0xFF000000u);
    EXPECT_EQ(shot.Pixel(at.X + 160, at.Y + 190), SampleBodyArgb);

    // Drag by the title (right of its label).
    const WindowPlace moved = DragBy(displayName, display, window, at.X + 200, at.Y + 15, 60, 40);
    EXPECT_EQ(moved.X, at.X + 60);
    EXPECT_EQ(moved.Y, at.Y + 40);

    // Pressing outside the title does not drag.
    std::string body = std::to_string(moved.X + 40) + " " + std::to_string(moved.Y + 150);
    std::string away = std::to_string(moved.X + 90) + " " + std::to_string(moved.Y + 170);
    ASSERT_TRUE(Xdotool(displayName, "mousemove " + body + " mousedown 1 sleep 0.3 mousemove " + away +
                                         " sleep 0.3 mouseup 1 sleep 0.3"));
    WindowPlace still = PlaceOf(display, window);
    EXPECT_EQ(still.X, moved.X);
    EXPECT_EQ(still.Y, moved.Y);

    // The close button ends the program cleanly.
    std::string close = std::to_string(moved.X + 297) + " " + std::to_string(moved.Y + 17);
    ASSERT_TRUE(Xdotool(displayName, "mousemove " + close + " click 1"));
    EXPECT_EQ(demo.Wait(20s), 0);
    XCloseDisplay(display);
}

// Message boxes are windows of our own, named by their caption as a user's
// tools find them: alone, centred on the screen; with the window shown,
// centred over it; Return and Escape answer them. The screens are saved as
// ui-message-box.png and ui-message-box-over-window.png.
TEST(Display, MessageBoxesAreWindowsNamedByTheirCaptionThatReturnAndEscapeAnswer) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    VirtualDisplay xvfb(640, 480);
    ASSERT_FALSE(xvfb.Name().empty()) << "Xvfb did not start";
    Display* display = XOpenDisplay(xvfb.Name().c_str());
    ASSERT_NE(display, nullptr);
    os::testing::ScopedSysroot folder;
    Child demo({UI_DEMO, folder.Path(), "boxes"}, {"DISPLAY=" + xvfb.Name()}, true);
    ASSERT_TRUE(demo.Started());

    const Window alone = FindVisibleWindow(xvfb.Name(), "^Demo box 1$", 30s);
    ASSERT_NE(alone, 0u) << "no box on the display";
    std::this_thread::sleep_for(300ms);  // its first frame reaches the screen
    const TPixmap shot = SaveScreen(display, "ui-message-box.png");
    WindowPlace box = PlaceOf(display, alone);
    EXPECT_NEAR(box.X + box.Width / 2, 320, 1) << "centred on the screen";
    EXPECT_NEAR(box.Y + box.Height / 2, 240, 1);
    EXPECT_NE(shot.Pixel(box.X + box.Width / 2, box.Y + box.Height / 2), 0xFF000000u) << "drawn";
    ASSERT_TRUE(Xdotool(xvfb.Name(), "key Return"));
    EXPECT_EQ(demo.ReadLine(30s), "answered 1");

    const std::string line = demo.ReadLine(30s);
    unsigned long id = 0;
    int left = 0, top = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "window %lu %d %d", &id, &left, &top), 3) << "demo said: " << line;
    const Window over = FindVisibleWindow(xvfb.Name(), "^Demo box 2$", 30s);
    ASSERT_NE(over, 0u) << "no box over the window";
    std::this_thread::sleep_for(300ms);
    SaveScreen(display, "ui-message-box-over-window.png");
    box = PlaceOf(display, over);
    EXPECT_NEAR(box.X + box.Width / 2, left + 320 / 2, 1) << "centred over the window";
    EXPECT_NEAR(box.Y + box.Height / 2, top + 200 / 2, 1);
    ASSERT_TRUE(Xdotool(xvfb.Name(), "key Escape"));
    EXPECT_EQ(demo.ReadLine(30s), "answered 1");

    // The window goes on as before.
    const std::string close = std::to_string(left + 297) + " " + std::to_string(top + 17);
    ASSERT_TRUE(Xdotool(xvfb.Name(), "mousemove " + close + " click 1"));
    EXPECT_EQ(demo.Wait(20s), 0);
    XCloseDisplay(display);
}

// What SDL's start-up is given for itself (an empty compose table, no
// session bus autolaunched) is not left behind for programs started later.
TEST(Display, OpeningTheWindowSystemLeavesTheEnvironmentAsItWas) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    VirtualDisplay xvfb(320, 200);
    ASSERT_FALSE(xvfb.Name().empty()) << "Xvfb did not start";
    os::TScopedVariable onIt("DISPLAY", xvfb.Name().c_str());
    os::TScopedVariable compose("XCOMPOSEFILE", "/home/someone/.XCompose");
    os::TScopedVariable noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);

    std::string error;
    std::unique_ptr<TWindowSystem> system = OpenSdlWindowSystem(error);
    EXPECT_NE(system, nullptr) << error;
    ASSERT_NE(std::getenv("XCOMPOSEFILE"), nullptr);
    EXPECT_STREQ(std::getenv("XCOMPOSEFILE"), "/home/someone/.XCompose");
    EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
    system.reset();
}

// The window system opened on a virtual display of its own.
class WindowSystemOnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
        xvfb = std::make_unique<VirtualDisplay>(320, 200);
        ASSERT_FALSE(xvfb->Name().empty()) << "Xvfb did not start";
        onIt.emplace("DISPLAY", xvfb->Name().c_str());
        std::string error;
        system = OpenSdlWindowSystem(error);
        ASSERT_NE(system, nullptr) << error;
    }

    std::unique_ptr<VirtualDisplay> xvfb;
    std::optional<os::TScopedVariable> onIt;
    std::unique_ptr<TWindowSystem> system;  // goes first
};

// A worker's wake-up reaches SDL's second X connection as an event sent to
// a window, which a busy server may take after the window closed. Such a
// BadWindow leaves the program running.
TEST_F(WindowSystemOnDisplay, AnEventSentToAClosedWindowIsHarmless) {
    Display* display = XOpenDisplay(xvfb->Name().c_str());
    ASSERT_NE(display, nullptr);
    Window closed = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(display, closed);
    XEvent wake{};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = closed;
    wake.xclient.format = 32;
    XSendEvent(display, closed, False, NoEventMask, &wake);
    XSync(display, False);  // the default handler would end the test here
    XCloseDisplay(display);
}

// Blocks until the thread `tid` of this process waits in a poll (the window
// system's wait for the display), at most ten seconds.
bool WaitUntilPolling(pid_t tid) {
    const std::string file = "/proc/self/task/" + std::to_string(tid) + "/syscall";
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
        std::ifstream in(file);
        long number = -1;
        if (in >> number && (number == SYS_poll || number == SYS_ppoll)) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// A signal to end (kill, Ctrl+C, a hang-up) that lands on another thread
// than the one waiting for the display's events, a worker say, still ends
// that wait at once, as the quit event: nothing else need happen on the
// display first. Each signal gets its default action back with the window
// system.
TEST_F(WindowSystemOnDisplay, AnEndingSignalOnAnotherThreadWakesTheWait) {
    // SDL waits on the display only while a window shows; else it polls.
    THostWindowParams params;
    params.Width = 100;
    params.Height = 50;
    std::unique_ptr<THostWindow> window = system->CreateWindow(params);
    window->Show();
    const pid_t waiter = static_cast<pid_t>(::syscall(SYS_gettid));
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        bool polling = false;
        std::thread worker([&] {
            polling = WaitUntilPolling(waiter);
            ::raise(signal);  // delivered to this thread
        });
        bool quit = false;
        for (auto end = std::chrono::steady_clock::now() + 10s; !quit && std::chrono::steady_clock::now() < end;) {
            THostEvent event;
            if (system->WaitEvent(event, 10000)) quit = event.Kind == THostEventKind::Quit;
        }
        worker.join();
        EXPECT_TRUE(polling) << "the wait was not seen";
        EXPECT_TRUE(quit) << "the wait went on";
    }
    window.reset();
    system.reset();
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction action {};
        ASSERT_EQ(::sigaction(signal, nullptr, &action), 0);
        EXPECT_EQ(action.sa_handler, SIG_DFL) << ::strsignal(signal);
    }
}

}  // namespace
