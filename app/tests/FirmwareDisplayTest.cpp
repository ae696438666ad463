// Velarin's firmware update as a user meets it on the default simulated
// board, on a virtual display (Xvfb): a controller that the SMBus does not
// reach keeps its flash and the window shows; a flash that Tolvane left
// broken or unconfigured (killed or stopped while programming or after its
// verify, a one-byte image flashed by hand) is brought at the next start to
// the flash and configuration a clean 1.4 flash gives.
// The screens are saved in the build folder. Skipped where Xvfb or xdotool
// is missing.
#include <csignal>
#include <functional>
#include <sstream>

#include "os/Files.h"
#include "os/ScopedVariable.h"
#include "sim/LedMcu.h"
#include "sim/testing/ControllerWatch.h"
// Last: it brings Xlib's macros.
#include "app/tests/VelarinOnDisplay.h"

namespace {

using namespace apptest;
using namespace std::chrono_literals;
using namespace ui::testing;

class FirmwareOnDisplay : public VelarinOnDisplay {
protected:
    // The controller's flash as boardsim shows it: its SHA-256 and range.
    std::string FlashShown() const {
        const std::string show = Run(Bin("boardsim") + " show").out;
        const std::string label = "\n  flash  ";
        const size_t at = show.find(label);
        if (at == std::string::npos) return {};
        const size_t from = at + label.size();
        return show.substr(from, show.find('\n', from) - from);
    }
    // The controller's registers that Tolvane configures after a flash, as
    // boardsim shows them.
    std::string ConfigurationShown() const {
        std::istringstream show(Run(Bin("boardsim") + " show").out);
        std::string shown, line;
        while (std::getline(show, line))
            for (const char* name : {"  cpu-type ", "  rpd-high-low ", "  bios-timer-cfg ", "  apply "})
                if (line.starts_with(name)) shown += line + "\n";
        return shown;
    }
    // Tolvane run by hand with the image `name` of the program folder; its
    // exit code.
    int Flash(const std::string& name) const { return Run(Bin("Tolvane") + " /file=" + Bin(name) + " >/dev/null").status; }
    // Writes `bytes` as the image `name` in the program folder.
    void WriteImage(const std::string& name, const std::vector<u8>& bytes) const {
        ASSERT_TRUE(os::WriteWholeFile(Bin(name), bytes.data(), bytes.size()));
    }
    // Tolvane flashing the 1.4 image, sent `signal` once the controller's
    // state has `reached` a point of the job; `status` is how it ends.
    void StopTolvaneAt(bool (*reached)(const sim::LedMcuState&), int signal, int status) {
        Child tolvane({Bin("Tolvane"), "/file=" + Bin("NV51_0104.bin")}, Env(), true);
        ASSERT_TRUE(tolvane.Started());
        const os::TScopedVariable root("NORVIK_SYSROOT", sysroot.c_str());
        std::string why;
        const auto machine = sim::Machine::Open(&why);
        ASSERT_TRUE(machine) << why;
        const bool sent = sim::testing::ActWhenController(
            *machine, reached, [&] { return tolvane.Wait(0ms) < 0; }, [&] { return ::kill(tolvane.Pid(), signal) == 0; });
        ASSERT_TRUE(sent) << "Tolvane ended before the point";
        EXPECT_EQ(tolvane.Wait(30s), status);
    }
    // Closes the window the way an uninstall does, and waits for both ends.
    void Uninstall(Child& velarin) {
        Child uninstall({Bin("Velarin"), "/UNINSTALL"}, Env(), false);
        EXPECT_EQ(uninstall.Wait(30s), 1);
        EXPECT_EQ(velarin.Wait(10s), 0);
        EXPECT_EQ(Running(), "");
    }
};

// The 1.5 firmware the default board gets here, and the SMBus failing at
// the controller's address: Velarin cannot tell a failing bus from an empty
// flash, so without Tolvane's record of an incomplete flash it leaves the
// controller alone (as velarin-smbus-silent.png shows the window), and its
// flash stays byte for byte.
TEST_F(FirmwareOnDisplay, AControllerTheSmbusDoesNotReachKeepsItsFlash) {
    std::vector<u8> image;
    ASSERT_TRUE(os::ReadWholeFile(Bin("NV51_0104.bin"), image));
    image[0x10] = 1;
    image[0x11] = 5;
    WriteImage("NV51_0105.bin", image);
    ASSERT_EQ(Flash("NV51_0105.bin"), 0);
    ASSERT_NE(Run(Bin("boardsim") + " show").out.find("version  1.5 (261)"), std::string::npos);
    const std::string before = FlashShown();
    ASSERT_EQ(Run(Bin("boardsim") + " fault add device --device smbus --code no-answer --at 0xD4").status, 0);

    auto velarin = Start();  // the default settings ask for 1.4
    const Window window = FindWindow("NorvikRUZOro", 120s);
    ASSERT_NE(window, 0u) << "no window";
    std::this_thread::sleep_for(700ms);  // the first frame reaches the screen
    Shot("velarin-smbus-silent.png", PlaceOf(display, window));
    EXPECT_EQ(FlashShown(), before) << "the flash was written";
    Uninstall(*velarin);
    EXPECT_EQ(FlashShown(), before);
}

// What a flash cut short or an image without its version word leaves (a
// half-written flash, a whole one not configured yet, or a controller held
// in reset by the pins a killed Tolvane left driven, that Tolvane's record
// marks, whether the controller then answers or not; a controller that
// answers 255.255) is repaired at the next start: the controller ends
// with the flash and the configuration a clean flash of the 1.4 image gives,
// and lit (the window after each repair as velarin-repaired-*.png).
TEST_F(FirmwareOnDisplay, ABrokenFlashIsRepairedAtTheNextStart) {
    ASSERT_EQ(Flash("NV51_0104.bin"), 0);
    const std::string clean = FlashShown();
    const std::string configured = ConfigurationShown();
    ASSERT_FALSE(clean.empty());
    ASSERT_NE(configured.find("cpu-type  01"), std::string::npos) << configured;
    WriteImage("one.bin", {0x01});
    const auto programming = [](const sim::LedMcuState& s) {
        return s.phase == static_cast<u8>(sim::IcpPhase::WriteBurst) && s.address > 0x100;
    };
    // The verify passed and ICP mode was left ("Program done."); the lock
    // check's entry is still to come.
    const auto verified = [](const sim::LedMcuState& s) {
        return s.erases == 1 && s.entries == 1 && s.phase == static_cast<u8>(sim::IcpPhase::Off);
    };
    const auto lockCheck = [](const sim::LedMcuState& s) { return s.entries == 2; };
    // The first entry under way: RST driven, the flash not touched yet.
    const auto entering = [](const sim::LedMcuState& s) {
        return s.entries == 0 && s.entry == static_cast<u8>(sim::IcpEntry::Pattern);
    };
    const struct {
        const char* what;
        const char* shot;
        std::function<void()> breakFlash;
    } cases[] = {
        // The 1.2 flash whole, the controller held in reset by the pins left driven.
        {"Tolvane killed in its ICP entry", "velarin-repaired-killed-entering.png",
         [&] { StopTolvaneAt(entering, SIGKILL, 128 + SIGKILL); }},
        {"Tolvane killed while programming", "velarin-repaired-killed.png",
         [&] { StopTolvaneAt(programming, SIGKILL, 128 + SIGKILL); }},
        // The pins given back, the half-written firmware runs and answers 1.4.
        {"Tolvane stopped while programming", "velarin-repaired-stopped.png",
         [&] { StopTolvaneAt(programming, SIGTERM, 1); }},
        // The flash whole and answering 1.4, its configuration not made.
        {"Tolvane killed after its verify", "velarin-repaired-killed-verified.png",
         [&] { StopTolvaneAt(verified, SIGKILL, 128 + SIGKILL); }},
        {"Tolvane stopped in its lock check", "velarin-repaired-stopped-lock-check.png",
         [&] { StopTolvaneAt(lockCheck, SIGTERM, 1); }},
        {"a one-byte image flashed by hand", "velarin-repaired-one-byte.png",
         [this] { ASSERT_EQ(Flash("one.bin"), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CreateBoard("bracken-velo");  // the controller with its 1.2 again
        c.breakFlash();
        ASSERT_NE(FlashShown() + ConfigurationShown(), clean + configured);

        auto velarin = Start();
        const Window window = FindWindow("NorvikRUZOro", 300s);
        ASSERT_NE(window, 0u) << "no window after the update";
        std::this_thread::sleep_for(700ms);
        Shot(c.shot, PlaceOf(display, window));
        EXPECT_EQ(FlashShown(), clean);
        EXPECT_EQ(ConfigurationShown(), configured);
        const std::string show = Run(Bin("boardsim") + " show").out;
        EXPECT_NE(show.find("version  1.4 (260)"), std::string::npos) << show;
        EXPECT_EQ(show.find("dark"), std::string::npos) << "every channel lit";
        Uninstall(*velarin);
    }
}

}  // namespace
