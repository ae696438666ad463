#include "lighting/Picture.h"

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "common/Argb.h"
#include "lighting/Fileio.h"

namespace {

bool SizeAllowed(u64 width, u64 height) {
    return width > 0 && height > 0 && width <= TArgbPicture::kMaxSide && height <= TArgbPicture::kMaxSide &&
           width * height <= TArgbPicture::kMaxPixels;
}

// libpng's and libjpeg's BGRA bytes are the 0xAARRGGBB words of a
// little-endian machine: rows are decoded straight into the pixels.
static_assert(std::endian::native == std::endian::little);

bool DecodePng(const u8* data, size_t size, int& width, int& height, std::vector<u32>& pixels) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return false;
    if (!SizeAllowed(image.width, image.height)) {
        png_image_free(&image);
        return false;
    }
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_BGRA;
    pixels.resize(static_cast<size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    if (alpha)
        for (u32& pixel : pixels) pixel = Premultiply(pixel);
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void JpegFailed(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }
void JpegQuiet(j_common_ptr) {}

// No object with a destructor lives in this frame across the setjmp; the
// pixels belong to the caller. JPEG pictures are opaque: BGRA with alpha
// 0xFF is already premultiplied.
bool DecodeJpeg(const u8* data, size_t size, int& width, int& height, std::vector<u32>& pixels) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegFailed;
    errors.manager.output_message = JpegQuiet;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        pixels.clear();
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (!SizeAllowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    const JDIMENSION w = info.output_width;
    pixels.resize(static_cast<size_t>(w) * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(&pixels[static_cast<size_t>(info.output_scanline) * w]);
        if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(info.output_height);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool IsPng(const u8* data, size_t size) { return size >= 8 && png_sig_cmp(data, 0, 8) == 0; }
bool IsJpeg(const u8* data, size_t size) { return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF; }

}  // namespace

bool TArgbPicture::LoadFromFile(const std::string& path) {
    std::vector<u8> bytes;
    if (!ReadRegularFile(path, kMaxFileSize, bytes)) {
        Clear();
        return false;
    }
    return LoadFromMemory(bytes.data(), bytes.size());
}

bool TArgbPicture::LoadFromMemory(const u8* data, size_t size) {
    Clear();
    if (!data) return false;
    int width = 0, height = 0;
    bool ok = false;
    auto pixels = std::make_shared<std::vector<u32>>();
    if (IsPng(data, size)) ok = DecodePng(data, size, width, height, *pixels);
    else if (IsJpeg(data, size)) ok = DecodeJpeg(data, size, width, height, *pixels);
    if (!ok) return false;
    PictureWidth = width;
    PictureHeight = height;
    Pixels = std::move(pixels);
    return true;
}

void TArgbPicture::Clear() {
    PictureWidth = PictureHeight = 0;
    Pixels.reset();
}

const std::vector<u32>& TArgbPicture::PremultipliedData() const {
    static const std::vector<u32> none;
    return Pixels ? *Pixels : none;
}

u32 TArgbPicture::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= PictureWidth || y >= PictureHeight) return 0;
    return Unpremultiply((*Pixels)[static_cast<size_t>(y) * static_cast<size_t>(PictureWidth) + static_cast<size_t>(x)]);
}
