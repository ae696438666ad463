// Velarin as a user meets it, on a virtual display (Xvfb) driven by
// xdotool: the window on the default simulated board (its screen saved as
// velarin-display-test.png in the build folder), dragged by its title bar,
// closed by its close button; a second start; "/UNINSTALL"; and a firmware
// update through Tolvane. Each test runs a private copy of the staged tree
// with its own sysroot. Skipped where Xvfb or xdotool is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "os/testing/RunCommand.h"
#include "os/testing/ScopedSysroot.h"
// Last: it brings Xlib's macros.
#include "ui/testing/DisplayTesting.h"

namespace {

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
        for (const char* part : {"Conf", "Themes", "Model"}) fs::copy(stage / part, tree / part, fs::copy_options::recursive);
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
    // The visible window of that title, or 0 when none shows within the time.
    Window FindWindow(const std::string& title, std::chrono::seconds timeout = 60s) {
        for (auto end = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < end;) {
            const std::string found = Run("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null").out;
            if (!found.empty()) return static_cast<Window>(std::stoul(found));
            std::this_thread::sleep_for(200ms);
        }
        return 0;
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
    // True when Tolvane reaches the controller over its programming link
    // (a read of its flash changes nothing).
    bool TolvaneReachesTheController() const {
        return Run("sh -c 'cd " + (tree / "bin").string() + " && ./Tolvane /READ /FILE=probe.bin' >/dev/null").status == 0;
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

TEST_F(VelarinOnDisplay, TheWindowShowsIsDraggedAndClosesCleanly) {
    RequireFirmware("0xFFFF", "");  // the update has a test of its own
    auto velarin = Start();
    const Window window = FindWindow("NorvikRUZOro");
    ASSERT_NE(window, 0u) << "no window";
    std::this_thread::sleep_for(500ms);  // the first frame reaches the screen
    const WindowPlace at = PlaceOf(display, window);
    EXPECT_EQ(at.X, (kScreenWidth - kWindowWidth) / 2) << "centred";
    EXPECT_EQ(at.Y, (kScreenHeight - kWindowHeight) / 2);

    const TPixmap shot = ui::x11::CaptureScreen(display);
    ASSERT_TRUE(SavePng(shot, "velarin-display-test.png"));
    std::cout << "screenshot: " << fs::absolute("velarin-display-test.png").string() << "\n";
    // The key-coloured corners are cut out: the black screen shows there.
    for (int kind : {ShapeBounding, ShapeInput}) {
        EXPECT_FALSE(InShape(display, window, kind, 0, 0));
        EXPECT_FALSE(InShape(display, window, kind, kWindowWidth - 1, kWindowHeight - 1));
        EXPECT_TRUE(InShape(display, window, kind, kWindowWidth / 2, kWindowHeight / 2));
    }
    EXPECT_EQ(shot.Pixel(at.X, at.Y), 0xFF000000u);
    EXPECT_EQ(shot.Pixel(at.X + kWindowWidth - 1, at.Y + kWindowHeight - 1), 0xFF000000u);
    EXPECT_NE(shot.Pixel(at.X + kWindowWidth / 2, at.Y + 30), 0xFF000000u);
    EXPECT_NE(shot.Pixel(at.X + 3, at.Y + kWindowHeight / 2), 0xFF000000u);

    // Drag by the title bar's right-hand part.
    const WindowPlace moved = DragBy(xvfb->Name(), display, window, at.X + 700, at.Y + 30, 60, 40);
    EXPECT_EQ(moved.X, at.X + 60);
    EXPECT_EQ(moved.Y, at.Y + 40);

    const std::string close = std::to_string(moved.X + kCloseButtonX) + " " + std::to_string(moved.Y + kCloseButtonY);
    ASSERT_TRUE(Xdotool(xvfb->Name(), "mousemove " + close + " sleep 0.2 click 1"));
    EXPECT_EQ(velarin->Wait(30s), 0);
    EXPECT_EQ(Running(), "") << "nothing of the program is left running";
}

TEST_F(VelarinOnDisplay, ALaterStartIsRefusedAndUninstallClosesTheRunningOne) {
    RequireFirmware("0xFFFF", "");
    auto velarin = Start();
    ASSERT_NE(FindWindow("NorvikRUZOro"), 0u);

    Child second({Bin("Velarin"), "/DEBUG"}, Env(), false);
    EXPECT_EQ(second.Wait(30s), 1);
    EXPECT_EQ(velarin->Wait(1s), -1) << "the running one goes on";

    Child uninstall({Bin("Velarin"), "/UNINSTALL"}, Env(), false);
    EXPECT_EQ(uninstall.Wait(30s), 1);
    EXPECT_EQ(velarin->Wait(1s), 0) << "it had ended when the uninstalling start returned";
    EXPECT_EQ(Running(), "");
}

TEST_F(VelarinOnDisplay, AnOlderControllerIsUpdatedByTolvaneBeforeTheWindowShows) {
    ASSERT_NE(Run(Bin("boardsim") + " show").out.find("version  1.2 (258)"), std::string::npos);
    if (!TolvaneReachesTheController())
        GTEST_SKIP() << "GAP: the simulated boards' programming (ICP) link is not wired to the LED controller yet, "
                        "so Tolvane cannot write its firmware";
    auto velarin = Start();  // the default settings ask for NV51_0104.bin
    // The dialog shows while Tolvane works; the window only afterwards.
    Window dialog = FindWindow("FirmwareUpdateForm", 60s);
    if (dialog) {
        ASSERT_TRUE(SavePng(ui::x11::CaptureScreen(display), "velarin-firmware-dialog.png"));
        std::cout << "screenshot: " << fs::absolute("velarin-firmware-dialog.png").string() << "\n";
    }
    const Window window = FindWindow("NorvikRUZOro", 300s);
    ASSERT_NE(window, 0u) << "no window after the update";
    EXPECT_NE(Run(Bin("boardsim") + " show").out.find("version  1.4 (260)"), std::string::npos);

    Child uninstall({Bin("Velarin"), "/UNINSTALL"}, Env(), false);
    EXPECT_EQ(uninstall.Wait(30s), 1);
    EXPECT_EQ(velarin->Wait(10s), 0);
    EXPECT_EQ(Running(), "") << "Tolvane ended with the update";
}

}  // namespace
