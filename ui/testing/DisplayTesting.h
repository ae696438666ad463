#pragma once
// Test helpers for windows on a virtual display: Xvfb started on a free
// display, programs started with their output on a pipe, xdotool, the
// window's place and shape as the X server has them, and screenshots.
// Include after everything else: Xlib's macros (None, Window, ...) would
// clash with names of the headers before.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "os/ScopedVariable.h"
#include "os/testing/RunCommand.h"
#include "ui/Codecs.h"
#include "ui/X11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

extern char** environ;

namespace ui::testing {

inline bool OnPath(const std::string& program) {
    return os::testing::RunCommand("command -v " + program + " >/dev/null 2>&1 && echo yes").out == "yes\n";
}

// A child process, optionally with its standard output on a pipe; ended
// (SIGTERM, after five seconds SIGKILL) and reaped when the object goes.
class Child {
public:
    // `extraEnv` entries ("NAME=value") replace or add to the environment.
    // Descriptors without close-on-exec stay open in the child.
    Child(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, bool outputOnPipe) {
        int fds[2] = {-1, -1};
        if (outputOnPipe && ::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (outputOnPipe) posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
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
            const pid_t pid = pid_;
            ::kill(pid, SIGTERM);
            if (Wait(std::chrono::seconds(5)) < 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
        if (out_ >= 0) ::close(out_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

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

    // The exit status (128 + signal when a signal ended it), or -1 when it
    // has not ended within the time-out.
    int Wait(std::chrono::milliseconds timeout) {
        auto end = std::chrono::steady_clock::now() + timeout;
        while (pid_ > 0) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() >= end) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return exitStatus_;
    }

private:
    pid_t pid_ = -1;
    int exitStatus_ = -1;
    int out_ = -1;
};

// Xvfb on a display it picks itself, with a black root window.
class VirtualDisplay {
public:
    VirtualDisplay(int width, int height) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        xvfb_ = std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen",
                                                                 "0", std::to_string(width) + "x" + std::to_string(height) + "x24",
                                                                 "-nolisten", "tcp", "-br"},
                                        std::vector<std::string>{}, false);
        ::close(fds[1]);
        std::string number;
        for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             std::chrono::steady_clock::now() < end;) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char ch;
            if (::read(fds[0], &ch, 1) != 1 || ch == '\n') break;
            number += ch;
        }
        ::close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    // Empty when Xvfb did not start.
    const std::string& Name() const { return name_; }
    pid_t Pid() const { return xvfb_ ? xvfb_->Pid() : -1; }

private:
    std::unique_ptr<Child> xvfb_;
    std::string name_;
};

struct WindowPlace {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
};

inline WindowPlace PlaceOf(Display* display, Window window) {
    XWindowAttributes a{};
    XGetWindowAttributes(display, window, &a);
    return {a.x, a.y, a.width, a.height};
}

// A visible window whose name matches `name` (an extended regular
// expression, as xdotool takes it), or 0 when none shows within the time
// (looked for at least once).
inline Window FindVisibleWindow(const std::string& displayName, const std::string& name,
                                std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::string found = os::testing::RunCommand("DISPLAY=" + displayName +
                                                          " xdotool search --onlyvisible --name '" + name +
                                                          "' 2>/dev/null").out;
        if (!found.empty()) return static_cast<Window>(std::stoul(found));
        if (std::chrono::steady_clock::now() >= end) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

// True when (x, y) of the window lies in its shape of `kind` (ShapeBounding:
// drawn, ShapeInput: takes the mouse).
inline bool InShape(Display* display, Window window, int kind, int x, int y) {
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(display, window, kind, &count, &ordering);
    bool inside = false;
    for (int i = 0; i < count; ++i)
        if (x >= rects[i].x && y >= rects[i].y && x < rects[i].x + rects[i].width && y < rects[i].y + rects[i].height)
            inside = true;
    if (rects) XFree(rects);
    return inside;
}

inline bool Xdotool(const std::string& display, const std::string& commands) {
    return os::testing::RunCommand("DISPLAY=" + display + " xdotool " + commands).status == 0;
}

// Drags with the left button from (x, y) of the screen by (dx, dy), then
// waits (at most ten seconds) until the window has moved that far; the
// window's place afterwards.
inline WindowPlace DragBy(const std::string& displayName, Display* display, Window window, int x, int y, int dx,
                          int dy) {
    const WindowPlace before = PlaceOf(display, window);
    const std::string from = std::to_string(x) + " " + std::to_string(y);
    const std::string to = std::to_string(x + dx) + " " + std::to_string(y + dy);
    Xdotool(displayName, "mousemove " + from + " mousedown 1 sleep 0.4 mousemove " + to + " sleep 0.4 mouseup 1");
    WindowPlace now = before;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10); std::chrono::steady_clock::now() < end;) {
        now = PlaceOf(display, window);
        if (now.X == before.X + dx && now.Y == before.Y + dy) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return now;
}

inline bool SavePng(const TPixmap& pixmap, const std::string& path) {
    std::vector<u8> png;
    if (!EncodePng(pixmap, png)) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    return std::fclose(file) == 0 && written;
}

// The screen now, saved as `file` in the test's folder (the build folder)
// with its path printed in the test's output.
inline TPixmap SaveScreen(Display* display, const std::string& file) {
    TPixmap shot = ui::x11::CaptureScreen(display);
    if (SavePng(shot, file)) std::printf("screenshot: %s/%s\n", std::filesystem::current_path().c_str(), file.c_str());
    else std::printf("screenshot %s could not be saved\n", file.c_str());
    return shot;
}

}  // namespace ui::testing
