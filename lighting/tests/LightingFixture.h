#pragma once
// A simulated board (the platform tests' base board), a program installed
// at <base>/bin/Velarin so that the catalogues read their files below
// <base>, helpers to write those files, and fresh catalogues per test.
#include <string>
#include <vector>

#include "base/Types.h"
#include "platform/tests/PlatformFixture.h"

namespace lightingtest {

class LightingTest : public platformtest::PlatformTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The base folder of the program, and paths below it.
    std::string Base() const { return base; }
    std::string PathOf(const std::string& relative) const { return base + "/" + relative; }

    // Writes a file below the base folder, making its folders.
    void WriteFile(const std::string& relative, const std::string& text);
    std::string ReadFile(const std::string& relative) const;
    // A width x height PNG of one colour (0xAARRGGBB).
    void WritePng(const std::string& relative, int width, int height, u32 argb);

    std::string base;
};

// Encoded pictures in memory: a PNG and a JPEG of one colour (0xAARRGGBB;
// JPEG drops the alpha).
std::vector<u8> EncodePng(int width, int height, u32 argb);
std::vector<u8> EncodeJpeg(int width, int height, u32 rgb);

// A [bios-info] profile section holding a valid record whose model text is
// `model` (up to 32 bytes, kept as given).
std::string BiosInfoSection(const std::string& model);

}  // namespace lightingtest
