/*
 * Tests for TArgbPicture, which decodes PNG or JPEG bytes, told apart by content, into 32-bit ARGB
 * pixels. The straight pixels are read through Pixel, and a premultiplied copy is kept for
 * drawing. A successful load puts the pixels in a new buffer, and a failed one leaves the picture
 * empty with zero size. Files are read only when they are regular files, and pictures larger than
 * kMaxSide are refused.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "lighting/Picture.h"
#include "lighting/tests/LightingFixture.h"
#include "os/testing/ScopedSysroot.h"

using namespace lightingtest;

TEST(PictureTest, DecodesPngWithAlphaAndJpegByContent) {
    TArgbPicture picture;
    const std::vector<u8> png = EncodePng(3, 2, 0x80FF2010);
    ASSERT_TRUE(picture.LoadFromMemory(png.data(), png.size()));
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_EQ(picture.Height(), 2);
    EXPECT_EQ(picture.Pixel(2, 1), 0x80FF2010u);  // straight alpha, not premultiplied
    EXPECT_EQ(picture.Pixel(3, 0), 0u);           // outside
    EXPECT_EQ(picture.Pixel(0, -1), 0u);
    // Index 5 is the last pixel of the 3 by 2 picture, since row 1 times width 3 plus column 2
    // gives 5. With alpha 0x80, each channel is scaled by 128/255, so 0xFF, 0x20 and 0x10 become
    // 0x80, 0x10 and 0x08.
    EXPECT_EQ(picture.PremultipliedData()[5], 0x80801008u) << "kept premultiplied, as the window draws it";
    // Taken before the JPEG load, to show that the old buffer outlives that load unchanged.
    const auto shared = picture.SharedPremultipliedData();

    const std::vector<u8> jpeg = EncodeJpeg(16, 8, 0x2060C0);
    ASSERT_TRUE(picture.LoadFromMemory(jpeg.data(), jpeg.size()));
    EXPECT_EQ(picture.Width(), 16);
    EXPECT_EQ(picture.Height(), 8);
    const u32 p = picture.Pixel(5, 5);
    EXPECT_EQ(p >> 24, 0xFFu);  // opaque
    EXPECT_EQ(shared->size(), 6u) << "a load replaces the pixels, it does not change them";
    EXPECT_EQ((*shared)[5], 0x80801008u);
    // JPEG is lossy, so each channel may drift by up to 3.
    EXPECT_NEAR(int((p >> 16) & 0xFF), 0x20, 3);
    EXPECT_NEAR(int((p >> 8) & 0xFF), 0x60, 3);
    EXPECT_NEAR(int(p & 0xFF), 0xC0, 3);
}

TEST(PictureTest, UndecodableBytesLeaveThePictureEmpty) {
    const std::vector<u8> png = EncodePng(4, 4, 0xFF00FF00);
    const std::vector<u8> jpeg = EncodeJpeg(8, 8, 0x00FF00);
    const struct {
        const char* what;
        std::vector<u8> bytes;
    } cases[] = {
        {"nothing", {}},
        {"text", {'<', 'x', 'm', 'l', '>'}},
        {"PNG signature only", std::vector<u8>(png.begin(), png.begin() + 8)},
        {"PNG cut in its data", std::vector<u8>(png.begin(), png.end() - 20)},
        {"JPEG start marker only", {0xFF, 0xD8, 0xFF}},
        {"JPEG cut in its header", std::vector<u8>(jpeg.begin(), jpeg.begin() + 40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TArgbPicture picture;
        // A valid picture is loaded first, so the failing load must also clear it.
        ASSERT_TRUE(picture.LoadFromMemory(png.data(), png.size()));
        EXPECT_FALSE(picture.LoadFromMemory(c.bytes.data(), c.bytes.size()));
        EXPECT_TRUE(picture.Empty());
        EXPECT_EQ(picture.Width(), 0);
        EXPECT_EQ(picture.Height(), 0);
    }
    TArgbPicture picture;
    // A null pointer with a nonzero size is rejected.
    EXPECT_FALSE(picture.LoadFromMemory(nullptr, 10));
}

TEST(PictureTest, PicturesWiderThanTheLimitAreRefused) {
    const int limit = TArgbPicture::kMaxSide;
    for (const bool jpeg : {false, true}) {
        SCOPED_TRACE(jpeg ? "JPEG" : "PNG");
        TArgbPicture picture;
        const auto at = jpeg ? EncodeJpeg(limit, 1, 0) : EncodePng(limit, 1, 0xFF000000);
        EXPECT_TRUE(picture.LoadFromMemory(at.data(), at.size()));
        // The PNG over the limit is 1 wide and limit+1 high, so the height is bounded as well as
        // the width.
        const auto over = jpeg ? EncodeJpeg(limit + 1, 1, 0) : EncodePng(1, limit + 1, 0xFF000000);
        EXPECT_FALSE(picture.LoadFromMemory(over.data(), over.size()));
        EXPECT_TRUE(picture.Empty());
    }
}

TEST(PictureTest, OnlyRegularFilesAreRead) {
    os::testing::ScopedSysroot dir;
    const std::string fifo = dir.Path() + "/pipe.png";
    // A named pipe stands for a path that exists but is not a regular file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string png = dir.Path() + "/a.png";
    const std::vector<u8> bytes = EncodePng(2, 2, 0xFFFFFFFF);
    std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    TArgbPicture picture;
    EXPECT_TRUE(picture.LoadFromFile(png));
    EXPECT_FALSE(picture.LoadFromFile(fifo));  // returns at once: nobody writes to it
    EXPECT_TRUE(picture.Empty());
    // A directory and a missing path fail too.
    EXPECT_FALSE(picture.LoadFromFile(dir.Path()));
    EXPECT_FALSE(picture.LoadFromFile(dir.Path() + "/missing.png"));
}
