// PNG and JPEG decoding: colour types, transparency, damaged and oversized
// files.
#include <png.h>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <zlib.h>
#include <vector>

#include "ui/Codecs.h"

namespace {

// A PNG written by libpng from raw samples of the given format.
std::vector<u8> MakePng(int width, int height, png_uint_32 format, const std::vector<u8>& samples,
                        const std::vector<u8>& colormap = {}) {
    // The simplified libpng API wants the whole png_image zeroed and its version set before it is
    // used. Every other field is filled in below.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    // Colormaps here are RGBA, four bytes per entry, so the 8-byte colormap of the palette case
    // gives 2 entries.
    image.colormap_entries = static_cast<png_uint_32>(colormap.size() / 4);
    png_alloc_size_t size = 0;
    const void* cmap = colormap.empty() ? nullptr : colormap.data();
    // The first call, with a null buffer, only stores the needed byte count in size. The second
    // call writes into a buffer of that size, and the resize trims to the bytes actually written.
    // A row stride of 0 lets libpng work the stride out from the width and format.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, samples.data(), 0, cmap));
    std::vector<u8> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, samples.data(), 0, cmap));
    out.resize(size);
    return out;
}

// A JPEG of the pixels (RGB or grey samples).
std::vector<u8> MakeJpeg(int width, int height, int components, const std::vector<u8>& samples) {
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg grows buffer as needed and reports its length in size after jpeg_finish_compress.
    // The buffer must then be released with free, as done below.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    // Three components are read as RGB; any other count is treated as one grey sample.
    info.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // jpeg_set_defaults reads in_color_space, so the colour space has to be set before this call.
    jpeg_set_defaults(&info);
    // A high quality keeps the lossy error small enough for the tolerances the tests use.
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    // One scanline per call. The row starts at next_scanline * width * components, so row 2 of a
    // 16-wide RGB image starts at byte 96.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<u8*>(samples.data()) + info.next_scanline * width * components;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<u8> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Each of the four 8-bit channels (blue at shift 0 up to alpha at 24) is compared separately.
// 0xFF102030 against 0xFF112030 passes with tolerance 1 but fails with 0.
bool Near(u32 a, u32 b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

TEST(PngDecode, ColourTypesComeOutAsStraightArgb) {
    struct Case {
        const char* name;
        png_uint_32 format;
        std::vector<u8> samples;
        std::vector<u8> colormap;
        std::vector<u32> expected;  // the two pixels
    };
    // Each case is a 2x1 image. In the palette case the samples are colormap indexes, so pixel 0
    // takes entry 1 (blue, alpha 0) and pixel 1 takes entry 0 (opaque green).
    const Case cases[] = {
        {"grey", PNG_FORMAT_GRAY, {0x00, 0x80}, {}, {0xFF000000, 0xFF808080}},
        {"grey with alpha", PNG_FORMAT_GA, {0xFF, 0x40, 0x20, 0xFF}, {}, {0x40FFFFFF, 0xFF202020}},
        {"rgb", PNG_FORMAT_RGB, {0x10, 0x20, 0x30, 0xF0, 0xE0, 0xD0}, {}, {0xFF102030, 0xFFF0E0D0}},
        {"rgba", PNG_FORMAT_RGBA, {0xFF, 0x00, 0x00, 0x80, 0x00, 0x00, 0xFF, 0x00}, {}, {0x80FF0000, 0x00000000}},
        {"palette with transparency", PNG_FORMAT_RGBA_COLORMAP, {1, 0},
         {0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00}, {0x000000FF, 0xFF00FF00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> png = MakePng(2, 1, c.format, c.samples, c.colormap);
        TPixmap pixmap;
        std::string error;
        ASSERT_TRUE(DecodePng(png.data(), png.size(), pixmap, error)) << error;
        ASSERT_EQ(pixmap.Width(), 2);
        ASSERT_EQ(pixmap.Height(), 1);
        for (int x = 0; x < 2; ++x) {
            u32 got = pixmap.Pixel(x, 0);
            // Alpha 0 has no colour; below full alpha the colour goes
            // through premultiplication and back.
            u32 want = c.expected[x];
            if ((want >> 24) == 0) {
                EXPECT_EQ(got >> 24, 0u) << x;
            } else {
                // Opaque pixels must match exactly. Partly transparent ones may be off by 2 per
                // channel from rounding.
                EXPECT_TRUE(Near(got, want, (want >> 24) == 0xFF ? 0 : 2)) << std::hex << got << " " << want;
            }
        }
    }
}

TEST(PngDecode, SixteenBitSamplesAreReducedToEight) {
    // Only the 0xFFFF and 0 samples are checked. They come out as 0xFF and 0 whatever curve the
    // reduction to 8 bits applies, while the 0x8080 sample is not asserted.
    std::vector<u16> wide = {0xFFFF, 0x0000, 0x8080};  // linear 16-bit RGB
    // The three u16 values are copied as their 6 bytes in host byte order, which is the layout the
    // simplified API takes for 16-bit samples.
    std::vector<u8> raw(reinterpret_cast<u8*>(wide.data()), reinterpret_cast<u8*>(wide.data()) + 6);
    std::vector<u8> png = MakePng(1, 1, PNG_FORMAT_LINEAR_RGB, raw);
    TPixmap pixmap;
    std::string error;
    ASSERT_TRUE(DecodePng(png.data(), png.size(), pixmap, error)) << error;
    u32 p = pixmap.Pixel(0, 0);
    EXPECT_EQ(p >> 24, 0xFFu);
    EXPECT_EQ((p >> 16) & 0xFF, 0xFFu);
    EXPECT_EQ((p >> 8) & 0xFF, 0u);
}

TEST(PngEncode, RoundTripKeepsTransparency) {
    TPixmap p(3, 2);
    const u32 pixels[] = {0xFFFF0000, 0x80336699, 0x00000000, 0xFF00FF00, 0x01FFFFFF, 0xC0102030};
    // Index i maps to column i % 3 and row i / 3, so i = 4 is the pixel at (1, 1).
    for (int i = 0; i < 6; ++i) p.SetPixel(i % 3, i / 3, pixels[i]);
    std::vector<u8> png;
    ASSERT_TRUE(EncodePng(p, png));
    TPixmap back;
    std::string error;
    ASSERT_TRUE(DecodePng(png.data(), png.size(), back, error)) << error;
    for (int i = 0; i < 6; ++i) {
        u32 got = back.Pixel(i % 3, i / 3);
        EXPECT_EQ(got >> 24, pixels[i] >> 24) << i;
        // Only alpha is kept exactly where almost nothing of the colour is left.
        if ((pixels[i] >> 24) >= 0x80) {
            EXPECT_TRUE(Near(got, pixels[i], 2)) << std::hex << got;
        }
    }
}

TEST(JpegDecode, ColourAndGreyAreOpaque) {
    std::vector<u8> rgb;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            bool left = x < 8;
            // The left half is (230, 30, 20), which is 0xE61E14, and the right half is (20, 30,
            // 220), which is 0x141EDC. The sampled points x = 3 and x = 12 lie away from the edge
            // at x = 8, where compression smears colour.
            rgb.insert(rgb.end(), {u8(left ? 230 : 20), u8(30), u8(left ? 20 : 220)});
        }
    std::vector<u8> jpeg = MakeJpeg(16, 16, 3, rgb);
    TPixmap p;
    std::string error;
    ASSERT_TRUE(DecodeImage(jpeg.data(), jpeg.size(), p, error)) << error;
    EXPECT_EQ(p.Width(), 16);
    EXPECT_TRUE(Near(p.Pixel(3, 8), 0xFFE61E14, 12)) << std::hex << p.Pixel(3, 8);
    EXPECT_TRUE(Near(p.Pixel(12, 8), 0xFF141EDC, 12)) << std::hex << p.Pixel(12, 8);

    std::vector<u8> grey(8 * 8, 0x90);
    std::vector<u8> greyJpeg = MakeJpeg(8, 8, 1, grey);
    // Grey goes through DecodeJpeg directly while colour went through DecodeImage, so both entry
    // points are exercised. Reusing p shows that a second decode replaces the first image.
    ASSERT_TRUE(DecodeJpeg(greyJpeg.data(), greyJpeg.size(), p, error)) << error;
    EXPECT_TRUE(Near(p.Pixel(4, 4), 0xFF909090, 2)) << std::hex << p.Pixel(4, 4);
}

TEST(Decode, DamagedAndOversizedFilesAreRefused) {
    // A 4x4 RGB image needs 4 * 4 * 3 = 48 sample bytes.
    std::vector<u8> png = MakePng(4, 4, PNG_FORMAT_RGB, std::vector<u8>(48, 0x55));
    std::vector<u8> jpeg = MakeJpeg(16, 16, 1, std::vector<u8>(256, 0x55));

    std::vector<u8> hugePng = png;
    // IHDR: width and height at bytes 16..23, its CRC after them.
    const u8 side[4] = {0x00, 0x01, 0x86, 0xA0};  // 100000
    std::memcpy(&hugePng[16], side, 4);
    std::memcpy(&hugePng[20], side, 4);
    // The PNG layout is an 8-byte signature, then the IHDR length at bytes 8..11 and its type at
    // 12..15, then 13 data bytes up to 28. The CRC covers the type and the data (4 + 13 = 17 bytes
    // from offset 12) and is stored big-endian at 29..32. Without a matching CRC the file would be
    // refused as damaged rather than as too large.
    u32 crc = static_cast<u32>(crc32(0, &hugePng[12], 17));
    const u8 crcBytes[4] = {u8(crc >> 24), u8(crc >> 16), u8(crc >> 8), u8(crc)};
    std::memcpy(&hugePng[29], crcBytes, 4);

    std::vector<u8> hugeJpeg = jpeg;
    // After FF C0 come a 2-byte length, one precision byte, then height at i+5..i+6 and width at
    // i+7..i+8, both big-endian. The bound i + 8 < size keeps all of these inside the buffer.
    // Setting both to FF F0 gives 65520 x 65520.
    for (size_t i = 0; i + 8 < hugeJpeg.size(); ++i)
        if (hugeJpeg[i] == 0xFF && hugeJpeg[i + 1] == 0xC0) {  // SOF0: height and width follow
            hugeJpeg[i + 5] = hugeJpeg[i + 7] = 0xFF;
            hugeJpeg[i + 6] = hugeJpeg[i + 8] = 0xF0;
            break;
        }

    struct Case {
        const char* name;
        std::vector<u8> data;
    };
    const Case cases[] = {
        {"empty", {}},
        {"PNG signature only", std::vector<u8>(png.begin(), png.begin() + 8)},
        {"PNG cut in half", std::vector<u8>(png.begin(), png.begin() + png.size() / 2)},
        {"PNG of 100000 x 100000", hugePng},
        {"JPEG start only", {0xFF, 0xD8, 0xFF}},
        {"JPEG cut in half", std::vector<u8>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2)},
        {"JPEG of 65520 x 65520", hugeJpeg},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pixmap starts at 2x2, so any change made by a refused decode would show in its
        // width.
        TPixmap p(2, 2);
        std::string error;
        // Every case goes through DecodeImage, so content is refused either by format detection or
        // by one of the decoders.
        EXPECT_FALSE(DecodeImage(c.data.data(), c.data.size(), p, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(p.Width(), 2) << "a refused file leaves the pixmap as it was";
    }
}

TEST(Decode, FormatIsTakenFromTheContent) {
    std::vector<u8> png = MakePng(1, 1, PNG_FORMAT_GRAY, {0});
    std::vector<u8> jpeg = MakeJpeg(8, 8, 1, std::vector<u8>(64, 0));
    EXPECT_EQ(DetectImageFormat(png.data(), png.size()), TImageFormat::Png);
    EXPECT_EQ(DetectImageFormat(jpeg.data(), jpeg.size()), TImageFormat::Jpeg);
    // Seven bytes are one short of the 8-byte PNG signature, so a cut-off signature must not count
    // as PNG.
    EXPECT_EQ(DetectImageFormat(png.data(), 7), TImageFormat::Unknown);
    // A BMP header is expected to come out Unknown, since only PNG and JPEG are detected.
    const u8 bmp[] = {'B', 'M', 0, 0};
    EXPECT_EQ(DetectImageFormat(bmp, sizeof bmp), TImageFormat::Unknown);
}

}  // namespace
