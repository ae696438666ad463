// The sample window on a virtual display (Xvfb), driven by xdotool: its
// key colour is cut out with the X SHAPE extension, its title drags it
// (no window manager runs, so the window follows the pointer itself) and
// its close button ends the program. The screen is saved as
// ui-display-test.png in the build folder. Skipped where Xvfb or xdotool
// is missing.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "os/testing/RunCommand.h"
#include "os/testing/ScopedSysroot.h"
#include "ui/Codecs.h"
#include "ui/tests/SampleFiles.h"

// Last: Xlib's macros (None, Window, ...) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

bool OnPath(const std::string& program) {
    return os::testing::RunCommand("command -v " + program + " >/dev/null 2>&1 && echo yes").out == "yes\n";
}

// A child process with its standard output on a pipe.
class Child {
public:
    // Descriptors without close-on-exec stay open in the child.
    Child(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, bool outputOnPipe) {
        int fds[2] = {-1, -1};
        if (outputOnPipe && ::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (outputOnPipe) {
            posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
            posix_spawn_file_actions_addclose(&actions, fds[0]);
        }
        std::vector<std::string> env = extraEnv;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            bool replaced = false;
            for (const std::string& x : extraEnv) replaced |= entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
            if (!replaced) env.push_back(entry);
        }
        std::vector<char*> argv, envp;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (outputOnPipe) {
            ::close(fds[1]);
            out_ = fds[0];
        }
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    bool Started() const { return pid_ > 0; }

    // One line of its output, or empty after the time-out.
    std::string ReadLine(std::chrono::milliseconds timeout) {
        auto end = std::chrono::steady_clock::now() + timeout;
        std::string line;
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char ch;
            if (::read(out_, &ch, 1) != 1) break;
            if (ch == '\n') return line;
            line += ch;
        }
        return {};
    }

    // The exit status, or -1 when it has not ended within the time-out.
    int Wait(std::chrono::milliseconds timeout) {
        auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

struct WindowPlace {
    int X = 0;
    int Y = 0;
};

WindowPlace PlaceOf(Display* display, Window window) {
    XWindowAttributes a{};
    XGetWindowAttributes(display, window, &a);
    return {a.x, a.y};
}

bool InShape(Display* display, Window window, int kind, int x, int y) {
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(display, window, kind, &count, &ordering);
    bool inside = false;
    for (int i = 0; i < count; ++i)
        if (x >= rects[i].x && y >= rects[i].y && x < rects[i].x + rects[i].width && y < rects[i].y + rects[i].height)
            inside = true;
    if (rects) XFree(rects);
    return inside;
}

// The whole screen as a pixmap (opaque).
TPixmap Screenshot(Display* display) {
    Window root = DefaultRootWindow(display);
    XWindowAttributes a{};
    XGetWindowAttributes(display, root, &a);
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                              AllPlanes, ZPixmap);
    TPixmap shot(a.width, a.height);
    if (!image) return shot;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) shot.SetPixel(x, y, 0xFF000000u | (XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return shot;
}

bool Xdotool(const std::string& display, const std::string& commands) {
    return os::testing::RunCommand("DISPLAY=" + display + " xdotool " + commands).status == 0;
}

TEST(Display, TheSampleWindowIsShapedDraggedAndClosed) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";

    // Xvfb picks a free display and writes its number to the pipe.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    Child xvfb({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "640x480x24", "-nolisten", "tcp", "-br"},
               {}, false);
    ::close(fds[1]);
    ASSERT_TRUE(xvfb.Started());
    std::string number;
    for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char ch;
        if (::read(fds[0], &ch, 1) != 1 || ch == '\n') break;
        number += ch;
    }
    ::close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    std::string displayName = ":" + number;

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
    using ui::testing::SampleHoleX;
    using ui::testing::SampleHoleY;
    for (int kind : {ShapeBounding, ShapeInput}) {
        SCOPED_TRACE(kind == ShapeBounding ? "drawn" : "mouse");
        EXPECT_FALSE(InShape(display, window, kind, 0, 0)) << "the rounded corner";
        EXPECT_FALSE(InShape(display, window, kind, SampleHoleX, SampleHoleY)) << "the hole";
        EXPECT_TRUE(InShape(display, window, kind, 160, 190));
        EXPECT_TRUE(InShape(display, window, kind, 160, 10));
    }

    std::this_thread::sleep_for(300ms);  // let the first frame reach the screen
    TPixmap shot = Screenshot(display);
    std::vector<u8> png;
    ASSERT_TRUE(EncodePng(shot, png));
    FILE* file = std::fopen("ui-display-test.png", "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(png.data(), 1, png.size(), file);
    std::fclose(file);
    WindowPlace at = PlaceOf(display, window);
    EXPECT_EQ(shot.Pixel(at.X + SampleHoleX, at.Y + SampleHoleY), 0xFF000000u) << "the black screen shows through";
    EXPECT_EQ(shot.Pixel(at.X + 1, at.Y + 1), 0xFF000000u);
    EXPECT_EQ(shot.Pixel(at.X + 160, at.Y + 190), ui::testing::SampleBodyArgb);

    // Drag by the title (right of its label): press, move by (60, 40), release.
    std::string from = std::to_string(at.X + 200) + " " + std::to_string(at.Y + 15);
    std::string to = std::to_string(at.X + 260) + " " + std::to_string(at.Y + 55);
    ASSERT_TRUE(Xdotool(displayName, "mousemove " + from + " mousedown 1 sleep 0.4 mousemove " + to +
                                         " sleep 0.4 mouseup 1"));
    WindowPlace moved = at;
    for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
        moved = PlaceOf(display, window);
        if (moved.X == at.X + 60 && moved.Y == at.Y + 40) break;
        std::this_thread::sleep_for(50ms);
    }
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

}  // namespace
