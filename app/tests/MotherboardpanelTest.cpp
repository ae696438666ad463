// The board picture panel on board models of several shapes: which zone
// shows a channel and which zone an image belongs to, recolouring that
// keeps the lights' shapes, the spotlight on hover, and locking by click.
#include "app/Frmmotherboardpanel.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/tests/LightingPanelFixture.h"

using namespace apptest;
using namespace ui::testing;

namespace {

using Kind = TMotherboardPanel::TZoneKind;
using Zone = TMotherboardPanel::TZone;

// A Bracken Velo model with other zones: heat sink and strip items (each
// "Index Name ChannelId LightSelectedOffset") on the staged pictures.
std::string Model(const std::vector<std::string>& heatSinks, const std::vector<std::string>& strips) {
    // Each heat sink's item is placed 100 px to the right of the one before, so heat sink 1 gets
    // Left=110 and LightLeft=120, and strip n lies 200 px further on. A Model with both lists
    // empty still has the board item, on ChannelId -1.
    std::string xml = R"(<Root><Component Name="Motherboard"><Item Index="0" Name="Board" ChannelId="-1" Normal="board.png" Selected="board_selected.png"/></Component>
<Component Name="HeatSink">)";
    // The i-th heat sink takes the i-th stem's pictures, and a fourth heat sink uses the vrm
    // pictures again.
    const char* stems[] = {"vrm", "chipset", "m2", "vrm"};
    for (size_t i = 0; i < heatSinks.size(); ++i)
        xml += "<Item " + heatSinks[i] + " Left=\"" + std::to_string(10 + 100 * i) + "\" Top=\"10\" LightLeft=\"" +
               std::to_string(20 + 100 * i) + "\" LightTop=\"20\" Normal=\"" + stems[i] + ".png\" Selected=\"" + stems[i] +
               "_selected.png\" LightNormal=\"" + stems[i] + "_light.png\" LightSelected=\"" + stems[i] +
               "_light_selected.png\"/>";
    xml += "</Component><Component Name=\"LedStrip\">";
    for (size_t i = 0; i < strips.size(); ++i) {
        // Strips alternate between the strip1 and strip2 pictures, so strip 1 gets Left=220,
        // LightLeft=210 and the strip2 files.
        const std::string stem = i % 2 ? "strip2" : "strip1";
        xml += "<Item " + strips[i] + " Left=\"" + std::to_string(20 + 200 * i) + "\" Top=\"420\" LightLeft=\"" +
               std::to_string(10 + 200 * i) + "\" LightTop=\"466\" Normal=\"" + stem + "_connector.png\" LightBackground=\"" +
               stem + ".png\" LightBackgroundSelected=\"" + stem + "_selected.png\" LightNormal=\"" + stem +
               "_light.png\" LightSelected=\"" + stem + "_light_selected.png\" LightOff=\"" + stem + "_off.png\"/>";
    }
    return xml + "</Component><ModelControl/></Root>";
}

class MotherboardTest : public LightingPanelTest {
protected:
    // The lighting board is made before each test, so Build only has to place the panel on it.
    void SetUp() override {
        LightingPanelTest::SetUp();
        MakeLightingBoard();
    }
    // An empty model keeps the staged model file. Any other model overwrites that file before the
    // panel is placed, so the panel reads it when it is built.
    TMotherboardPanel* Build(const std::string& model = "") {
        if (!model.empty()) WriteFile("Model/BrackenVelo/Model.xml", model);
        board = Place<TMotherboardPanel>(0, 0);
        // Lock reports append the channel and the name in the same order, so names[i] belongs to
        // locks[i]. Unlock reports go to a list of their own.
        board->OnLockChannel = [this](int channel, const UnicodeString& name) {
            locks.push_back(channel);
            names.push_back(name);
        };
        board->OnUnlockChannel = [this](int channel) { unlocks.push_back(channel); };
        return board;
    }
    static std::string Shown(TImage* image) { return image->Visible() ? "shown" : "hidden"; }
    // Straight ARGB of a pixel of the image's picture.
    static u32 PictureAt(TImage* image, int x, int y) { return image->Picture()->Graphic()->Pixels().Pixel(x, y); }

    TMotherboardPanel* board = nullptr;
    std::vector<int> locks, unlocks;
    std::vector<UnicodeString> names;
};

TEST_F(MotherboardTest, TheZoneOfAChannelAndOfAnImage) {
    const struct {
        const char* what;
        std::vector<std::string> heatSinks, strips;
        std::vector<std::pair<int, Zone>> channels;
    } models[] = {
        {"the staged Bracken Velo", {}, {},
         {{0, {Kind::Group, -1}}, {1, {Kind::HeatSink, 0}}, {2, {Kind::HeatSink, 1}}, {3, {Kind::HeatSink, 2}},
          {4, {}}, {-1, {}}, {255, {}}}},
        {"no heat sinks, strips on their own channels",
         {},
         {R"(Index="0" Name="A" ChannelId="1")", R"(Index="1" Name="B" ChannelId="2")", R"(Index="2" Name="C" ChannelId="0")"},
         {{0, {Kind::Group, -1}}, {1, {Kind::Strip, 0}}, {2, {Kind::Strip, 1}}, {3, {}}}},
        {"heat sink 1 beside a strip 1 of its own channel",
         {R"(Index="0" Name="H" ChannelId="1")"},
         {R"(Index="0" Name="S" ChannelId="2")"},
         {{0, {}}, {1, {Kind::HeatSink, 0}}, {2, {Kind::Strip, 0}}}},
        {"two heat sinks on one channel",
         {R"(Index="0" Name="H1" ChannelId="3")", R"(Index="1" Name="H2" ChannelId="3")"},
         {},
         {{3, {Kind::HeatSink, 0}}, {0, {}}}},
        {"a heat sink on channel 0 and no strip there",
         {R"(Index="0" Name="H" ChannelId="0")"},
         {R"(Index="0" Name="S" ChannelId="1")"},
         {{0, {Kind::HeatSink, 0}}, {1, {Kind::Strip, 0}}}},
    };
    // Each model starts from a new window and a reset model configuration, so the next Build reads
    // this model and no earlier one.
    for (const auto& m : models) {
        SCOPED_TRACE(m.what);
        form.reset();
        TModelConf::ResetForTesting();
        Build(m.heatSinks.empty() && m.strips.empty() ? "" : Model(m.heatSinks, m.strips));
        for (const auto& [channel, zone] : m.channels) {
            const Zone got = board->ZoneOfChannel(channel);
            // The failure message prints the kind and the index, because the check compares zones
            // with == and not with EXPECT_EQ.
            EXPECT_TRUE(got == zone) << "channel " << channel << ": kind " << int(got.Kind) << " index " << got.Index;
        }
    }
    // Every image answers for its own item: strip 1 of its own channel is
    // the strip, even where heat sink 1 exists.
    form.reset();
    TModelConf::ResetForTesting();
    // Heat sink 1 is on channel 1 and strip 1 is on channel 2, so the two items share an index but
    // not a channel.
    Build(Model({R"(Index="0" Name="H" ChannelId="1")"}, {R"(Index="0" Name="S" ChannelId="2")"}));
    EXPECT_TRUE(board->ZoneOfImage(board->Strips[0].Light) == (Zone{Kind::Strip, 0}));
    EXPECT_TRUE(board->ZoneOfImage(board->HeatSinks[0].Base) == (Zone{Kind::HeatSink, 0}));
    // The panel still has a second heat sink image, but this model lists only one heat sink item.
    EXPECT_TRUE(board->ZoneOfImage(board->HeatSinks[1].Base) == Zone{}) << "no item, no zone";
    // Clicking the strip's connector locks that strip's own channel and reports the strip's item
    // name.
    ClickControl(*board->Strips[0].Connector, 5, 5);
    EXPECT_EQ(locks, (std::vector<int>{2}));
    EXPECT_EQ(names[0], L"S");
}

TEST_F(MotherboardTest, LaidOutFromTheModel) {
    Build();
    EXPECT_EQ(board->Width(), 372 + 60);
    EXPECT_EQ(board->Height(), 450 + 100);
    const TModelItem* vrm = TModelConf::Instance()->GetItem(L"HeatSink", 0);
    EXPECT_EQ(board->HeatSinks[0].Base->Left(), vrm->Left);
    EXPECT_EQ(board->HeatSinks[0].Light->Top(), vrm->LightTop);
    EXPECT_EQ(Shown(board->HeatSinks[0].LightSelected), "hidden");
    EXPECT_EQ(Shown(board->Strips[1].Light), "shown");
    EXPECT_EQ(Shown(board->Strips[1].Off), "hidden");
    EXPECT_EQ(board->imgBackgroung->Left(), -70) << "the theme's offsets line the backdrop up with the owner's";
    EXPECT_EQ(board->imgBackgroung->Top(), -30);

    // A heat sink without an offset keeps the one of the heat sink before.
    form.reset();
    TModelConf::ResetForTesting();
    // B gives no offset. The expected selected light sits 5 px right of and below B's light, which
    // follows from A's offset of 10.
    Build(Model({R"(Index="0" Name="A" ChannelId="1" LightSelectedOffset="10")", R"(Index="1" Name="B" ChannelId="2")"}, {}));
    EXPECT_EQ(board->HeatSinks[1].LightSelected->Left(), board->HeatSinks[1].Light->Left() + 5);
    EXPECT_EQ(board->HeatSinks[1].LightSelected->Top(), board->HeatSinks[1].Light->Top() + 5);
}

TEST_F(MotherboardTest, ARecolouredZoneKeepsTheShapeOfItsLight) {
    Build();
    TImage* light = board->HeatSinks[0].Light;
    const int w = light->Width(), h = light->Height();
    // The alpha of each pixel is recorded row by row, in the same order that the checks below walk
    // with i.
    std::vector<u32> alphaBefore;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) alphaBefore.push_back(PictureAt(light, x, y) >> 24);

    // The arguments are red, green, blue and then the channel. Channel 1 is the first heat sink.
    board->SetZoneColor(255, 0, 0, 1);
    int edges = 0;
    for (int y = 0, i = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, ++i) {
            const u32 p = PictureAt(light, x, y);
            ASSERT_EQ(p >> 24, alphaBefore[static_cast<size_t>(i)]) << x << "," << y;
            if (p >> 24) {
                // The picture is straight (not premultiplied) ARGB, so every pixel that is not
                // fully transparent must hold pure red, whatever its alpha.
                ASSERT_EQ(p & 0xFFFFFF, 0xFF0000u) << x << "," << y;
            }
            edges += (p >> 24) > 0 && (p >> 24) < 255;
        }
    EXPECT_GT(edges, 0) << "the light has soft edges";

    // On the window a soft edge blends the colour over what lies below.
    int ex = -1, ey = -1;
    // The search looks for a pixel whose alpha is between 91 and 159, so that the blended window
    // colour differs clearly from both the red and the backdrop.
    for (int y = 0; y < h && ex < 0; ++y)
        for (int x = 0; x < w && ex < 0; ++x)
            if (const u32 a = PictureAt(light, x, y) >> 24; a > 90 && a < 160) ex = x, ey = y;
    ASSERT_GE(ex, 0);
    const TPoint at = At(*light, ex, ey);
    const double a = (PictureAt(light, ex, ey) >> 24) / 255.0;
    // Hiding the light shows what lies under the same window point. Showing it again gives the
    // blended pixel.
    light->Hide();
    const u32 below = Pixel(at.X, at.Y);
    light->Show();
    const u32 shown = Pixel(at.X, at.Y);
    const auto channel = [](u32 p, int shift) { return static_cast<double>((p >> shift) & 0xFF); };
    // Blending gives 255·a + below·(1−a) for red. For a = 0.5 and a red of 40 below, that is
    // 147.5. The tolerance of 2 allows for rounding.
    EXPECT_NEAR(channel(shown, 16), 255 * a + channel(below, 16) * (1 - a), 2);
    EXPECT_NEAR(channel(shown, 8), channel(below, 8) * (1 - a), 2);
    EXPECT_NEAR(channel(shown, 0), channel(below, 0) * (1 - a), 2);
    // At the centre of the selected light, the pixel's RGB must be red if the pixel is not zero,
    // and 0 if it is.
    EXPECT_EQ(PictureAt(board->HeatSinks[0].LightSelected, w / 2, h / 2) & 0xFFFFFF,
              PictureAt(board->HeatSinks[0].LightSelected, w / 2, h / 2) ? 0xFF0000u : 0u);
    // A second colour over the first: the shape is still the same.
    board->SetZoneColor(0, 0, 255, 1);
    for (int y = 0, i = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, ++i) ASSERT_EQ(PictureAt(light, x, y) >> 24, alphaBefore[static_cast<size_t>(i)]);

    // Channel 0 colours both strips of the group; unknown channels nothing.
    board->SetZoneColor(0, 255, 0, 0);
    for (int n : {0, 1}) {
        TImage* strip = board->Strips[n].Light;
        bool green = false;
        for (int x = 0; x < strip->Width() && !green; ++x) green = PictureAt(strip, x, strip->Height() / 2) == 0xFF00FF00u;
        EXPECT_TRUE(green) << "strip " << n;
    }
    const u32 before = PictureAt(board->HeatSinks[1].Light, 10, 10);
    // Channel -1, channel 4 and channel 255 belong to no zone, so a pixel of heat sink 2 must keep
    // its earlier value.
    for (int channel : {-1, 4, 255}) board->SetZoneColor(1, 2, 3, channel);
    EXPECT_EQ(PictureAt(board->HeatSinks[1].Light, 10, 10), before);
}

TEST_F(MotherboardTest, HoverSpotlightsAZoneUntilTheOwnerResetsIt) {
    Build();
    const TPoint onVrm = At(*board->HeatSinks[0].Base, 5, 5);
    // Hovering over the VRM heat sink shows only that zone. The other heat sinks and the strips
    // are hidden.
    MoveTo(*form, onVrm.X, onVrm.Y);
    EXPECT_EQ(Shown(board->HeatSinks[0].Base), "shown");
    EXPECT_EQ(Shown(board->HeatSinks[1].Base), "hidden");
    EXPECT_EQ(Shown(board->HeatSinks[1].Light), "hidden");
    EXPECT_EQ(Shown(board->Strips[0].Light), "hidden");
    // ResetZones brings back all three heat sinks and the strip lights.
    board->ResetZones();
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(Shown(board->HeatSinks[n].Base), "shown");
        EXPECT_EQ(Shown(board->HeatSinks[n].Light), "shown");
    }
    EXPECT_EQ(Shown(board->Strips[0].Light), "shown");
}

TEST_F(MotherboardTest, AClickLocksAndASecondUnlocksReportingTheSameChannel) {
    Build();
    // The chipset heat sink is on channel 2. Locking swaps its light for the selected light.
    ClickControl(*board->HeatSinks[1].Base, 5, 5);
    EXPECT_TRUE(board->Locked);
    EXPECT_EQ(locks, (std::vector<int>{2}));
    EXPECT_EQ(names[0], L"Chipset Heatsink");
    EXPECT_EQ(Shown(board->HeatSinks[1].LightSelected), "shown");
    EXPECT_EQ(Shown(board->HeatSinks[1].Light), "hidden");
    // While the board is locked, ResetZones leaves the selected light in place.
    board->ResetZones();
    EXPECT_EQ(Shown(board->HeatSinks[1].LightSelected), "shown") << "locked: nothing resets";
    // A second click on the same zone unlocks it and reports the same channel.
    ClickControl(*board->HeatSinks[1].Base, 5, 5);
    EXPECT_FALSE(board->Locked);
    EXPECT_EQ(unlocks, (std::vector<int>{2}));

    // The strip group locks as channel 0 under the first strip's name.
    ClickControl(*board->Strips[1].Connector, 5, 5);
    EXPECT_EQ(locks.back(), 0);
    EXPECT_EQ(names.back(), L"ARGB Headers");
    EXPECT_EQ(Shown(board->Strips[0].LightSelected), "shown");
    EXPECT_EQ(Shown(board->Strips[1].LightSelected), "shown");

    // With apply-all, zone clicks do nothing; the board still unlocks.
    board->SetApplyAll(true);
    // With apply-all on, a zone click adds no lock report, so locks stays at the two recorded so
    // far.
    ClickControl(*board->Strips[1].Connector, 5, 5);
    EXPECT_EQ(locks.size(), 2u);
    EXPECT_TRUE(board->Locked);
    // A click on the board picture itself still unlocks, and it reports the group's channel 0
    // after the 2 reported earlier.
    ClickControl(*board->imgMotherboard, 200, 380);
    EXPECT_FALSE(board->Locked);
    EXPECT_EQ(unlocks, (std::vector<int>{2, 0}));
    // ClearLock unlocks without a report.
    board->SetApplyAll(false);
    ClickControl(*board->HeatSinks[0].Base, 5, 5);
    // ClearLock drops the lock set by the click above without any unlock report, so unlocks keeps
    // its two entries.
    board->ClearLock();
    EXPECT_FALSE(board->Locked);
    EXPECT_EQ(unlocks.size(), 2u);
}

}  // namespace
