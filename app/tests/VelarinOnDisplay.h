#pragma once
// Velarin on a virtual display (Xvfb), for tests that drive it with
// xdotool: a private copy of the staged tree with its own sysroot and a
// simulated board, the programs of that tree, the window found by its
// title, the simulated machine's state as boardsim shows it, and
// screenshots kept in the test's folder. Skipped where Xvfb or xdotool is
// missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "os/testing/RunCommand.h"
#include "os/testing/ScopedSysroot.h"
// Last: it brings Xlib's macros.
#include "ui/testing/DisplayTesting.h"

namespace apptest {

using namespace std::chrono_literals;
using namespace ui::testing;
namespace fs = std::filesystem;

constexpr int kScreenWidth = 1280, kScreenHeight = 800;
// The window: the title bar (150 + 160 + 160 + 475) over the lighting panel.
constexpr int kWindowWidth = 945, kWindowHeight = 64 + 617;
constexpr int kCloseButtonX = 150 + 160 + 160 + 402 + 37 + 14, kCloseButtonY = 18 + 14;

class VelarinOnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        xvfb = std::make_unique<VirtualDisplay>(kScreenWidth, kScreenHeight);
        ASSERT_FALSE(xvfb->Name().empty()) << "Xvfb did not start";
        // The programs by hard links (the settings get written: real copies).
        const fs::path stage = NORVIK_STAGE_DIR;
        tree = fs::path(folder.Path()) / "Velarin";
        fs::create_directories(tree);
        fs::copy(stage / "bin", tree / "bin", fs::copy_options::recursive | fs::copy_options::create_hard_links);
        // The settings from the sources: a Velarin run on the staged tree rewrites them.
        fs::copy(fs::path(NORVIK_ASSETS_DIR) / "Conf", tree / "Conf", fs::copy_options::recursive);
        for (const char* part : {"Themes", "Model"}) fs::copy(stage / part, tree / part, fs::copy_options::recursive);
        sysroot = (tree / "sysroot").string();
        ASSERT_EQ(Run(Bin("boardsim") + " create >/dev/null").status, 0);
        display = XOpenDisplay(xvfb->Name().c_str());
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        if (display) XCloseDisplay(display);
    }

    std::string Bin(const std::string& program) const { return (tree / "bin" / program).string(); }
    std::vector<std::string> Env() const { return {"DISPLAY=" + xvfb->Name(), "NORVIK_SYSROOT=" + sysroot}; }
    os::testing::CommandRun Run(const std::string& command) const {
        return os::testing::RunCommand("NORVIK_SYSROOT=" + sysroot + " DISPLAY=" + xvfb->Name() + " " + command);
    }
    std::unique_ptr<Child> Start(std::vector<std::string> options = {}) {
        options.insert(options.begin(), Bin("Velarin"));
        return std::make_unique<Child>(options, Env(), false);
    }
    // A new simulated board from a staged profile, in place of the default one.
    void CreateBoard(const std::string& profile) {
        ASSERT_EQ(Run(Bin("boardsim") + " create --profile " + profile + " >/dev/null").status, 0);
    }
    // The screen now; the window's part of it (at `at`) is saved as `file`
    // in the test's folder (the build folder), its path printed with the
    // test's output.
    TPixmap Shot(const std::string& file, const WindowPlace& at) {
        TPixmap shot = ui::x11::CaptureScreen(display);
        TPixmap window(kWindowWidth, kWindowHeight);
        for (int y = 0; y < kWindowHeight; ++y)
            for (int x = 0; x < kWindowWidth; ++x) window.SetPixel(x, y, shot.Pixel(at.X + x, at.Y + y));
        EXPECT_TRUE(SavePng(window, file));
        std::cout << "screenshot: " << fs::absolute(file).string() << "\n";
        return shot;
    }
    // The visible window of that title, or 0 when none shows within the time.
    Window FindWindow(const std::string& title, std::chrono::seconds timeout = 60s) {
        return FindVisibleWindow(xvfb->Name(), "^" + title + "$", timeout);
    }
    // The windows of these titles in the order they first showed, watched
    // until the last title shows or the time is out.
    std::vector<std::string> ShowOrder(const std::vector<std::string>& titles, std::chrono::seconds timeout) {
        std::vector<std::string> seen;
        for (auto end = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < end;) {
            for (const std::string& title : titles)
                if (std::find(seen.begin(), seen.end(), title) == seen.end() && FindWindow(title, 0s)) seen.push_back(title);
            if (std::find(seen.begin(), seen.end(), titles.back()) != seen.end()) break;
        }
        return seen;
    }
    // The settings' firmware requirement (the default files ask for 1.4,
    // newer than the 1.2 of the maker's simulated boards).
    void RequireFirmware(const std::string& check, const std::string& file) {
        const fs::path settings = tree / "Conf" / "Velarin.xml";
        std::stringstream text;
        text << std::ifstream(settings).rdbuf();
        std::string xml = text.str();
        const size_t at = xml.find("<Firmware "), end = xml.find("/>", at);
        ASSERT_NE(at, std::string::npos);
        xml.replace(at, end + 2 - at, "<Firmware check=\"" + check + "\" file=\"" + file + "\" />");
        std::ofstream(settings) << xml;
    }
    // Programs of this tree still running.
    // (The pattern's [n] keeps pgrep's own shell from matching it.)
    std::string Running() const {
        return os::testing::RunCommand("pgrep -a -f '" + tree.string() + "/bi[n]/'").out;
    }

    os::testing::ScopedSysroot folder;  // a private temporary folder
    std::unique_ptr<VirtualDisplay> xvfb;
    fs::path tree;
    std::string sysroot;
    Display* display = nullptr;
};

}  // namespace apptest
