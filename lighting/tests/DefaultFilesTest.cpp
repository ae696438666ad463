// The default files the build stages: every picture the panels ask for is
// there and decodes, the zones' pictures lie where their boards draw them,
// and the settings hold every channel and the strip's modes.
#include <gtest/gtest.h>

#include <algorithm>

#include "iodriver/Service.h"
#include "lighting/Config.h"
#include "lighting/Modelconf.h"
#include "lighting/Themeconf.h"
#include "lighting/tests/LightingFixture.h"
#include "os/Files.h"
#include "os/Module.h"
#include "sim/LedMcu.h"
#include "sim/Profile.h"

using namespace lightingtest;

namespace {

// The value compared against corner pixels of the title bar and main panel in CheckTheme; the
// alpha byte is full, so the key colour is an opaque pixel and not a transparent one.
constexpr u32 kKeyPixel = 0xFFD8D6CF;  // the window's see-through colour, opaque

// One component and index of the theme, and the states the panels look up for it; CheckTheme calls
// GetPicture once for each state listed.
struct Lookup {
    const wchar_t* component;
    int index;
    std::vector<const wchar_t*> states;
};

// What the panels take from the theme.
const std::vector<Lookup> kThemeVocabulary = {
    {L"TitleBar", 0, {L"Normal"}},
    {L"TitleBar", 1, {L"Normal"}},
    {L"TabButton", 0, {L"Normal", L"Selected", L"Unsupport"}},
    {L"TabButton", 1, {L"Normal", L"Selected", L"Unsupport"}},
    {L"SystemButton", 0, {L"Normal", L"Hot", L"Selected"}},
    {L"SystemButton", 1, {L"Normal", L"Hot", L"Selected"}},
    {L"MainPanel", 0, {L"Normal"}},
    {L"OnOffButton", 0, {L"Normal", L"Selected"}},
    {L"ComboBox", 0, {L"Normal", L"Selected", L"Hot"}},
    {L"TrackBar", 3, {L"Normal"}},
    {L"TrackBar", 4, {L"Normal"}},
    {L"TrackBar", 5, {L"Normal", L"Selected", L"Hot"}},
    {L"CheckBox", 0, {L"Normal", L"Selected"}},
    {L"ColorWheel", 0, {L"Normal"}},
    {L"ColorWheelPanel", 0, {L"Disabled"}},
    {L"ColorWheelPanel", 1, {L"Normal", L"Selected"}},
    {L"ColorWheelPanel", 2, {L"Normal", L"Selected"}},
};

// Every state each heat-sink zone must supply a picture for, in the order CheckModel looks them
// up.
const std::vector<const wchar_t*> kHeatSinkStates = {L"Normal", L"Selected", L"LightNormal", L"LightSelected"};
// Every state each LED-strip zone must supply a picture for; LightBackground, LightNormal and
// Normal are also measured for placement.
const std::vector<const wchar_t*> kStripStates = {L"Normal", L"LightBackground", L"LightBackgroundSelected",
                                                  L"LightNormal", L"LightSelected", L"LightOff"};

// A bounding box with inclusive corners. It starts inverted so the first pixel counted sets all
// four bounds, and it stays Empty (x1 still -1) when no pixel was counted.
struct Area {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;  // inclusive
    bool Empty() const { return x1 < 0; }
};

// Where a picture placed at (left, top) has pixels at least `alpha` opaque.
Area Opaque(const TArgbPicture& p, int left, int top, u32 alpha) {
    // Worked example: a fully opaque 2x2 picture placed at (10, 5) yields x0 10, y0 5, x1 11, y1
    // 6.
    Area a;
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x) {
            // The alpha is the top byte of the ARGB pixel, so a threshold of 0x80 keeps only
            // pixels that are at least half opaque.
            if ((p.Pixel(x, y) >> 24) < alpha) continue;
            // Bounds are in panel coordinates because the picture's own offset is added, so areas
            // from different pictures can be compared directly.
            a.x0 = std::min(a.x0, left + x), a.y0 = std::min(a.y0, top + y);
            a.x1 = std::max(a.x1, left + x), a.y1 = std::max(a.y1, top + y);
        }
    return a;
}

bool Inside(const Area& inner, const Area& outer) {
    // An empty inner area is never inside anything, so a picture with no pixel over the threshold
    // fails the check instead of passing vacuously.
    return !inner.Empty() && inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

class DefaultFilesTest : public LightingTest {
protected:
    void SetUp() override {
        LightingTest::SetUp();
        // Sets the module's file name to the staged binary path before each test, so anything
        // resolved from the module name points into the staging directory.
        os::SetModuleFileNameForTesting(std::string(NORVIK_STAGE_DIR) + "/bin/Velarin");
    }
    void UseBoard(const char* profileName) {
        sim::Profile profile;
        std::string error;
        // The profile must load before a machine can be built from it; the loader's error text is
        // printed when it does not.
        ASSERT_TRUE(sim::Profile::Load(profileName, profile, error)) << error;
        machine = sim::Machine::Create(profile, &error);
        ASSERT_TRUE(machine) << error;
        iodriver::ResetSharedMachineForTesting();
    }
    // A picture the panels ask for: present and decoded.
    const TArgbPicture& Present(TArgbPicture* picture, const std::wstring& what) {
        // A static empty picture lets callers keep going after a missing lookup without a null
        // dereference, while the EXPECT above still records the failure.
        static const TArgbPicture none;
        EXPECT_NE(picture, nullptr) << DocumentText(what);
        if (!picture) return none;
        EXPECT_FALSE(picture->Empty()) << DocumentText(what);
        return *picture;
    }
    void CheckTheme() {
        TThemeConf* theme = TThemeConf::Instance();
        ASSERT_TRUE(theme->Loaded);
        EXPECT_EQ(theme->ThemeName, L"Slate");
        for (const Lookup& l : kThemeVocabulary)
            for (const wchar_t* state : l.states)
                Present(theme->GetPicture(l.component, l.index, state),
                        std::wstring(l.component) + L" " + std::to_wstring(l.index) + L" " + state);
        // The title bar is as wide as the panel below it, and the window
        // buttons (at 402 and 439 into its right part) fit on it.
        const auto width = [&](const wchar_t* c, int i) { return theme->GetPicture(c, i, L"Normal")->Width(); };
        // This is the reference for width and corner checks; the loop above has already reported
        // it if missing.
        const TArgbPicture& panel = *theme->GetPicture(L"MainPanel", 0, L"Normal");
        // The two title-bar parts and both tab buttons sit side by side, so their widths must add
        // up exactly to the panel width.
        EXPECT_EQ(width(L"TitleBar", 0) + width(L"TabButton", 0) + width(L"TabButton", 1) + width(L"TitleBar", 1),
                  panel.Width());
        // The second system button is drawn 439 pixels into the right title-bar part, so its right
        // edge must not pass that part's width.
        EXPECT_LE(439 + width(L"SystemButton", 1), width(L"TitleBar", 1));
        EXPECT_FALSE(theme->GetItem(L"TabButton", 0)->Lock);
        EXPECT_FALSE(theme->GetItem(L"TabButton", 1)->Lock);
        // The window's corners are cut by the see-through colour.
        EXPECT_EQ(theme->GetPicture(L"TitleBar", 0, L"Normal")->Pixel(0, 0), kKeyPixel);
        EXPECT_EQ(panel.Pixel(0, panel.Height() - 1), kKeyPixel);
        // The panel's centre must be fully opaque, so only the corners use the key colour.
        EXPECT_EQ(panel.Pixel(panel.Width() / 2, panel.Height() / 2) >> 24, 0xFFu);
        EXPECT_EQ(theme->GetPicture(L"ColorWheel", 0, L"Normal")->Width(), 300);
    }
};

// A board's model: its zones' channels by position, the channels that get
// a name (and so an entry in the channel list), and whether it has Music.
struct BoardModel {
    // The profile name passed to UseBoard, and the name printed for the parameter.
    const char* profile;
    const wchar_t* folder;
    // Expected channel for each heat-sink zone, indexed by zone position.
    std::vector<int> heatSinks;
    // Expected channel for each strip zone, indexed by zone position.
    std::vector<int> strips;
    // Channels expected to have a name and an item; each must appear exactly once.
    std::vector<int> named;
    bool music;
};

// gtest calls this to print a parameter, so a failing case shows its profile name instead of raw
// bytes.
void PrintTo(const BoardModel& b, std::ostream* out) { *out << b.profile; }

// Every board of the maker that carries the LED controller.
const BoardModel kBoards[] = {
    {"bracken-velo", L"BrackenVelo", {1, 2, 3}, {0, 0}, {0, 1, 2, 3}, true},
    {"bracken-arca", L"BrackenArca", {1, 2, 3}, {0, 0, 0}, {0, 1, 2, 3}, false},
    {"bracken-tarn", L"BrackenTarn", {2, 3}, {0}, {0, 2, 3}, false},
    {"quillon-ts6", L"QuillonTS6", {1, 2}, {0, 0, 3}, {0, 1, 2, 3}, true},
    {"quillon-basis-lt", L"QuillonBasisLT", {1, 2, 3}, {0}, {0, 1, 2, 3}, true},
};

// Runs once for each entry of kBoards, with that entry as the parameter.
class DefaultModelTest : public DefaultFilesTest, public ::testing::WithParamInterface<BoardModel> {
protected:
    // Checks the model configuration loaded for the board chosen by UseBoard against the expected
    // BoardModel: its pictures, where they fall, and its channel mapping.
    void CheckModel(const BoardModel& expected) {
        TModelConf* model = TModelConf::Instance();
        ASSERT_TRUE(model->Supported);
        EXPECT_EQ(model->ModelFolder, expected.folder);
        const TArgbPicture& board = Present(model->GetPicture(L"Motherboard", 0, L"Normal"), L"board");
        Present(model->GetPicture(L"Motherboard", 0, L"Selected"), L"board selected");
        // The board picture is drawn at (0, 0), so its height of 450 is also where strip bodies
        // must start below.
        EXPECT_EQ(board.Width(), 372);
        EXPECT_EQ(board.Height(), 450);
        // The panel is 432 by 550 pixels; the bounds are inclusive.
        const Area panel{0, 0, 431, 549};  // the board picture panel
        // These ASSERTs stop the test before the index loops below could ask for a zone that does
        // not exist.
        ASSERT_EQ(model->Components[L"HeatSink"].size(), expected.heatSinks.size());
        ASSERT_EQ(model->Components[L"LedStrip"].size(), expected.strips.size());
        for (size_t i = 0; i < expected.heatSinks.size(); ++i) {
            const TModelItem* item = model->GetItem(L"HeatSink", static_cast<int>(i));
            SCOPED_TRACE(DocumentText(item->Name));
            EXPECT_EQ(item->Index, static_cast<int>(i));
            EXPECT_EQ(item->ChannelId, expected.heatSinks[i]);
            for (const wchar_t* state : kHeatSinkStates) Present(model->GetPicture(L"HeatSink", i, state), state);
            // The light's bright core lies on its heat sink, the heat sink on the board.
            const Area base = Opaque(*item->Pictures.at(L"Normal"), item->Left, item->Top, 0x80);
            EXPECT_TRUE(Inside(base, panel));
            EXPECT_TRUE(Inside(base, Opaque(board, 0, 0, 0x80)));
            for (const wchar_t* light : {L"LightNormal", L"LightSelected"})
                EXPECT_TRUE(Inside(Opaque(*item->Pictures.at(light), item->LightLeft, item->LightTop, 0xF0), base)) << DocumentText(light);
        }
        for (size_t i = 0; i < expected.strips.size(); ++i) {
            const TModelItem* item = model->GetItem(L"LedStrip", static_cast<int>(i));
            SCOPED_TRACE(DocumentText(item->Name));
            EXPECT_EQ(item->Index, static_cast<int>(i));
            EXPECT_EQ(item->ChannelId, expected.strips[i]);
            for (const wchar_t* state : kStripStates) Present(model->GetPicture(L"LedStrip", i, state), state);
            // The strip hangs below the board, its plug on the board's header.
            const Area body = Opaque(*item->Pictures.at(L"LightBackground"), item->LightLeft, item->LightTop, 0x80);
            EXPECT_TRUE(Inside(body, panel));
            // The body starts below the board's last row, e.g. y0 must be at least 451 for the
            // 450-pixel board.
            EXPECT_GT(body.y0, board.Height());
            EXPECT_TRUE(Inside(Opaque(*item->Pictures.at(L"LightNormal"), item->LightLeft, item->LightTop, 0xF0), body));
            const Area plug = Opaque(*item->Pictures.at(L"Normal"), item->Left, item->Top, 0x80);
            EXPECT_TRUE(Inside(plug, panel));
            // The plug starts on the board and, by the next check, reaches down at least to the
            // strip body's top row.
            EXPECT_LT(plug.y0, board.Height());
            EXPECT_GE(plug.y1, body.y0);
            EXPECT_TRUE(plug.x0 >= body.x0 && plug.x1 <= body.x1) << "the cable ends on the strip";
        }
        // A channel is named exactly when a zone hangs on it.
        for (int channel = 0; channel < 4; ++channel) {
            // Counting for exactly one match also fails if a channel appears twice in the expected
            // list. For bracken-tarn, channel 1 must have an empty name and no item.
            const bool named = std::count(expected.named.begin(), expected.named.end(), channel) == 1;
            EXPECT_EQ(model->GetChannelName(channel).empty(), !named) << channel;
            EXPECT_EQ(model->FindItemByChannel(channel) != nullptr, named) << channel;
        }
        const TModelControl* control = model->GetModelControl();
        // Mode 0x17 must be in the unsupported set exactly on the boards with music false.
        EXPECT_EQ(control->UnsupportModes.count(0x17) == 1, !expected.music);
        EXPECT_FALSE(control->AlwaysApplyAll);
        EXPECT_TRUE(control->AudioDriverCheck);
    }
};

}  // namespace

// The model is checked before the theme, and the theme-version log line must come from this
// board's load.
TEST_P(DefaultModelTest, TheBoardIsListedWithItsZonesOnTheControllersChannels) {
    UseBoard(GetParam().profile);
    CheckModel(GetParam());
    CheckTheme();
    EXPECT_NE(Log().find("Theme Version ... [v1]"), std::string::npos);
}

// Runs DefaultModelTest once per entry of kBoards.
INSTANTIATE_TEST_SUITE_P(MakersBoards, DefaultModelTest, ::testing::ValuesIn(kBoards),
                         [](const ::testing::TestParamInfo<BoardModel>& info) {
                             std::string name = info.param.profile;
                             // gtest test names allow only letters, digits and underscores, so
                             // hyphens are removed: "bracken-velo" becomes "brackenvelo".
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

// Each board is drawn as itself: no two models share a board picture.
TEST_F(DefaultFilesTest, EachBoardHasAPictureOfItsOwn) {
    // Raw file bytes of each board picture read so far; two boards count as sharing a picture only
    // if their files are identical byte for byte.
    std::vector<std::vector<u8>> pictures;
    for (const BoardModel& b : kBoards) {
        std::vector<u8> bytes;
        const std::wstring folder = b.folder;
        // The folder name is narrowed by copying each wide character to a char, which holds for
        // the ASCII folder names in kBoards.
        ASSERT_TRUE(os::ReadWholeFile(std::string(NORVIK_STAGE_DIR) + "/Model/" +
                                          std::string(folder.begin(), folder.end()) + "/board.png",
                                      bytes))
            << b.profile;
        EXPECT_EQ(std::count(pictures.begin(), pictures.end(), bytes), 0) << b.profile;
        pictures.push_back(std::move(bytes));
    }
}

TEST_F(DefaultFilesTest, BoardsOfOtherMakersAreNotListed) {
    // A profile that is not in kBoards; the model configuration must report it unsupported.
    UseBoard("quillon-b5");
    EXPECT_FALSE(TModelConf::Instance()->Supported);
}

TEST_F(DefaultFilesTest, TheThemeOfOlderPlatforms) {
    // A machine built from only this PCI entry. The theme must still load, but without the version
    // line that the board tests expect.
    MakeMachine("", "[pci 00:1f.0]\nid 0x8086 0x2AC5\nclass 0x060100\n");
    CheckTheme();
    EXPECT_EQ(Log().find("Theme Version"), std::string::npos);
}

TEST_F(DefaultFilesTest, TheSettings) {
    TConfig* config = TConfig::Instance();
    ASSERT_TRUE(config->Loaded);
    // The required firmware is the staged image of that version.
    EXPECT_EQ(config->GetFirmwareCheck()->Check, 0x0104);
    EXPECT_EQ(config->GetFirmwareCheck()->File, L"NV51_0104.bin");
    std::vector<u8> image;
    ASSERT_TRUE(os::ReadWholeFile(std::string(NORVIK_STAGE_DIR) + "/bin/NV51_0104.bin", image));
    // Both bytes of the version word must lie inside the image before they are indexed.
    ASSERT_GT(image.size(), sim::kFirmwareVersionOffset + 1);
    EXPECT_EQ(nv51::VersionWord(image[sim::kFirmwareVersionOffset], image[sim::kFirmwareVersionOffset + 1]), 0x0104);
    ASSERT_EQ(config->LedProperties.size(), 4u);
    // Each entry's key must match its Index field, and its mode must lie between Static and Wave
    // inclusive.
    for (const auto& [channel, p] : config->LedProperties) {
        EXPECT_EQ(p.Index, channel);
        EXPECT_GE(p.Mode, LED_MODE_STATIC);
        EXPECT_LE(p.Mode, LED_MODE_WAVE);
    }
    const _ZENTRAFIX_CONF* strip = config->GetZentrafixConf();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->Mode, 1);
    EXPECT_EQ(strip->Off, 0);
    std::vector<int> modes;
    // Only the keys are collected, so this checks which strip modes exist, not their contents;
    // index 5 is expected to be absent.
    for (const auto& [index, mode] : strip->Modes) modes.push_back(index);
    EXPECT_EQ(modes, (std::vector<int>{0, 1, 2, 3, 4, 6}));
}
