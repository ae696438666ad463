// The lighting and LED strip tabs as a user drives them on a virtual
// display (Xvfb, xdotool), checked on the simulated machine with boardsim
// and on the screen: a hue picked on the wheel reaches the channel within a
// second, a style, off and on, Apply All, and the strip tab's frames.
// Screenshots are kept in the build folder (lighting-*.png, strip-*.png, and
// board-<profile>.png of each of the maker's boards).
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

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
// The style lists drop down as high as their entries: seven (Music shown)
// on the lighting tab, five on the strip's.
constexpr int kStyleListHeight = 7 * 32, kStripStyleListHeight = 5 * 32;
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
    // Starts Velarin (no firmware update: no check, or one the board's
    // controller meets) and waits for its first frame.
    void Open(const std::string& check = "0xFFFF") {
        RequireFirmware(check, check == "0xFFFF" ? "" : "NV51_0104.bin");
        velarin = Start();
        window = FindWindow("NorvikRUZOro");
        ASSERT_NE(window, 0u) << "no window";
        std::this_thread::sleep_for(700ms);
        at = PlaceOf(display, window);
    }
    // Replaces text in the settings file before the start.
    void EditSettings(const std::string& from, const std::string& to) {
        const fs::path settings = tree / "Conf" / "Velarin.xml";
        std::stringstream text;
        text << std::ifstream(settings).rdbuf();
        std::string xml = text.str();
        const size_t found = xml.find(from);
        ASSERT_NE(found, std::string::npos) << from;
        std::ofstream(settings) << xml.replace(found, from.size(), to);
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
    // The strip's newest event once `wanted` holds for it, or the newest
    // after two seconds.
    std::string StripEventOnce(const std::function<bool(const std::string&)>& wanted) const {
        std::string event;
        for (auto end = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(50ms))
            if (wanted(event = Device("strip").value("recent 1", ""))) break;
        return event;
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

    // Breathing from the style list (dropped down as high as its entries).
    ClickAt(kListX, kStyleListY);
    Shot("lighting-styles.png", at);
    ClickAt(kListX, RowY(kStyleListY, 1, kStyleListHeight));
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

// Breathing picked and ON/OFF clicked at once, well within the 200 ms the
// style waits for: the style is written first, then the channel goes off
// and stays off; the switch shows OFF, and the close keeps Breathing stored
// as the style switching on brings back.
TEST_F(LightingOnDisplay, AStyleThenOffAtOnceLeavesTheChannelOffWithTheStyleStored) {
    Open();
    ASSERT_EQ(Channel(0).rfind("static", 0), 0u) << Channel(0);
    const TPixmap on = Shot("lighting-style-off-before.png", at);
    ClickAt(kListX, kStyleListY);
    const int rowX = at.X + kListX, rowY = at.Y + RowY(kStyleListY, 1, kStyleListHeight);
    ASSERT_TRUE(Xdotool(xvfb->Name(), "mousemove " + std::to_string(rowX) + " " + std::to_string(rowY) +
                                          " click 1 mousemove " + std::to_string(at.X + kOnOffX) + " " +
                                          std::to_string(at.Y + kOnOffY) + " click 1"));
    EXPECT_TRUE(ChannelShows(0, "off")) << Channel(0);
    std::this_thread::sleep_for(600ms);  // past the style's 200 ms
    EXPECT_EQ(Channel(0).rfind("off", 0), 0u) << "still off: " << Channel(0);
    const TPixmap off = Shot("lighting-style-off.png", at);
    // The switch's picture (74 x 37 at 540, 302 in the tab) has changed to its OFF look.
    int changed = 0;
    for (int y = kPanelTop + 302; y < kPanelTop + 302 + 37; ++y)
        for (int x = 540; x < 540 + 74; ++x) changed += At(off, x, y) != At(on, x, y);
    EXPECT_GT(changed, 74 * 37 / 4) << "the switch looks as it did when on";
    Close();
    std::stringstream settings;
    settings << std::ifstream(tree / "Conf" / "Velarin.xml").rdbuf();
    EXPECT_NE(settings.str().find(R"(<Channel Index="0" Mode="0x12")"), std::string::npos) << settings.str();
}

// A drag on the wheel for channel 0, a click on the chipset heat sink
// (channel 2, in Wave) while the drag's colours still wait for the
// controller, then Apply All: channel 2's setting lights every channel, and
// channel 0 keeps its own mode with the drag's colour.
TEST_F(LightingOnDisplay, ApplyAllRightAfterAZoneClickAppliesTheZonesChannel) {
    for (const char* write : {"0x31 2", "0x30 0x18", "0x18 40", "0x31 0"})
        ASSERT_EQ(Run(Bin("hwtool") + " smbus write 0xD4 " + write + " >/dev/null").status, 0) << write;
    Open();
    ASSERT_NE(Channel(2).find("wave"), std::string::npos) << Channel(2);
    ClickWheel(207, 151);  // full saturation first: channel 0 is white
    const int ringTopX = at.X + kWheelLeft + 150, ringTopY = at.Y + kWheelTop + 32;
    const int ringLeftX = at.X + kWheelLeft + 32, ringLeftY = at.Y + kWheelTop + 150;
    const int chipsetX = at.X + 70 + 256 + 20, chipsetY = at.Y + kPanelTop + 30 + 272 + 20;
    ASSERT_TRUE(Xdotool(xvfb->Name(), "mousemove " + std::to_string(ringTopX) + " " + std::to_string(ringTopY) +
                                          " mousedown 1 mousemove " + std::to_string(ringLeftX) + " " +
                                          std::to_string(ringLeftY) + " mouseup 1 mousemove " + std::to_string(chipsetX) +
                                          " " + std::to_string(chipsetY) + " click 1"));
    ClickAt(kListX, kChannelListY);
    ClickAt(kListX, RowY(kChannelListY, 4, 5 * 32));
    std::this_thread::sleep_for(1500ms);  // the 200 ms choice timer, the worker's last commands
    const nlohmann::json led = Device("led-controller");
    EXPECT_EQ(led.value("selected", ""), "2");
    EXPECT_EQ(led.value("apply", ""), "1");
    const std::string wave = Channel(2);
    EXPECT_NE(wave.find("wave"), std::string::npos) << wave;
    for (int n = 0; n < 4; ++n) EXPECT_EQ(Lights(n), n == 2 ? wave : wave + " (channel 2's)") << "lights " << n;
    // Channel 0 keeps its own mode, with the colour the drag ended on (cyan).
    EXPECT_EQ(Channel(0).rfind("static, colour", 0), 0u) << Channel(0);
    const u32 dragged = ColourIn(Channel(0));
    EXPECT_LE(dragged >> 16, 0x08u) << std::hex << dragged;
    EXPECT_GE(dragged & 0xFFFF, 0xF0F0u) << std::hex << dragged;
    Shot("lighting-zone-apply-all.png", at);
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
    const std::string first = Device("strip").value("recent 1", "");
    ClickAt(kStripTabX, kTabY);
    std::this_thread::sleep_for(300ms);
    Shot("strip-tab.png", at);

    ClickAt(kListX, kStripStyleListY);
    Shot("strip-styles.png", at);
    ClickAt(kListX, RowY(kStripStyleListY, 2, kStripStyleListHeight));  // Marquee Left
    std::string frame = StripEventOnce([&](const std::string& e) { return e != first; });
    EXPECT_NE(frame.find("frame: mode 3, speed 2, LEDs 0-6 GRB 33 FF 66"), std::string::npos) << frame;
    Shot("strip-marquee.png", at);

    // Off: mode 0 goes out.
    ClickAt(kOnOffX, kOnOffY);
    frame = StripEventOnce([](const std::string& e) { return e.find("mode 0") != std::string::npos; });
    EXPECT_NE(frame.find("frame: mode 0"), std::string::npos) << frame;
    Close();
    EXPECT_NE(Device("strip").value("recent 2", "").find("marker 55"), std::string::npos)
        << "the closing frames: frame, marker, frame";
}

// Each board of the maker: Velarin starts to its window (the settings' check
// asks for the firmware the board's controller runs, 1.2), the board's own
// picture shows every zone in the colour its channel has on the controller,
// a click on a zone selects its channel, and the channel list's entries
// select the named channels, also where a channel has no zone.
struct Zone {
    int channel;
    int left, top, width, height;  // a piece of its light, in the board picture
};
struct MakersBoard {
    const char* profile;
    std::vector<Zone> zones;
    std::vector<int> listed;  // the channel list's entries before Apply All
};

void PrintTo(const MakersBoard& b, std::ostream* out) { *out << b.profile; }

const std::vector<Zone> kVeloZones = {
    {1, 150, 42, 40, 10}, {2, 278, 288, 52, 52}, {3, 100, 277, 60, 10}, {0, 28, 486, 376, 16}};
const MakersBoard kMakersBoards[] = {
    {"bracken-velo", kVeloZones, {0, 1, 2, 3}},
    {"zentrafix-velo", kVeloZones, {0, 1, 2, 3}},
    {"bracken-arca", {{1, 130, 45, 60, 10}, {2, 230, 267, 70, 10}, {3, 55, 80, 10, 60}, {0, 16, 486, 396, 16}},
     {0, 1, 2, 3}},
    {"bracken-tarn", {{2, 290, 276, 36, 8}, {3, 130, 43, 60, 10}, {0, 40, 486, 320, 16}}, {0, 2, 3}},
    {"quillon-ts6", {{1, 150, 35, 70, 10}, {2, 297, 280, 20, 20}, {0, 16, 486, 252, 16}, {3, 280, 486, 124, 16}},
     {0, 1, 2, 3}},
    {"quillon-basis-lt", {{1, 130, 47, 60, 10}, {2, 290, 317, 30, 10}, {3, 100, 285, 60, 10}, {0, 28, 486, 200, 16}},
     {0, 1, 2, 3}},
};

// A colour of each channel, set on the controller before the start.
constexpr u32 kChannelColours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};

class MakersBoardOnDisplay : public LightingOnDisplay, public ::testing::WithParamInterface<MakersBoard> {
protected:
    // Every channel Static in its colour, channel 0 selected.
    void ColourChannels() {
        const std::string write = Bin("hwtool") + " smbus write 0xD4 ";
        for (int c = 3; c >= 0; --c) {
            const u32 rgb = kChannelColours[c];
            char colour[32];
            std::snprintf(colour, sizeof colour, "%u %u %u", rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF);
            for (const std::string& args : {"0x31 " + std::to_string(c), std::string("0x30 0x11"), "0x11 " + std::string(colour)})
                ASSERT_EQ(Run(write + args + " >/dev/null").status, 0) << args;
        }
    }
    // Waits up to two seconds for the controller to have the channel selected.
    bool Selects(int channel) const {
        for (auto end = std::chrono::steady_clock::now() + 2s;; std::this_thread::sleep_for(50ms)) {
            if (Device("led-controller").value("selected", "") == std::to_string(channel)) return true;
            if (std::chrono::steady_clock::now() > end) return false;
        }
    }
    // Whether each zone shows its channel's colour and no channel without a
    // zone shows anywhere on the board.
    bool BoardShowsTheChannels(const TPixmap& shot, std::string& why) const {
        const int boardLeft = 70, boardTop = kPanelTop + 30;
        why.clear();
        for (const Zone& z : GetParam().zones)
            if (Near(shot, boardLeft + z.left, boardTop + z.top, z.width, z.height, kChannelColours[z.channel]) < 8)
                why += "channel " + std::to_string(z.channel) + "'s zone at " + std::to_string(z.left) + "," +
                       std::to_string(z.top) + " lacks its colour; ";
        for (int c = 0; c < 4; ++c) {
            const auto& zones = GetParam().zones;
            if (std::any_of(zones.begin(), zones.end(), [c](const Zone& z) { return z.channel == c; })) continue;
            if (Near(shot, boardLeft, boardTop, 432, 550, kChannelColours[c]) > 0)
                why += "channel " + std::to_string(c) + " has no zone, yet its colour shows; ";
        }
        return why.empty();
    }
};

TEST_P(MakersBoardOnDisplay, StartsToTheWindowWithTheBoardsZonesAndChannels) {
    const MakersBoard& board = GetParam();
    CreateBoard(board.profile);
    ColourChannels();
    Open("0x0102");
    // The audio driver's notice may cover the board for its three seconds.
    std::string why;
    TPixmap shot = ui::x11::CaptureScreen(display);
    for (auto end = std::chrono::steady_clock::now() + 20s;
         !BoardShowsTheChannels(shot, why) && std::chrono::steady_clock::now() < end;
         shot = ui::x11::CaptureScreen(display))
        std::this_thread::sleep_for(250ms);
    Shot("board-" + std::string(board.profile) + ".png", at);
    EXPECT_TRUE(why.empty()) << why;

    // A click on a zone selects its channel (a second click frees the zone).
    for (const Zone& z : board.zones) {
        const int x = 70 + z.left + 8, y = kPanelTop + 30 + z.top + z.height / 2;
        ClickAt(x, y);
        EXPECT_TRUE(Selects(z.channel)) << "the zone at " << z.left << "," << z.top;
        ClickAt(x, y);
    }
    // Each entry of the channel list selects its channel on the controller.
    const int rows = static_cast<int>(board.listed.size()) + 1;
    for (int row = static_cast<int>(board.listed.size()) - 1; row >= 0; --row) {
        ClickAt(kListX, kChannelListY);
        if (row == rows - 2) Shot("board-" + std::string(board.profile) + "-channels.png", at);
        ClickAt(kListX, RowY(kChannelListY, row, rows * 32));
        EXPECT_TRUE(Selects(board.listed[static_cast<size_t>(row)])) << "entry " << row;
    }
    Close();
}

INSTANTIATE_TEST_SUITE_P(Profiles, MakersBoardOnDisplay, ::testing::ValuesIn(kMakersBoards),
                         [](const ::testing::TestParamInfo<MakersBoard>& info) {
                             std::string name = info.param.profile;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

// A strip stored as switched off stays dark to the end: the frames at the
// close are mode 0 around the marker.
TEST_F(LightingOnDisplay, AStripStoredOffStaysDarkAtTheClose) {
    CreateBoard("zentrafix-velo");
    EditSettings(R"(<zENTRAFIX Mode="1" Off="0">)", R"(<zENTRAFIX Mode="2" Off="1">)");
    Open();
    ClickAt(kStripTabX, kTabY);
    std::this_thread::sleep_for(300ms);
    Shot("strip-stored-off.png", at);
    Close();
    const nlohmann::json strip = Device("strip");
    EXPECT_NE(strip.value("recent 1", "").find("frame: mode 0,"), std::string::npos) << strip.dump(1);
    EXPECT_NE(strip.value("recent 2", "").find("marker 55"), std::string::npos) << strip.dump(1);
    EXPECT_NE(strip.value("recent 3", "").find("frame: mode 0,"), std::string::npos) << strip.dump(1);
}

// A click on the blue bar (its bottom: blue 0) reaches the strip when the
// button comes up, and the close sends that colour again.
TEST_F(LightingOnDisplay, ABarReleasedOnTheStripTabReachesTheStrip) {
    CreateBoard("zentrafix-velo");
    Open();
    const std::string first = Device("strip").value("recent 1", "");
    ClickAt(kStripTabX, kTabY);
    std::this_thread::sleep_for(300ms);
    // The wheel at 540 in the tab, its bars at 332, 9 in it, the blue bar at 49, 12 there (22 x 261).
    ClickAt(540 + 332 + 49 + 11, kPanelTop + 9 + 12 + 261 - 3);
    const std::string frame = StripEventOnce([&](const std::string& e) { return e != first; });
    // Static with the stored 22 D3 EE, its blue taken down.
    EXPECT_NE(frame.find("frame: mode 1, speed 0, LEDs 0-23 GRB D3 22 0"), std::string::npos) << frame;
    std::this_thread::sleep_for(300ms);
    Shot("strip-bar-released.png", at);
    Close();
    // The same frame, its sequence number aside.
    const auto content = [](const std::string& event) { return event.substr(std::min(event.find(' '), event.size())); };
    EXPECT_EQ(content(Device("strip").value("recent 1", "")), content(frame));
}

}  // namespace
