// The GDI+ stand-in: the session, decoding, drawing 1:1 with the identity
// matrix, one-pixel fills and the off-screen picture copied to a window.
#include <gtest/gtest.h>

#include "ui/Gdiplus.h"
#include "ui/Graphics.h"
#include "ui/Image.h"
#include "ui/Stream.h"
#include "ui/testing/UiTesting.h"

namespace {

using namespace Gdiplus;
using namespace ui::testing;

// Each test runs inside its own startup and shutdown pair, keeping the token for the destructor,
// alongside an offscreen session.
class GdiplusTest : public ::testing::Test {
protected:
    GdiplusTest() {
        GdiplusStartupInput input;
        EXPECT_EQ(GdiplusStartup(&token, &input, nullptr), Ok);
    }
    ~GdiplusTest() override { GdiplusShutdown(token); }

    // Builds a w by h PNG filled with one ARGB value and returns it encoded in a memory stream,
    // ready for Image to decode.
    static TMemoryStream PngStream(int w, int h, u32 argb) {
        TPngImage png;
        png.Pixels() = TPixmap(w, h);
        png.Pixels().Fill(argb);
        TMemoryStream stream;
        png.SaveToStream(stream);
        return stream;
    }

    ULONG_PTR token = 0;
    OffscreenSession session;
};

// After shutdown, called twice and leaving zero running sessions, an Image, a Bitmap and a
// Graphics all report GdiplusNotInitialized. The session started at the end gives the fixture's
// destructor one to shut down.
TEST_F(GdiplusTest, NothingIsMadeOutsideASession) {
    GdiplusShutdown(token);
    GdiplusShutdown(token);  // twice is harmless
    EXPECT_EQ(RunningSessions(), 0);
    TMemoryStream stream = PngStream(2, 2, 0xFFFFFFFF);
    Image image(&stream);
    EXPECT_EQ(image.GetLastStatus(), GdiplusNotInitialized);
    Bitmap bitmap(4, 4);
    EXPECT_EQ(bitmap.GetLastStatus(), GdiplusNotInitialized);
    Graphics g(&bitmap);
    EXPECT_EQ(g.GetLastStatus(), GdiplusNotInitialized);
    GdiplusStartupInput input;
    ASSERT_EQ(GdiplusStartup(&token, &input, nullptr), Ok);
    EXPECT_EQ(RunningSessions(), 1);
}

// Half-transparent red drawn 1:1 with the identity matrix onto opaque black blends to red near 128
// (about 255 × 0x80 / 255), with alpha staying 255. Only the 2 by 2 target at 1,1 changes; pixels
// 0,0 and 3,3 stay opaque black.
TEST_F(GdiplusTest, ImagesDrawBlendedAtWholePixels) {
    TMemoryStream stream = PngStream(2, 2, 0x80FF0000);  // half red
    Image half(&stream);
    ASSERT_EQ(half.GetLastStatus(), Ok);
    EXPECT_EQ(half.GetWidth(), 2u);
    Bitmap target(4, 4, PixelFormat32bppRGB);  // starts opaque black
    Graphics g(&target);
    ImageAttributes attributes;
    ColorMatrix identity = IdentityColorMatrix();
    ASSERT_EQ(attributes.SetColorMatrix(&identity), Ok);
    ASSERT_EQ(g.DrawImage(&half, Rect{1, 1, 2, 2}, 0, 0, 2, 2, UnitPixel, &attributes), Ok);
    Color c;
    target.GetPixel(0, 0, &c);
    EXPECT_EQ(c.GetValue(), 0xFF000000u);
    target.GetPixel(2, 2, &c);
    EXPECT_EQ(c.GetA(), 0xFF);
    EXPECT_NEAR(c.GetR(), 128, 1);
    EXPECT_EQ(c.GetG(), 0);
    target.GetPixel(3, 3, &c);
    EXPECT_EQ(c.GetValue(), 0xFF000000u);

    // Halving alpha through the matrix and stretching 2 by 2 onto 4 by 4 are both refused with
    // NotImplemented. Drawing an image whose load failed returns Ok and changes nothing.
    ColorMatrix dim = identity;
    dim.m[3][3] = 0.5f;
    ImageAttributes dimmed;
    dimmed.SetColorMatrix(&dim);
    EXPECT_EQ(g.DrawImage(&half, Rect{0, 0, 2, 2}, 0, 0, 2, 2, UnitPixel, &dimmed), NotImplemented);
    EXPECT_EQ(g.DrawImage(&half, Rect{0, 0, 4, 4}, 0, 0, 2, 2, UnitPixel, nullptr), NotImplemented);
    Image missing(L"/nonexistent/picture.png");
    EXPECT_EQ(missing.GetLastStatus(), FileNotFound);
    EXPECT_EQ(g.DrawImage(&missing, 0, 0), Ok) << "a picture that failed draws nothing";
}

// A bitmap made without a pixel format starts with every pixel 0. An opaque fill is written
// exactly, so 255,10,20,30 becomes 0xFF0A141E, and a fill with alpha 0 leaves its pixel at 0.
TEST_F(GdiplusTest, OnePixelFills) {
    Bitmap target(3, 1);
    Graphics g(&target);
    SolidBrush opaque(Color(255, 10, 20, 30));
    SolidBrush clear(Color(0, 255, 255, 255));
    ASSERT_EQ(g.FillRectangle(&opaque, 1, 0, 1, 1), Ok);
    ASSERT_EQ(g.FillRectangle(&clear, 2, 0, 1, 1), Ok);
    Color c;
    target.GetPixel(0, 0, &c);
    EXPECT_EQ(c.GetValue(), 0u);
    target.GetPixel(1, 0, &c);
    EXPECT_EQ(c.GetValue(), 0xFF0A141Eu);
    target.GetPixel(2, 0, &c);
    EXPECT_EQ(c.GetValue(), 0u);
}

// The window canvas is clipped to the panel at 5,5, 10 pixels square. Copying the 12 by 12 picture
// at -1,-1 puts its green square at 1..10 onto form pixels 5 to 14, leaving 4,4 and 15,15 white.
// After Invalidate, the next repaint paints the form colour back over it.
TEST_F(GdiplusTest, AnOffScreenPictureCopiedToTheWindowStaysUntilTheNextRepaint) {
    auto* form = new TForm(nullptr);
    form->SetBounds(0, 0, 20, 20);
    form->SetColor(clWhite);
    auto* panel = new TFrame(form);
    panel->SetParent(form);
    panel->SetBounds(5, 5, 10, 10);
    form->Show();
    {
        Bitmap off(12, 12, PixelFormat32bppRGB);
        Graphics g(&off);
        SolidBrush green(Color(0, 255, 0));
        g.FillRectangle(&green, 1, 1, 10, 10);
        std::unique_ptr<TCanvas> window = panel->GetWindowCanvas();
        ASSERT_NE(window, nullptr);
        window->CopyPixels(-1, -1, off.Pixels());
    }
    TNullWindow& host = HostOf(*form);
    EXPECT_EQ(host.Frame().Pixel(5, 5), 0xFF00FF00u);
    EXPECT_EQ(host.Frame().Pixel(14, 14), 0xFF00FF00u);
    EXPECT_EQ(host.Frame().Pixel(15, 15), 0xFFFFFFFFu) << "cut to the panel";
    EXPECT_EQ(host.Frame().Pixel(4, 4), 0xFFFFFFFFu);
    form->Invalidate();
    Application->ProcessMessages();
    EXPECT_EQ(host.Frame().Pixel(5, 5), 0xFFFFFFFFu);
    delete form;
}

// Graphics made on a TBitmap's canvas write into the bitmap's own pixels. The 2 by 2 blue fill
// covers 1,1 but not 2,2, which stays 0.
TEST_F(GdiplusTest, GraphicsOnABitmapCanvasFillTheBitmap) {
    TBitmap bitmap(4, 4);
    {
        Graphics g(bitmap.Canvas());
        ASSERT_EQ(g.GetLastStatus(), Ok);
        SolidBrush blue(Color(0, 0, 255));
        g.FillRectangle(&blue, 0, 0, 2, 2);
    }
    EXPECT_EQ(bitmap.Pixels().Pixel(1, 1), 0xFF0000FFu);
    EXPECT_EQ(bitmap.Pixels().Pixel(2, 2), 0u);
}

}  // namespace
