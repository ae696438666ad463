// What a form shows: pictures blended over what lies below, children cut
// to their parents, z-order, and the see-through key colour.
#include <gtest/gtest.h>

#include "ui/Image.h"
#include "ui/Panel.h"
#include "ui/testing/UiTesting.h"

namespace {

using ui::testing::HostOf;
using ui::testing::PixelAt;

constexpr TColor Key = 0xCFD6D8;         // red D8, green D6, blue CF
// TColor keeps red in its low byte, while the ARGB pixel keeps it at bits 16..23 with an opaque
// alpha, so the byte order is reversed.
constexpr u32 KeyArgb = 0xFFD8D6CF;

// Each test gets a white 40x30 form. Controls added through the helpers are owned by the form and
// deleted with it.
class CompositionTest : public ::testing::Test {
protected:
    CompositionTest() {
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 40, 30);
        form->SetColor(clWhite);
    }
    ~CompositionTest() override { delete form; }

    TImage* AddImage(TWinControl* parent, int left, int top, const TPixmap& pixels) {
        auto* image = new TImage(form);
        image->SetParent(parent);
        TBitmap bitmap;
        bitmap.Pixels() = pixels;
        // With AutoSize on, the image takes the size of the pixmap it is given.
        image->SetAutoSize(true);
        image->Picture()->SetGraphic(&bitmap);
        image->SetLeft(left);
        image->SetTop(top);
        return image;
    }
    // A plain panel without a bevel; with a colour it fills itself.
    TPanel* AddPanel(TWinControl* parent, int left, int top, int size, bool ownColour = false, TColor colour = 0) {
        auto* panel = new TPanel(form);
        panel->SetParent(parent);
        panel->SetBevelOuter(bvNone);
        panel->SetBounds(left, top, size, size);
        if (ownColour) {
            // Turning ParentBackground off makes the panel fill with its own colour instead of
            // showing its parent's background.
            panel->SetParentBackground(false);
            panel->SetColor(colour);
        }
        return panel;
    }
    static TPixmap Solid(int w, int h, u32 argb) {
        TPixmap p(w, h);
        p.Fill(argb);
        return p;
    }

    ui::testing::OffscreenSession session;
    TForm* form;
};

TEST_F(CompositionTest, PicturesBlendTheirTransparencyOverTheForm) {
    TPixmap strip(4, 1);
    strip.SetPixel(0, 0, 0xFFFF0000);
    strip.SetPixel(1, 0, 0x80FF0000);
    strip.SetPixel(2, 0, 0x00FF0000);
    strip.SetPixel(3, 0, 0x400000FF);
    AddImage(form, 2, 3, strip);
    EXPECT_EQ(PixelAt(*form, 2, 3), 0xFFFF0000u);
    // Half red over white keeps red at 0xFF, while green and blue fall to about 255 * (1 -
    // 128/255), which is 127.
    u32 half = PixelAt(*form, 3, 3);  // 50 % red over white
    EXPECT_EQ(half >> 16 & 0xFF, 0xFFu);
    EXPECT_NEAR(int(half >> 8 & 0xFF), 127, 1);
    EXPECT_NEAR(int(half & 0xFF), 127, 1);
    EXPECT_EQ(PixelAt(*form, 4, 3), 0xFFFFFFFFu);
    u32 quarter = PixelAt(*form, 5, 3);  // 25 % blue over white
    // Quarter blue (alpha 0x40) over white leaves red and green at 255 * (1 - 64/255), which is
    // 191.
    EXPECT_NEAR(int(quarter >> 16 & 0xFF), 191, 1);
    EXPECT_EQ(quarter & 0xFF, 0xFFu);
    // x = 6 is past the 4-pixel strip, which covers x = 2 to 5.
    EXPECT_EQ(PixelAt(*form, 6, 3), 0xFFFFFFFFu);
}

TEST_F(CompositionTest, ChildrenAreCutToTheirParents) {
    TPanel* panel = AddPanel(form, 10, 10, 10);
    // The picture starts at form (15, 15), but the 10-pixel panel at (10, 10) ends before x and y
    // = 20.
    AddImage(panel, 5, 5, Solid(20, 20, 0xFF00FF00));
    AddImage(form, 35, 25, Solid(20, 20, 0xFF0000FF));  // runs off the form
    EXPECT_EQ(PixelAt(*form, 15, 15), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(*form, 19, 19), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(*form, 20, 20), 0xFFFFFFFFu) << "the picture ends at the panel's edge";
    // The blue picture starts at (35, 25), so only its corner up to (39, 29) falls inside the
    // form.
    EXPECT_EQ(PixelAt(*form, 39, 29), 0xFF0000FFu);
}

TEST_F(CompositionTest, LaterControlsLieAboveUnlessSentBack) {
    TImage* red = AddImage(form, 0, 0, Solid(10, 10, 0xFFFF0000));
    TImage* blue = AddImage(form, 5, 0, Solid(10, 10, 0xFF0000FF));
    // x = 7 lies under both pictures (red covers 0..9, blue 5..14), and blue, added later, is on
    // top.
    EXPECT_EQ(PixelAt(*form, 7, 5), 0xFF0000FFu);
    blue->SendToBack();
    EXPECT_EQ(PixelAt(*form, 7, 5), 0xFFFF0000u);
    blue->BringToFront();
    EXPECT_EQ(PixelAt(*form, 7, 5), 0xFF0000FFu);
    red->SetVisible(false);
    // x = 2 is covered only by red, so hiding red shows the white form.
    EXPECT_EQ(PixelAt(*form, 2, 5), 0xFFFFFFFFu);

    // Pictures and labels lie below frames and panels of the same parent.
    AddPanel(form, 20, 0, 10, true, clLime);
    AddImage(form, 20, 0, Solid(10, 10, 0xFFFF0000));
    // The picture is added after the panel yet still lies below it, so the panel's lime shows.
    EXPECT_EQ(PixelAt(*form, 25, 5), 0xFF00FF00u);
}

TEST_F(CompositionTest, AFrameAtANegativeLeftShowsNothing) {
    auto* frame = new TFrame(form);
    frame->SetParent(form);
    frame->SetBounds(0, 0, 40, 30);
    AddImage(frame, 0, 0, Solid(40, 30, 0xFF102030));
    EXPECT_EQ(PixelAt(*form, 39, 29), 0xFF102030u);
    frame->SetLeft(-frame->Width());
    // At left = -40 the 40-wide frame lies wholly off the form.
    for (int x : {0, 20, 39}) EXPECT_EQ(PixelAt(*form, x, 15), 0xFFFFFFFFu) << x;
    frame->SetLeft(-30);
    // At left = -30 the frame covers form x = -30 to 9, so x = 9 shows it and x = 10 does not.
    EXPECT_EQ(PixelAt(*form, 9, 15), 0xFF102030u);
    EXPECT_EQ(PixelAt(*form, 10, 15), 0xFFFFFFFFu);
}

TEST_F(CompositionTest, OwnBackgroundsAndParentColours) {
    TPanel* outer = AddPanel(form, 0, 0, 20, true, clNavy);
    auto* inner = new TFrame(form);
    inner->SetParent(outer);
    inner->SetBounds(5, 5, 5, 5);
    // clNavy becomes ARGB 0xFF000080 once its bytes are reversed.
    EXPECT_EQ(PixelAt(*form, 6, 6), 0xFF000080u) << "a frame showing its parent's background";
    inner->SetParentBackground(false);
    inner->SetColor(clYellow);
    EXPECT_EQ(PixelAt(*form, 6, 6), 0xFFFFFF00u);
    inner->SetParentColor(true);
    EXPECT_EQ(PixelAt(*form, 6, 6), 0xFF000080u);
}

TEST_F(CompositionTest, KeyColouredPixelsAreSeeThroughOnlyWhileTheKeyIsOn) {
    form->SetColor(Key);
    TPixmap picture = Solid(10, 10, 0xFF204060);
    picture.SetPixel(3, 3, KeyArgb);     // exactly the key: see-through
    // Half black over the key gives a colour other than the key, so the pixel stays solid.
    picture.SetPixel(5, 5, 0x80000000);  // blended with the key: solid
    AddImage(form, 10, 10, picture);
    // The form has to be shown before it has a host window for HostOf to return.
    form->Show();
    TNullWindow& host = HostOf(*form);
    EXPECT_FALSE(host.Shaped());
    EXPECT_FALSE(host.SeeThrough(0, 0));

    form->SetTransparentColorValue(Key);
    form->SetTransparentColor(true);
    // The shape is checked only after the loop has run.
    Application->ProcessMessages();
    ASSERT_TRUE(host.Shaped());
    EXPECT_TRUE(host.SeeThrough(0, 0));
    EXPECT_TRUE(host.SeeThrough(39, 29));
    // (10, 10) is a plain picture pixel, (13, 13) is the key pixel at (3, 3), and (15, 15) is the
    // blended pixel at (5, 5).
    EXPECT_FALSE(host.SeeThrough(10, 10));
    EXPECT_TRUE(host.SeeThrough(13, 13));
    EXPECT_FALSE(host.SeeThrough(15, 15));
    // Pixel by pixel, a point is see-through exactly when the composed frame shows the key colour
    // there.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(host.SeeThrough(x, y), host.Frame().Pixel(x, y) == KeyArgb) << x << "," << y;
}

}  // namespace
