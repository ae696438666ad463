// The lighting and LED strip tabs as a user drives them on a virtual
// display (Xvfb, xdotool), checked on the simulated machine with boardsim
// and on the screen: a hue picked on the wheel reaches the channel within a
// second, a style, off and on, Apply All, and the strip tab's frames.
// Screenshots are kept in the build folder (lighting-*.png, strip-*.png).
#include <nlohmann/json.hpp>

#include "app/tests/VelarinOnDisplay.h"

namespace {

using namespace apptest;
using namespace std::chrono_literals;
using namespace ui::testing;

// Places in the window: the title bar is 64 high, the tab below it.
constexpr int kPanelTop = 64;
constexpr int kWheelLeft = 540, kWheelTop = kPanelTop + 3;
constexpr int kListX = 647 + 20;
constexpr int kChannelListY = kPanelTop + 302 + 15;
constexpr int kStyleListY = kPanelTop + 343 + 15;     // the style row in the effect row's place
constexpr int kStripStyleListY = kPanelTop + 345 + 15;
constexpr int kOnOffX = 540 + 37, kOnOffY = kPanelTop + 302 + 18;
constexpr int kStripTabX = 150 + 160 + 80, kTabY = 32;
// A row of a list that drops down below its box (30 high), or above it
// where the window has no room below; each row is 32 high.
constexpr int RowY(int listY, int row, int listHeight) {
    const int boxTop = listY - 15;
    const int top = boxTop + 30 + listHeight <= kWindowHeight ? boxTop + 30 : boxTop - listHeight;
    return top + row * 32 + 16;
}

class LightingOnDisplay : public VelarinOnDisplay {
protected:
    // Starts Velarin (no firmware update) and waits for its first frame.
    void Open() {
        RequireFirmware("0xFFFF", "");
        velarin = Start();
        window = FindWindow("NorvikRUZOro");
        ASSERT_NE(window, 0u) << "no window";
        std::this_thread::sleep_for(700ms);
        at = PlaceOf(display, window);
    }
    void Close() {
        Child uninstall({Bin("Velarin"), "/UNINSTALL"}, Env(), false);
        EXPECT_EQ(uninstall.Wait(30s), 1);
        EXPECT_EQ(velarin->Wait(10s), 0);
        EXPECT_EQ(Running(), "");
    }
    // A click at a point of the window.
    void ClickAt(int x, int y) {
        ASSERT_TRUE(Xdotool(xvfb->Name(), "mousemove " + std::to_string(at.X + x) + " " + std::to_string(at.Y + y) +
                                              " sleep 0.15 click 1 sleep 0.15"));
    }
    // A point of the colour wheel picture.
    void ClickWheel(int x, int y) { ClickAt(kWheelLeft + x, kWheelTop + y); }
    // A device's state as boardsim shows it.
    nlohmann::json Device(const std::string& name) const {
        const nlohmann::json all = nlohmann::json::parse(Run(Bin("boardsim") + " show --json").out, nullptr, false);
        if (all.is_discarded()) return {};
        for (const auto& d : all["devices"])
            if (d["name"] == name) return d["state"];
        return {};
    }
    std::string Channel(int n) const { return Device("led-controller").value("channel " + std::to_string(n), ""); }
    std::string Lights(int n) const { return Device("led-controller").value("lights " + std::to_string(n), ""); }
    // Waits up to `limit` for the channel's text to hold `part`.
    bool ChannelShows(int n, const std::string& part, std::chrono::milliseconds limit = 1000ms) const {
        for (auto end = std::chrono::steady_clock::now() + limit;; std::this_thread::sleep_for(50ms)) {
            if (Channel(n).find(part) != std::string::npos) return true;
            if (std::chrono::steady_clock::now() > end) return false;
        }
    }
    // The screen's pixel at a point of the window.
    u32 At(const TPixmap& shot, int x, int y) const { return shot.Pixel(at.X + x, at.Y + y) & 0xFFFFFF; }
    // Pixels of a window region whose colour is near `rgb`.
    int Near(const TPixmap& shot, int left, int top, int width, int height, u32 rgb) const {
        int count = 0;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x) {
                const u32 p = At(shot, x, y);
                bool near = true;
                for (int shift : {0, 8, 16}) near &= std::abs(int((p >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) <= 24;
                count += near;
            }
        return count;
    }

    std::unique_ptr<Child> velarin;
    Window window = 0;
    WindowPlace at;
};

// "static, colour 7F FD 01, ..." -> 0x7FFD01
u32 ColourIn(const std::string& text) {
    const size_t at = text.find("colour ");
    if (at == std::string::npos) return 0xFFFFFFFF;
    return static_cast<u32>(std::stoul(text.substr(at + 7, 2), nullptr, 16) << 16 |
                            std::stoul(text.substr(at + 10, 2), nullptr, 16) << 8 |
                            std::stoul(text.substr(at + 13, 2), nullptr, 16));
}

TEST_F(LightingOnDisplay, TheLightingTabDrivesTheController) {
    Open();
    // The board of the default profile: every channel Static white.
    ASSERT_EQ(ColourIn(Channel(0)), 0xFFFFFFu) << Channel(0);
    const TPixmap before = Shot("lighting-start.png", at);

    // Full saturation, half lightness in the square; then the top of the ring: hue 90.
    ClickWheel(207, 151);
    ClickWheel(150, 32);
    ASSERT_TRUE(ChannelShows(0, "colour 7F")) << Channel(0);
    const u32 picked = ColourIn(Channel(0));
    EXPECT_GE((picked >> 8) & 0xFF, 0xF0u) << std::hex << picked;
    EXPECT_LE(picked & 0xFF, 0x08u) << std::hex << picked;
    std::this_thread::sleep_for(300ms);
    const TPixmap hue = Shot("lighting-hue.png", at);
    // The swatch in the wheel's centre and the strips' zones (channel 0) show it.
    EXPECT_EQ(Near(before, kWheelLeft + 50, kWheelTop + 50, 6, 6, picked), 0);
    EXPECT_GT(Near(hue, kWheelLeft + 50, kWheelTop + 50, 6, 6, picked), 20);
    const int stripLeft = 70 + 16, stripTop = kPanelTop + 30 + 466, stripWidth = 330, stripHeight = 40;
    EXPECT_EQ(Near(before, stripLeft, stripTop, stripWidth, stripHeight, picked), 0);
    EXPECT_GT(Near(hue, stripLeft, stripTop, stripWidth, stripHeight, picked), 100);

    // Breathing from the style list.
    ClickAt(kListX, kStyleListY);
    ClickAt(kListX, RowY(kStyleListY, 1, 250));
    EXPECT_TRUE(ChannelShows(0, "breathing")) << Channel(0);
    Shot("lighting-breathing.png", at);

    // Off, and on again with the style it had.
    ClickAt(kOnOffX, kOnOffY);
    EXPECT_TRUE(ChannelShows(0, "off")) << Channel(0);
    const TPixmap off = Shot("lighting-off.png", at);
    EXPECT_EQ(Near(off, kWheelLeft + 50, kWheelTop + 50, 6, 6, picked), 0) << "the wheel shows its disabled look";
    ClickAt(kOnOffX, kOnOffY);
    EXPECT_TRUE(ChannelShows(0, "breathing")) << Channel(0);

    // Apply All (the channel list's last entry), then a hue for every channel.
    ClickAt(kListX, kChannelListY);
    ClickAt(kListX, RowY(kChannelListY, 4, 5 * 32));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(Device("led-controller").value("apply", ""), "1");
    ClickWheel(207, 151);  // Breathing keeps its own colour, white: saturate it first
    ClickWheel(32, 150);   // the left of the ring: hue 180
    ASSERT_TRUE(ChannelShows(0, "colour 0")) << Channel(0);
    const u32 all = ColourIn(Channel(0));
    for (int n = 0; n < 4; ++n) EXPECT_EQ(ColourIn(Lights(n)), all) << "lights " << n << ": " << Lights(n);
    std::this_thread::sleep_for(300ms);
    const TPixmap applied = Shot("lighting-apply-all.png", at);
    // The heat sinks' zones show it too.
    EXPECT_GT(Near(applied, 70, kPanelTop + 30, 372, 450, all), Near(hue, 70, kPanelTop + 30, 372, 450, all) + 100);
    Close();
}

// The controller misses the first version read at start (busy for a
// moment): Velarin asks again and the lighting tab still drives it.
TEST_F(LightingOnDisplay, AVersionReadMissedAtStartKeepsTheLighting) {
    const std::string once = " fault add device --device led-controller --code no-answer --at 0 --count 1";
    ASSERT_EQ(Run(Bin("boardsim") + once).status, 0);
    Open();
    ClickWheel(207, 151);
    ClickWheel(150, 32);
    EXPECT_TRUE(ChannelShows(0, "colour 7F")) << Channel(0);
    std::this_thread::sleep_for(300ms);
    Shot("lighting-missed-version.png", at);
    Close();
}

TEST_F(LightingOnDisplay, TheStripTabChangesTheStripsFrames) {
    CreateBoard("zentrafix-velo");
    Open();
    const auto recent = [this] { return Device("strip").value("recent 1", ""); };
    const std::string first = recent();
    ClickAt(kStripTabX, kTabY);
    std::this_thread::sleep_for(300ms);
    Shot("strip-tab.png", at);

    ClickAt(kListX, kStripStyleListY);
    ClickAt(kListX, RowY(kStripStyleListY, 2, 150));  // Marquee Left
    std::string frame;
    for (auto end = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(50ms))
        if ((frame = recent()) != first) break;
    EXPECT_NE(frame.find("frame: mode 3, speed 2, LEDs 0-6 GRB 33 FF 66"), std::string::npos) << frame;
    Shot("strip-marquee.png", at);

    // Off: mode 0 goes out.
    ClickAt(kOnOffX, kOnOffY);
    for (auto end = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(50ms))
        if ((frame = recent()).find("mode 0") != std::string::npos) break;
    EXPECT_NE(frame.find("frame: mode 0"), std::string::npos) << frame;
    Close();
    EXPECT_NE(Device("strip").value("recent 2", "").find("marker 55"), std::string::npos)
        << "the closing frames: frame, marker, frame";
}

}  // namespace
