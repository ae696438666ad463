// Pictures of the class library: loading by content, copies on
// assignment (shared until written), bitmap canvases, memory streams.
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "os/Files.h"
#include "os/Utf8.h"
#include "os/testing/ScopedSysroot.h"
#include "ui/Codecs.h"
#include "ui/Graphics.h"
#include "ui/Stream.h"

namespace {

// Tests pictures and pixel buffers: TPicture picks the decoder by a file's contents, assignment
// copies pixels, and TPixmap copies share storage until one is written through any of four routes.
// Further tests cover borrowed pixels, bitmap canvases, transparent drawing and TMemoryStream. The
// fixture writes files into a private temporary folder: Write stores raw bytes, WritePng encodes a
// pixmap first, and Solid makes a one-colour pixmap.
class PictureTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::vector<u8>& bytes) {
        std::string path = dir.Path() + "/" + name;
        os::WriteWholeFile(path, bytes.data(), bytes.size());
        return path;
    }
    std::string WritePng(const std::string& name, const TPixmap& p) {
        std::vector<u8> png;
        EncodePng(p, png);
        return Write(name, png);
    }
    static TPixmap Solid(int w, int h, u32 argb) {
        TPixmap p(w, h);
        p.Fill(argb);
        return p;
    }
    os::testing::ScopedSysroot dir;  // a private temporary folder
};

TEST_F(PictureTest, LoadChoosesTheKindByContentAndFailsCleanly) {
    std::string png = WritePng("picture.jpg", Solid(3, 2, 0xFF112233));  // a PNG whatever its name says
    // Two bytes of text behind a .png name, which no decoder accepts.
    std::string text = Write("notes.png", {'h', 'i'});
    TPicture picture;
    picture.LoadFromFile(os::WideFromUtf8(png));
    ASSERT_NE(dynamic_cast<TPngImage*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Width(), 3);

    // A missing file and an undecodable one fail with different exceptions, and neither clears the
    // picture loaded above.
    EXPECT_THROW(picture.LoadFromFile(os::WideFromUtf8(dir.Path() + "/missing.png")), EFOpenError);
    EXPECT_THROW(picture.LoadFromFile(os::WideFromUtf8(text)), EInvalidGraphic);
    EXPECT_EQ(picture.Width(), 3) << "a failed load keeps the picture";

    TPngImage wrongKind;
    EXPECT_THROW(wrongKind.LoadFromFile(os::WideFromUtf8(text)), EInvalidGraphic);
    // A failed load on an image of one fixed kind leaves it empty.
    EXPECT_TRUE(wrongKind.Empty());
}

TEST_F(PictureTest, AssignmentCopiesThePixels) {
    TPicture a, b;
    TBitmap bitmap(2, 2);
    bitmap.Pixels().Fill(0xFF0000FF);
    // The picture keeps its own pixels: later writes to the bitmap do not reach it.
    a.SetGraphic(&bitmap);
    b.Assign(&a);
    // Writing a's pixels after the Assign checks that b does not share them.
    a.Graphic()->Pixels().SetPixel(0, 0, 0xFFFF0000);
    bitmap.Pixels().SetPixel(1, 1, 0xFFFF0000);
    EXPECT_EQ(b.Graphic()->Pixels().Pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(a.Graphic()->Pixels().Pixel(1, 1), 0xFF0000FFu);
    int changes = 0;
    b.OnChange = [&] { ++changes; };
    // Assigning null empties b and fires OnChange exactly once.
    b.Assign(nullptr);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(changes, 1);
}

TEST_F(PictureTest, CopiesSharePixelsUntilEitherIsWritten) {
    const struct {
        const char* what;
        std::function<void(TPixmap&)> write;
    } writes[] = {
        {"SetPixel", [](TPixmap& p) { p.SetPixel(0, 0, 0xFFFF0000); }},
        {"Fill", [](TPixmap& p) { p.Fill(0xFFFF0000); }},
        {"Row",
         [](TPixmap& p) {
             // A raw row write followed by MarkDirty; the pair must leave the copy unshared.
             p.Row(0)[0] = 0xFFFF0000;
             p.MarkDirty();
         }},
        {"DrawingSurface",
         [](TPixmap& p) {
             // Paints the whole surface opaque red through cairo, read back as 0xFFFF0000.
             cairo_t* cr = cairo_create(p.DrawingSurface());
             cairo_set_source_rgb(cr, 1, 0, 0);
             cairo_paint(cr);
             cairo_destroy(cr);
         }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.what);
        TPixmap original = Solid(2, 2, 0xFF0000FF);
        TPixmap copy = original;
        // A plain copy shares storage until one side writes.
        EXPECT_TRUE(copy.Shared());
        w.write(copy);
        EXPECT_FALSE(copy.Shared());
        EXPECT_EQ(copy.Pixel(0, 0), 0xFFFF0000u);
        EXPECT_EQ(original.Pixel(0, 0), 0xFF0000FFu);

        // The same must hold the other way: writing the original leaves a copy taken from it
        // unchanged.
        TPixmap kept = original;
        w.write(original);
        EXPECT_EQ(original.Pixel(0, 0), 0xFFFF0000u);
        EXPECT_EQ(kept.Pixel(0, 0), 0xFF0000FFu);
    }
}

TEST_F(PictureTest, ACanvasKeptAcrossACopyDrawsOnItsOwnPixelsOnly) {
    TBitmap bitmap(2, 2);
    // Taken before the picture copies the bitmap, the canvas stays bound to the bitmap.
    TCanvas* canvas = bitmap.Canvas();
    canvas->BrushColor = clBlue;
    canvas->FillRect({0, 0, 2, 2});
    TPicture shown;
    shown.SetGraphic(&bitmap);
    canvas->BrushColor = clRed;
    canvas->FillRect({0, 0, 1, 1});
    // The red square reaches the bitmap but not the picture's copy, which stays blue.
    EXPECT_EQ(bitmap.Pixels().Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(shown.Graphic()->Pixels().Pixel(0, 0), 0xFF0000FFu);
}

TEST_F(PictureTest, BorrowedPixelsAreReadAndKeptAliveButNeverWritten) {
    auto owner = std::make_shared<std::vector<u32>>(4, 0xFF102030u);
    const std::weak_ptr<std::vector<u32>> watch = owner;
    // Borrowing holds owner as the keeper and reads through the given pointer; it counts as
    // shared, so a write goes to private pixels.
    TPixmap shown = TPixmap::Borrowing(owner, owner->data(), 2, 2);
    ASSERT_FALSE(shown.Empty());
    EXPECT_TRUE(shown.Shared());
    EXPECT_EQ(shown.Pixel(1, 1), 0xFF102030u);

    TPixmap changed = shown;
    // Writing a copy leaves both the borrowed vector and the pixmap it came from unchanged.
    changed.SetPixel(0, 0, 0xFFFFFFFF);
    EXPECT_EQ((*owner)[0], 0xFF102030u);
    EXPECT_EQ(shown.Pixel(0, 0), 0xFF102030u);

    // Dropping the test's reference leaves the pixmaps as the vector's only keepers.
    owner.reset();
    EXPECT_FALSE(watch.expired()) << "the pixmap keeps the pixels it shows";
    EXPECT_EQ(shown.Pixel(1, 0), 0xFF102030u);
    // Reassigning shown releases the vector, and changed no longer holds it because its write gave
    // it pixels of its own.
    shown = TPixmap();
    EXPECT_TRUE(watch.expired());

    // Null pixels, or a width of 0, give an empty pixmap.
    EXPECT_TRUE(TPixmap::Borrowing(nullptr, nullptr, 2, 2).Empty());
    auto none = std::make_shared<std::vector<u32>>(1);
    EXPECT_TRUE(TPixmap::Borrowing(none, none->data(), 0, 1).Empty());
}

TEST_F(PictureTest, BitmapCanvasDrawsOnItsPixelsAcrossResizes) {
    TBitmap bitmap(4, 4);
    TCanvas* canvas = bitmap.Canvas();
    canvas->BrushColor = clRed;
    canvas->FillRect({1, 1, 3, 3});
    // FillRect covers the half-open range 1..2 on each axis, so (0, 0) keeps the new bitmap's zero
    // pixel.
    EXPECT_EQ(bitmap.Pixels().Pixel(0, 0), 0u);
    EXPECT_EQ(bitmap.Pixels().Pixel(2, 2), 0xFFFF0000u);

    // The canvas obtained before the resize keeps drawing on the new pixels.
    bitmap.SetSize(8, 2);
    EXPECT_EQ(bitmap.Pixels().Pixel(2, 1), 0u) << "a new size starts transparent";
    canvas->BrushColor = clLime;
    canvas->FillRect({6, 0, 8, 2});
    EXPECT_EQ(bitmap.Pixels().Pixel(7, 1), 0xFF00FF00u);

    TPixmap block = Solid(2, 1, 0x80FFFFFF);
    // Half-alpha white replaces the target pixel outright.
    canvas->CopyPixels(0, 0, block);
    EXPECT_EQ(bitmap.Pixels().Pixel(0, 0), 0x80FFFFFFu) << "a block copy replaces, it does not blend";
}

TEST_F(PictureTest, TransparentBitmapLeavesItsBottomLeftColourOut) {
    TBitmap bitmap(2, 2);
    bitmap.Pixels().Fill(0xFF00FF00);
    bitmap.Pixels().SetPixel(1, 0, 0xFFFF0000);
    // The bottom-left pixel, (0, 1), is green here, so every green pixel is left out when the
    // bitmap is drawn.
    bitmap.Transparent = true;
    TBitmap target(2, 2);
    target.Pixels().Fill(0xFF0000FF);
    target.Canvas()->Draw(0, 0, &bitmap);
    // The green pixel at (0, 0) is left out, so the target's blue shows; the red one is drawn.
    EXPECT_EQ(target.Pixels().Pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(target.Pixels().Pixel(1, 0), 0xFFFF0000u);
}

TEST_F(PictureTest, StreamsCarryPicturesAndBytes) {
    TPngImage png;
    png.Pixels() = Solid(5, 3, 0xFF445566);
    TMemoryStream stream;
    // Four bytes ahead of the PNG make the load below start mid-stream, at position 4.
    stream.Write("head", 4);
    png.SaveToStream(stream);
    stream.SetPosition(4);
    TPngImage back;
    back.LoadFromStream(stream);
    EXPECT_EQ(back.Width(), 5);
    EXPECT_EQ(back.Pixels().Pixel(4, 2), 0xFF445566u);
    // Loading reads exactly the PNG's bytes, ending at the stream's end.
    EXPECT_EQ(stream.Position(), stream.Size());

    char buffer[8] = {};
    stream.SetPosition(stream.Size() - 2);
    // Only 2 bytes remain, so a read of 8 returns 2.
    EXPECT_EQ(stream.Read(buffer, sizeof buffer), 2u);
    // Moving 2 past the end and writing 1 byte grows the stream by 3; index Size() - 2 is the
    // second gap byte.
    stream.SetPosition(stream.Size() + 2);
    stream.Write("x", 1);
    EXPECT_EQ(stream.Bytes()[stream.Size() - 2], 0) << "a gap before a write is zero";

    std::wstring path = os::WideFromUtf8(dir.Path() + "/stream.bin");
    stream.SaveToFile(path);
    TMemoryStream loaded;
    loaded.LoadFromFile(path);
    EXPECT_EQ(loaded.Bytes(), stream.Bytes());
    // A loaded stream starts at position 0.
    EXPECT_EQ(loaded.Position(), 0u);
    EXPECT_THROW(loaded.LoadFromFile(path + L".missing"), EFOpenError);
    TJPEGImage jpeg;
    // An empty TJPEGImage refuses to be saved.
    EXPECT_THROW(jpeg.SaveToStream(stream), EInvalidOperation);
}

}  // namespace
