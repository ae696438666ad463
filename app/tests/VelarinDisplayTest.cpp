// Velarin as a user meets it, on a virtual display (Xvfb) driven by
// xdotool: the window on the default simulated board (its screen saved as
// velarin-display-test.png in the build folder), dragged by its title bar,
// closed by its close button; ended by a signal; a second start;
// "/UNINSTALL" (also with a long sysroot path); firmware updates through
// Tolvane (an older controller, an erased one); the message boxes of a
// foreign board and of a failed update, answered or closed by a close
// request; and a start without a display. Each test runs a private copy of
// the staged tree with its own sysroot. Skipped where Xvfb or xdotool is
// missing.
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

#include "app/tests/VelarinOnDisplay.h"

namespace {

using namespace apptest;
using namespace std::chrono_literals;
using namespace ui::testing;
namespace fs = std::filesystem;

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

// A thread of the process other than its main one, or 0.
pid_t OtherThreadOf(pid_t pid) {
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        const pid_t tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
        if (tid != pid) return tid;
    }
    return 0;
}

// A signal to end (the terminal or session going away, Ctrl+C, kill)
// closes the window as its close button does: the lighting is stored and
// Velarin ends with 0. Also when it lands on another thread than the main
// one, which waits for the display (nothing happens there meanwhile).
TEST_F(VelarinOnDisplay, EndingSignalsCloseTheWindowAndStoreTheLighting) {
    const fs::path settings = tree / "Conf" / "Velarin.xml";
    const fs::path defaults = fs::path(NORVIK_ASSETS_DIR) / "Conf" / "Velarin.xml";
    // The board's channel 0 is Static white; the default settings hold another colour.
    const std::string stored = R"(<Channel Index="0" Mode="0x11" Red="0xFF" Green="0xFF" Blue="0xFF")";
    const struct {
        int signal;
        bool toAnotherThread;
    } cases[] = {{SIGHUP, false}, {SIGINT, false}, {SIGTERM, false}, {SIGTERM, true}, {SIGHUP, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(::strsignal(c.signal)) + (c.toAnotherThread ? " to another thread" : ""));
        fs::copy_file(defaults, settings, fs::copy_options::overwrite_existing);
        RequireFirmware("0xFFFF", "");
        auto velarin = Start();
        ASSERT_NE(FindWindow("NorvikRUZOro"), 0u);
        std::this_thread::sleep_for(500ms);
        if (c.toAnotherThread) {
            const pid_t thread = OtherThreadOf(velarin->Pid());
            ASSERT_NE(thread, 0);
            ASSERT_EQ(::syscall(SYS_tgkill, velarin->Pid(), thread, c.signal), 0);
        } else {
            ASSERT_EQ(::kill(velarin->Pid(), c.signal), 0);
        }
        EXPECT_EQ(velarin->Wait(30s), 0);
        std::stringstream text;
        text << std::ifstream(settings).rdbuf();
        EXPECT_NE(text.str().find(stored), std::string::npos) << text.str();
        EXPECT_EQ(Running(), "");
    }
}

// Also with a sysroot whose path is longer than a local socket's address
// (107 bytes) holds: the running one is still told.
TEST_F(VelarinOnDisplay, ALaterStartIsRefusedAndUninstallClosesTheRunningOne) {
    RequireFirmware("0xFFFF", "");
    for (size_t length : {size_t(0), size_t(150)}) {
        SCOPED_TRACE(length);
        if (length) {
            sysroot = (tree / "s").string();
            sysroot += std::string(length - sysroot.size(), 's');
            ASSERT_EQ(sysroot.size(), length);
            ASSERT_EQ(Run(Bin("boardsim") + " create >/dev/null").status, 0);
        }
        auto velarin = Start();
        ASSERT_NE(FindWindow("NorvikRUZOro"), 0u);

        Child second({Bin("Velarin"), "/DEBUG"}, Env(), false);
        EXPECT_EQ(second.Wait(30s), 1);
        EXPECT_EQ(velarin->Wait(1s), -1) << "the running one goes on";

        Child uninstall({Bin("Velarin"), "/UNINSTALL"}, Env(), false);
        EXPECT_EQ(uninstall.Wait(30s), 1);
        // It has freed its lock when the uninstalling start returns; the rest
        // of its exit (under the sanitizers, the leak check) may take a while
        // on a loaded machine.
        EXPECT_EQ(velarin->Wait(10s), 0) << "it ends after the uninstalling start";
        EXPECT_EQ(Running(), "");
    }
}

TEST_F(VelarinOnDisplay, AnOlderControllerIsUpdatedByTolvaneBeforeTheWindowShows) {
    ASSERT_NE(Run(Bin("boardsim") + " show").out.find("version  1.2 (258)"), std::string::npos);
    auto velarin = Start();  // the default settings ask for NV51_0104.bin
    // The dialog shows while Tolvane works; the window only afterwards.
    EXPECT_EQ(ShowOrder({"FirmwareUpdateForm", "NorvikRUZOro"}, 300s),
              (std::vector<std::string>{"FirmwareUpdateForm", "NorvikRUZOro"}));
    EXPECT_NE(Run(Bin("boardsim") + " show").out.find("version  1.4 (260)"), std::string::npos);

    Child uninstall({Bin("Velarin"), "/UNINSTALL"}, Env(), false);
    EXPECT_EQ(uninstall.Wait(30s), 1);
    EXPECT_EQ(velarin->Wait(10s), 0);
    EXPECT_EQ(Running(), "") << "Tolvane ended with the update";
}

// A board of another maker: the start-up check's box is on the screen (as
// velarin-error-box.png), alone and centred, until Return answers it; then
// Velarin ends.
TEST_F(VelarinOnDisplay, AnotherMakersBoardGetsAnErrorBoxThatReturnAnswers) {
    CreateBoard("quillon-b5");
    auto velarin = Start();
    const Window box = FindVisibleWindow(xvfb->Name(), "^Error 0x", 60s);
    ASSERT_NE(box, 0u) << "no box on the screen";
    std::this_thread::sleep_for(500ms);  // its first frame reaches the screen
    const TPixmap shot = SaveScreen(display, "velarin-error-box.png");
    const WindowPlace at = PlaceOf(display, box);
    EXPECT_NEAR(at.X + at.Width / 2, kScreenWidth / 2, 1) << "centred on the screen";
    EXPECT_NEAR(at.Y + at.Height / 2, kScreenHeight / 2, 1);
    EXPECT_NE(shot.Pixel(at.X + at.Width / 2, at.Y + at.Height / 2), 0xFF000000u) << "drawn";
    EXPECT_EQ(velarin->Wait(1s), -1) << "it waits for the answer";
    EXPECT_EQ(FindWindow("NorvikRUZOro", 0s), 0u);

    Xdotool(xvfb->Name(), "key Return");
    EXPECT_EQ(velarin->Wait(30s), 0);
    EXPECT_EQ(Running(), "");
}

// An erase ("Tolvane /EO", or an update cut short) leaves a controller that
// does not answer; the next start updates it and lights it.
TEST_F(VelarinOnDisplay, AnErasedControllerIsUpdatedAtTheNextStart) {
    ASSERT_EQ(Run(Bin("Tolvane") + " /EO >/dev/null").status, 0);
    std::string show = Run(Bin("boardsim") + " show").out;
    ASSERT_NE(show.find("answers  no"), std::string::npos) << show;
    auto velarin = Start();
    if (FindWindow("FirmwareUpdateForm", 60s)) {
        ASSERT_TRUE(SavePng(ui::x11::CaptureScreen(display), "velarin-erased-dialog.png"));
        std::cout << "screenshot: " << fs::absolute("velarin-erased-dialog.png").string() << "\n";
    }
    const Window window = FindWindow("NorvikRUZOro", 300s);
    ASSERT_NE(window, 0u) << "no window after the update";
    std::this_thread::sleep_for(700ms);  // the first frame reaches the screen
    Shot("velarin-erased-updated.png", PlaceOf(display, window));
    show = Run(Bin("boardsim") + " show").out;
    EXPECT_NE(show.find("version  1.4 (260)"), std::string::npos) << show;
    EXPECT_NE(show.find("answers  yes"), std::string::npos);
    EXPECT_EQ(show.find("dark"), std::string::npos) << "every channel lit";

    Child uninstall({Bin("Velarin"), "/UNINSTALL"}, Env(), false);
    EXPECT_EQ(uninstall.Wait(30s), 1);
    EXPECT_EQ(velarin->Wait(10s), 0);
    EXPECT_EQ(Running(), "");
}

// An update that fails (a stuck pin of the programming link): its box shows
// (as velarin-update-failed-box.png) before the window, and once Return
// answers it the start goes on to the window.
TEST_F(VelarinOnDisplay, AFailedUpdateShowsItsBoxAndTheWindowFollowsTheAnswer) {
    ASSERT_EQ(Run(Bin("boardsim") + " fault add device --device nets --code stuck-low --at 2").status, 0);
    auto velarin = Start();
    const Window box = FindWindow("Firmware update", 120s);
    ASSERT_NE(box, 0u) << "no box on the screen";
    std::this_thread::sleep_for(500ms);
    SaveScreen(display, "velarin-update-failed-box.png");
    EXPECT_EQ(FindWindow("NorvikRUZOro", 0s), 0u) << "the window waits for the answer";
    EXPECT_EQ(Run(Bin("boardsim") + " show").out.find("version  1.4 (260)"), std::string::npos) << "not updated";

    Xdotool(xvfb->Name(), "key Return");
    const Window window = FindWindow("NorvikRUZOro", 60s);
    ASSERT_NE(window, 0u) << "no window after the answer";
    std::this_thread::sleep_for(500ms);
    Shot("velarin-after-failed-update.png", PlaceOf(display, window));

    Child uninstall({Bin("Velarin"), "/UNINSTALL"}, Env(), false);
    EXPECT_EQ(uninstall.Wait(30s), 1);
    EXPECT_EQ(velarin->Wait(10s), 0);
    EXPECT_EQ(Running(), "");
}

// A close request while a box waits for its answer (a signal, or a later
// start with /UNINSTALL) answers the box as Escape does, and Velarin ends
// as after that answer: at once after the start-up check's box (a board the
// model list does not know), after starting its window after the failed
// update's box (a stuck pin of the programming link). The box's text goes to
// standard error, since nobody answered it. The boxes are saved as
// velarin-box-before-close-*.png; the uninstalling start does not give up.
TEST_F(VelarinOnDisplay, ACloseRequestAnswersTheBoxThatWaits) {
    const int kUninstall = 0;
    const std::string checkBox = "Error 0xFFFC: This utility is not for this platform!\n";
    const std::string updateBox = "Firmware update: The firmware of the RGB LED controller could not be updated.\n";
    const struct {
        const char* box;
        const char* title;
        int request;  // a signal, or kUninstall
        std::string said;
    } cases[] = {
        {"start-up", "^Error 0x", SIGTERM, checkBox},    {"start-up", "^Error 0x", SIGHUP, checkBox},
        {"start-up", "^Error 0x", SIGINT, checkBox},     {"start-up", "^Error 0x", kUninstall, checkBox},
        {"update", "^Firmware update$", SIGTERM, updateBox}, {"update", "^Firmware update$", kUninstall, updateBox},
    };
    const fs::path errors = tree / "stderr.txt";
    for (const auto& c : cases) {
        const std::string request = c.request == kUninstall ? "/UNINSTALL" : ::strsignal(c.request);
        SCOPED_TRACE(std::string(c.box) + " box, " + request);
        if (std::string(c.box) == "start-up") {
            CreateBoard("quillon-b5");
        } else {
            CreateBoard("bracken-velo");
            ASSERT_EQ(Run(Bin("boardsim") + " fault add device --device nets --code stuck-low --at 2").status, 0);
        }
        auto velarin = std::make_unique<Child>(
            std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", Bin("Velarin"), errors.string()}, Env(),
            false);
        const Window box = FindVisibleWindow(xvfb->Name(), c.title, 120s);
        ASSERT_NE(box, 0u) << "no box on the screen";
        std::this_thread::sleep_for(500ms);  // its first frame reaches the screen
        SaveScreen(display, std::string("velarin-box-before-close-") + c.box + ".png");
        EXPECT_EQ(velarin->Wait(500ms), -1) << "it waits for the answer";
        if (c.request == kUninstall) {
            const auto uninstall = Run(Bin("Velarin") + " /UNINSTALL 2>&1");
            EXPECT_EQ(uninstall.status, 1);
            EXPECT_EQ(uninstall.out, "") << "it did not give up";
        } else {
            ASSERT_EQ(::kill(velarin->Pid(), c.request), 0);
        }
        EXPECT_EQ(velarin->Wait(30s), 0);
        EXPECT_EQ(Running(), "");
        std::stringstream said;
        said << std::ifstream(errors).rdbuf();
        EXPECT_NE(said.str().find(c.said), std::string::npos) << said.str();
    }
}

// Without a display, or with one that cannot be opened, Velarin says so on
// standard error and ends with 1: it did not run.
TEST_F(VelarinOnDisplay, WithoutADisplayItSaysSoAndEndsWith1) {
    const struct {
        const char* display;
        const char* said;
    } cases[] = {
        {"", "Velarin: no display to show windows on (DISPLAY is not set)\n"},
        {":4097", "Velarin: cannot open the display :4097: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        const auto run = os::testing::RunCommand("NORVIK_SYSROOT=" + sysroot + " DISPLAY=" + c.display + " " +
                                                 Bin("Velarin") + " 2>&1");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out.rfind(c.said, 0), 0u) << run.out;
        EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line";
    }
}

}  // namespace
