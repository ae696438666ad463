// The colour wheel and its RGB bars with the default theme: the wheel's
// numbers (markers, round trips, hit tests), its pixels off screen, and
// what the mouse and the owner's calls do.
#include "app/Frmcolorwheelpanel.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/Frmrgbtrackpanel.h"
#include "app/tests/LightingPanelFixture.h"
#include "lighting/Statepictures.h"
#include "ui/Gdiplus.h"

using namespace apptest;
using namespace ui::testing;

namespace {

// Places a wheel on the lighting board and records its reports in `changing` and `changed`. Each
// report is masked to its low 24 bits, so the top byte never takes part in the comparisons.
class ColorWheelTest : public LightingPanelTest {
protected:
    void SetUp() override {
        LightingPanelTest::SetUp();
        MakeLightingBoard();
        // The wheel sits at the form's origin, so the form coordinates used below are also the
        // wheel's own.
        wheel = Place<TColorWheelPanel>(0, 0);
        wheel->OnColorChanging = [this](u32 c) { changing.push_back(c & 0xFFFFFF); };
        wheel->OnColorChanged = [this](u32 c) { changed.push_back(c & 0xFFFFFF); };
    }
    u32 ColourNow() const { return ColorValue(wheel->Color); }
    // The bars' positions as a colour value.
    u32 Bars() const {
        // Packs the positions as 0xRRGGBB. For example, positions 0x10, 0x20 and 0x30 give
        // 0x102030.
        const TRgbTrackPanel* bars = wheel->RgbTrackPanel;
        return (u32(bars->trackRed->Position()) << 16) | (u32(bars->trackGreen->Position()) << 8) |
               u32(bars->trackBlue->Position());
    }

    TColorWheelPanel* wheel = nullptr;
    std::vector<u32> changing, changed;
};

// The wheel's centre is at (150,150). The square point (208,151) lies on the square's right edge,
// which gives saturation 1, and about halfway down, which gives lightness 0.5. Together with hue 0
// that makes pure red.
TEST_F(ColorWheelTest, StartsOnRedWithTheMarkersWhereTheNumbersPutThem) {
    EXPECT_EQ(wheel->Hue, 0.0f);
    EXPECT_EQ(wheel->RingPoint.X, 267) << "118 x sin t falls just short of 118";
    EXPECT_EQ(wheel->RingPoint.Y, 150);
    TPoint marker;
    ASSERT_TRUE(wheel->RingMarkerPosition(marker));
    EXPECT_EQ(marker.X, 247);
    EXPECT_EQ(marker.Y, 130);
    EXPECT_EQ(wheel->SquarePoint.X, 208);
    EXPECT_EQ(wheel->SquarePoint.Y, 151);
    EXPECT_EQ(ColourNow(), 0xFF0000u);
    // The 73 is the width of the bars, as RgbTrackTest checks.
    EXPECT_EQ(wheel->Width(), 300 + 332 + 73);
    EXPECT_EQ(wheel->Height(), 300);
}

// An owner's colour is turned into marker positions, and the colour read back is the one those
// rounded positions give. So 0x0000FF comes back as 0x0001FF and 0x808080 as 0x818181. Grey, white
// and black have no hue, so they leave the ring marker at hue 0 (267,150).
TEST_F(ColorWheelTest, AColourComesBackAsTheColourOfTheRoundedMarkers) {
    const struct {
        u32 given, back;
        int ringX, ringY;
    } cases[] = {
        {0xFF0000, 0xFF0000, 267, 150}, {0xFFFFFF, 0xFFFFFF, 267, 150}, {0x000000, 0x000000, 267, 150},
        {0x0000FF, 0x0001FF, 90, 252},  {0xFFFF00, 0xFEFF00, 209, 47},  {0x808080, 0x818181, 267, 150},
        {0x00FF00, 0x00FF00, 91, 47},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.given);
        const BgrColor given = ColorFromValue(c.given);
        wheel->SetColorWheelPanelColor(given.Red, given.Green, given.Blue, true);
        EXPECT_EQ(ColourNow(), c.back);
        EXPECT_EQ(wheel->RingPoint.X, c.ringX);
        EXPECT_EQ(wheel->RingPoint.Y, c.ringY);
    }
    EXPECT_TRUE(changing.empty() && changed.empty()) << "the owner's colour is not reported back";
}

// Distances are measured from the centre (150,150). (253,150) is 103 away and hits, while
// (252,150) is 102 away and misses. (288,150) is 138 away and hits, while (289,150) is 139 away
// and misses. The same holds upwards and to the left; the centre itself is not in the ring.
TEST_F(ColorWheelTest, TheRingTakesPressesFrom102Point5To138Point5) {
    const struct {
        int x, y;
        bool hit;
    } cases[] = {
        {252, 150, false}, {253, 150, true}, {288, 150, true}, {289, 150, false},
        {150, 47, true},   {150, 12, true},  {150, 11, false}, {150, 150, false},
        {48, 150, false},  {47, 150, true},
    };
    for (const auto& c : cases) EXPECT_EQ(TColorWheelPanel::IsInRing(c.x, c.y), c.hit) << c.x << "," << c.y;
}

// The inside test excludes 94 and 208, while clamping keeps values within 94..208. So (-5,400)
// becomes (94,208) and (300,0) becomes (208,94).
TEST_F(ColorWheelTest, TheSquareExcludesItsBorderButClampsOntoIt) {
    const struct {
        int x, y;
        bool inside;
        int clampedX, clampedY;
    } cases[] = {
        {94, 150, false, 94, 150},  {95, 150, true, 95, 150},   {207, 207, true, 207, 207},
        {208, 150, false, 208, 150}, {150, 94, false, 150, 94}, {-5, 400, false, 94, 208},
        {300, 0, false, 208, 94},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(wheel->IsInSquare(c.x, c.y), c.inside);
        const TPoint p = wheel->ClampToSquare({c.x, c.y});
        EXPECT_EQ(p.X, c.clampedX);
        EXPECT_EQ(p.Y, c.clampedY);
    }
}

// The gradient is 114 by 114 pixels. Its bottom row is black, its top row is near white, and its
// right column turns to nearly full red halfway down.
TEST_F(ColorWheelTest, TheSquaresGradientForHueZeroAndTheSwatch) {
    // Columns 93 to 206, rows 207 (black) up to 94.
    const struct {
        int x, y;
        u32 argb;
    } cases[] = {
        {93, 207, 0xFF000000}, {206, 207, 0xFF000000}, {93, 94, 0xFFFCFCFC},
        {206, 94, 0xFFFEFAFA}, {206, 151, 0xFFF90101},
    };
    for (const auto& c : cases) EXPECT_EQ(Pixel(c.x, c.y), c.argb) << c.x << "," << c.y;
    EXPECT_NE(Pixel(92, 150), Pixel(93, 150)) << "the gradient begins at column 93";

    EXPECT_EQ(Pixel(54, 54), 0xFFFF0000u) << "the swatch shows the colour";
    wheel->SetColorWheelPanelColor(0, 0, 255, true);
    EXPECT_EQ(Pixel(54, 54), 0xFF0001FFu);
    // The bottom of the gradient stays black for the new hue, and the swatch shows the blue as
    // rounded in the round-trip test.
    EXPECT_EQ(Pixel(206, 207), 0xFF000000u);
}

// The theme file is decoded separately and compared with each image, first by size and then row by
// row.
TEST_F(ColorWheelTest, ItsImagesShowTheThemeFilesAsDecodedFromThem) {
    const struct {
        const Gdiplus::Image* image;
        const wchar_t* component;
        int index;
        const wchar_t* state;
    } cases[] = {
        {wheel->BackgroundImage.get(), L"MainPanel", 0, L"Normal"},
        {wheel->WheelImage.get(), L"ColorWheel", 0, L"Normal"},
        {wheel->RingMarkerImage.get(), L"ColorWheelPanel", 1, L"Selected"},
        {wheel->SquareMarkerImage.get(), L"ColorWheelPanel", 1, L"Normal"},
        {wheel->SwatchFrameImage.get(), L"ColorWheelPanel", 2, L"Normal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << DocumentText(c.component) << " " << c.index);
        const TUIItem* item = wheel->ThemeConf->GetItem(c.component, c.index);
        ASSERT_NE(item, nullptr);
        const Gdiplus::Image file(PathInFolder(wheel->ThemeConf->GetThemeFolder(), item->Files.at(c.state)).c_str());
        ASSERT_EQ(file.GetLastStatus(), Gdiplus::Ok);
        ASSERT_NE(c.image, nullptr);
        ASSERT_EQ(c.image->GetWidth(), file.GetWidth());
        ASSERT_EQ(c.image->GetHeight(), file.GetHeight());
        for (int y = 0; y < static_cast<int>(file.GetHeight()); ++y) {
            const u32* row = file.Pixels().Row(y);
            ASSERT_TRUE(std::equal(row, row + file.GetWidth(), c.image->Pixels().Row(y))) << "row " << y;
        }
    }
    // Sharing shows that the background's pixels are not duplicated from the theme.
    EXPECT_TRUE(wheel->BackgroundImage->Pixels().Shared()) << "the opaque background is the theme's, not a copy";
}

// The press alone reports nothing. Each of the two moves reports a changing colour, and only the
// release reports a changed one. Hue 180 with the square point kept gives cyan.
TEST_F(ColorWheelTest, ADragReportsEveryMoveAndTheReleaseOnce) {
    TForm& window = *form;
    Press(window, 267, 150);  // on the ring, at hue 0
    MoveTo(window, 150, 33);  // straight up: hue 90
    MoveTo(window, 33, 150);  // hue 180
    EXPECT_EQ(changing.size(), 2u);
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(wheel->Hue, 180.0f);
    EXPECT_EQ(changing.back(), 0x00FFFFu) << "the square point kept: saturation 1, lightness 0.5";
    Release(window, 33, 150);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0], changing.back());
    EXPECT_EQ(Bars(), changed[0]) << "the bars follow the release";
    EXPECT_FALSE(wheel->DraggingRing);
}

// (150,33) lies 117 above the centre, which is hue 90. A press without a move leaves the bars
// alone and reports only at the release.
TEST_F(ColorWheelTest, AClickOnTheRingChangesTheColourAndReportsOnlyTheRelease) {
    const u32 barsBefore = Bars();
    Press(*form, 150, 33);
    EXPECT_EQ(Bars(), barsBefore);
    Release(*form, 150, 33);
    EXPECT_TRUE(changing.empty());
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(wheel->Hue, 90.0f);
    EXPECT_EQ(changed[0], ColourNow());
}

TEST_F(ColorWheelTest, TheCentreKeepsTheHueAndTheSquarePinsToItsBorder) {
    Press(*form, 150, 33);
    // The centre lies outside the ring, so the move does not change the hue.
    MoveTo(*form, 150, 150);  // through the centre
    EXPECT_EQ(wheel->Hue, 90.0f);
    Release(*form, 150, 150);

    Press(*form, 150, 150);  // in the square
    EXPECT_TRUE(wheel->DraggingSquare);
    // (400,400) is clamped to (208,208), which gives black. (-30,-30) is clamped to (94,94), which
    // gives white.
    MoveTo(*form, 400, 400);  // right and down beyond it: saturation 1, lightness 0
    EXPECT_EQ(changing.back(), 0x000000u);
    MoveTo(*form, -30, -30);  // left and up: saturation 0, lightness 1
    EXPECT_EQ(changing.back(), 0xFFFFFFu);
    Release(*form, -30, -30);
    EXPECT_EQ(wheel->SquarePoint.X, -30) << "the point is kept as given, clamped where used";

    changed.clear();
    // (94,150) is on the border, outside IsInSquare, so no square drag begins.
    Press(*form, 94, 150);  // the square's border starts no drag
    EXPECT_FALSE(wheel->DraggingSquare);
    Release(*form, 94, 150);
}

// The bars show the channel the owner shows, so that moving one bar keeps
// the other two of that colour; their own report leaves them as they are.
TEST_F(ColorWheelTest, TheOwnersColourMovesTheBarsAndTheBarsKeepTheirOwn) {
    // Outside a drag, the owner's colour moves the bars exactly. During a drag they take the
    // colour rounded by the markers.
    wheel->SetColorWheelPanelColor(0x10, 0x20, 0x30, true);
    EXPECT_EQ(Bars(), 0x102030u);
    EXPECT_TRUE(changed.empty());
    Press(*form, 267, 150);
    wheel->SetColorWheelPanelColor(0, 0, 255, false);
    EXPECT_EQ(Bars(), 0x0001FFu) << "during a drag, the colour of the markers";
    Release(*form, 267, 150);

    wheel->SetColorWheelPanelColor(0x10, 0x20, 0x30, true);
    // The bars' report changes the wheel's colour to its rounded form, but leaves the bars' own
    // positions as they were.
    wheel->RgbBarsChanged(0x00FF8001);
    EXPECT_EQ(Bars(), 0x102030u) << "a report of the bars does not move them";
    EXPECT_NE(ColourNow(), 0x102030u);
}

// A bar released reaches the owner as a drag's end does: as changing and
// as changed, once, with the bars' colour.
TEST_F(ColorWheelTest, ABarReleasedIsAFinishedChange) {
    // Dragging red to the top sets it to 0xFF and keeps green and blue, which gives 0xFF2030.
    wheel->SetColorWheelPanelColor(0x10, 0x20, 0x30, true);
    TSmoothTrackBar* red = wheel->RgbTrackPanel->trackRed;
    const TPoint from = At(*red, red->Width() / 2, red->PixelOf(red->Position()));
    const TPoint to = At(*red, red->Width() / 2, 0);
    Press(*form, from.X, from.Y);
    MoveTo(*form, to.X, to.Y);
    EXPECT_TRUE(changing.empty() && changed.empty()) << "nothing while the bar moves";
    Release(*form, to.X, to.Y);
    EXPECT_EQ(changing, std::vector<u32>{0xFF2030});
    EXPECT_EQ(changed, std::vector<u32>{0xFF2030});
}

// A press beside the ring and the square (inside the ring, outside it, on
// the square's border) starts no drag: its release reports nothing, so the
// colour the bars gave is not replaced by the colour of the markers' pixels.
TEST_F(ColorWheelTest, AReleaseThatEndsNoDragReportsNothing) {
    // The bars' report passes straight to the owner, both as changing and as changed.
    wheel->RgbBarsChanged(0xFF94FF);
    ASSERT_EQ(changed, std::vector<u32>{0xFF94FF});
    ASSERT_NE(ColourNow(), 0xFF94FFu) << "the markers round it";
    // The three points are inside the ring but outside the square (90 from the centre), outside
    // the ring entirely, and on the square's border.
    for (const TPoint beside : {TPoint{150, 60}, TPoint{5, 5}, TPoint{94, 150}}) {
        SCOPED_TRACE(testing::Message() << beside.X << "," << beside.Y);
        Click(*form, beside.X, beside.Y);
        EXPECT_EQ(changed, std::vector<u32>{0xFF94FF});
        EXPECT_EQ(changing, std::vector<u32>{0xFF94FF});
    }
}

// Disabling the wheel disables its bars too.
TEST_F(ColorWheelTest, DisabledItIgnoresTheMouseAndShowsItsDisabledPicture) {
    wheel->SetEnabled(false);
    EXPECT_FALSE(wheel->RgbTrackPanel->trackRed->Enabled());
    const u32 before = ColourNow();
    Click(*form, 150, 33);
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(ColourNow(), before);
    EXPECT_NE(Pixel(206, 151), 0xFFF90101u) << "no gradient on the disabled picture";

    // The owner's colour is kept for the next enabling paint.
    wheel->SetColorWheelPanelColor(0, 255, 0, true);
    wheel->SetEnabled(true);
    EXPECT_EQ(ColourNow(), 0x00FF00u);

    // SetWheelEnabled disables the wheel alone.
    wheel->SetWheelEnabled(false, true);
    EXPECT_TRUE(wheel->RgbTrackPanel->trackRed->Enabled()) << "the bars stay usable";
    Click(*form, 150, 33);
    EXPECT_TRUE(changed.empty());
}

// ---- the RGB bars ----

class RgbTrackTest : public LightingPanelTest {
protected:
    // The bars are placed at (10,10), so positions are taken through At relative to each bar.
    void SetUp() override {
        LightingPanelTest::SetUp();
        MakeLightingBoard();
        bars = Place<TRgbTrackPanel>(10, 10);
        bars->OnColorChanged = [this](u32 c) { reports.push_back(c & 0xFFFFFF); };
    }
    // Drags a bar's thumb from its position to the bar's top.
    void DragToTop(TSmoothTrackBar* bar, TMouseButton button = mbLeft) {
        // The drag goes from the thumb's current pixel to the bar's top, which is the position
        // 0xFF, as 0x10FF30 below shows.
        const TPoint from = At(*bar, bar->Width() / 2, bar->PixelOf(bar->Position()));
        const TPoint to = At(*bar, bar->Width() / 2, 0);
        Press(*form, from.X, from.Y, button);
        MoveTo(*form, to.X, to.Y);
        Release(*form, to.X, to.Y, button);
    }

    TRgbTrackPanel* bars = nullptr;
    std::vector<u32> reports;
};

// Setting the colour reports nothing. Only a released drag reports, and it gives all three bars:
// green at 0xFF with red and blue kept.
TEST_F(RgbTrackTest, AReleaseAfterAChangeReportsAllThreeOnce) {
    EXPECT_EQ(bars->Width(), 73);
    EXPECT_EQ(bars->Height(), 285);
    bars->SetRgbPanelColor(0xFF102030);  // the top byte means nothing
    EXPECT_EQ(bars->trackRed->Position(), 0x10);
    EXPECT_EQ(bars->trackGreen->Position(), 0x20);
    EXPECT_EQ(bars->trackBlue->Position(), 0x30);
    EXPECT_TRUE(reports.empty());

    DragToTop(bars->trackGreen);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], 0x10FF30u);

    // A release with nothing changed since reports nothing.
    const TPoint p = At(*bars->trackBlue, 11, bars->trackBlue->PixelOf(0x30));
    Press(*form, p.X, p.Y);
    Release(*form, p.X, p.Y);
    EXPECT_EQ(reports.size(), 1u);
}

// The right-button drag reports nothing and leaves the red bar at 0, since the report that follows
// is 0x000000. Changed stays set, so the next left release reports even though it moved nothing.
TEST_F(RgbTrackTest, OnlyTheLeftButtonReports) {
    bars->SetRgbPanelColor(0);
    DragToTop(bars->trackRed, mbRight);
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(bars->Changed) << "kept for the next left release";
    const TPoint p = At(*bars->trackBlue, 11, bars->trackBlue->PixelOf(0));
    Press(*form, p.X, p.Y);
    Release(*form, p.X, p.Y);
    ASSERT_EQ(reports.size(), 1u) << "a release after a colour set by the wheel reports the bars";
    EXPECT_EQ(reports[0], 0x000000u);
}

}  // namespace
