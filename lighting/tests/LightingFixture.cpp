/*
 * Sets up the lighting fixture on PlatformTest's sysroot and points the module's file name into an
 * app/bin folder there. It offers file helpers relative to the fixture's paths, in-memory PNG and
 * JPEG encoders, and a bios-info board section built from a BIOS info record. TearDown resets the
 * configuration singletons and the module name before the platform teardown, so the next test
 * starts from fresh configuration.
 */
#include "lighting/tests/LightingFixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <jpeglib.h>
#include <png.h>

#include "lighting/Config.h"
#include "lighting/Modelconf.h"
#include "lighting/Themeconf.h"
#include "os/Module.h"
#include "sim/tables/BiosInfoRecord.h"

namespace lightingtest {

void LightingTest::SetUp() {
    PlatformTest::SetUp();
    base = sysroot.Path() + "/app";
    std::filesystem::create_directories(base + "/bin");
    os::SetModuleFileNameForTesting(base + "/bin/Velarin");
}

void LightingTest::TearDown() {
    TConfig::ResetForTesting();
    TThemeConf::ResetForTesting();
    TModelConf::ResetForTesting();
    os::ResetModuleFileNameForTesting();
    PlatformTest::TearDown();
}

// Parent folders are made first, so a name such as "Conf/a.xml" works on an empty base.
void LightingTest::WriteFile(const std::string& relative, const std::string& text) {
    const std::filesystem::path path = PathOf(relative);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string LightingTest::ReadFile(const std::string& relative) const {
    std::ifstream in(PathOf(relative), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void LightingTest::WritePng(const std::string& relative, int width, int height, u32 argb) {
    const std::vector<u8> png = EncodePng(width, height, argb);
    WriteFile(relative, std::string(png.begin(), png.end()));
}

std::vector<u8> EncodePng(int width, int height, u32 argb) {
    std::vector<u8> rgba;
    // Pixels go out as R, G, B, A from an ARGB word: 0x80FF0000 gives FF 00 00 80.
    for (int i = 0; i < width * height; ++i)
        rgba.insert(rgba.end(), {u8(argb >> 16), u8(argb >> 8), u8(argb), u8(argb >> 24)});
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call, with a null buffer, only sets size to the bytes needed. The second writes
    // into a buffer of that size and may lower size; a failure leaves an empty vector.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<u8> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) out.clear();
    out.resize(size);
    return out;
}

std::vector<u8> EncodeJpeg(int width, int height, u32 rgb) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<u8> row;
    // One row of constant colour is built once and written for every scanline.
    for (int x = 0; x < width; ++x) row.insert(row.end(), {u8(rgb >> 16), u8(rgb >> 8), u8(rgb)});
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // jpeg_mem_dest allocated the buffer itself, so it is copied into the vector and then released
    // with free.
    std::vector<u8> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

std::string BiosInfoSection(const std::string& model) {
    sim::tables::BiosInfoSpec spec;
    spec.model = model;
    std::string section = "[bios-info]\n";
    const sim::tables::Bytes record = sim::tables::BuildBiosInfoRecord(spec);
    for (size_t i = 0; i < record.size(); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", record[i]);
        // Bytes go sixteen to a line, each line starting "bytes "; a record whose length is not a
        // multiple of 16 ends without a newline.
        section += (i % 16 == 0 ? "bytes " : " ") + std::string(hex) + (i % 16 == 15 ? "\n" : "");
    }
    return section;
}

}  // namespace lightingtest
