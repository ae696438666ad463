// The colour wheel's conversions between colour values and hue,
// saturation and lightness: ties, grey, the ignored top byte, truncation.
#include <gtest/gtest.h>

#include "lighting/Nv76e885.h"

namespace {

TEST(ColourModel, RgbToHsl) {
    const struct {
        u32 colour;
        double hue, saturation, lightness;
    } cases[] = {
        {0xFF0000, 0, 1, 0.5},
        {0x00FF00, 120, 1, 0.5},
        {0x0000FF, 240, 1, 0.5},
        {0xFFFF00, 60, 1, 0.5},     // red and green tie: red counts as the largest
        {0xFF00FF, 300, 1, 0.5},    // green below blue: the hue wraps past 360
        {0x00FFFF, 180, 1, 0.5},
        {0x800000, 0, 1, 128 / 510.0},
        {0x808080, 0, 0, 128 / 255.0},  // grey: hue 0
        {0x000000, 0, 0, 0},
        {0xFFFFFF, 0, 0, 1},
        {0xAB0000FF, 240, 1, 0.5},  // the top byte means nothing
        {0xFF8040, 20.1047, 1, 0.62549},
        {0x204060, 210, 0.5, 0.25098},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour);
        const HslColor hsl = RgbToHsl(c.colour);
        EXPECT_NEAR(hsl.Hue, c.hue, 1e-3);
        EXPECT_NEAR(hsl.Saturation, c.saturation, 1e-4);
        EXPECT_NEAR(hsl.Lightness, c.lightness, 1e-4);
    }
}

TEST(ColourModel, HslToRgbTruncates) {
    const struct {
        double hue, saturation, lightness;
        u32 colour;
    } cases[] = {
        {0, 1, 0.5, 0xFF0000},
        {360, 1, 0.5, 0xFF0000},  // a full turn is hue 0
        {120, 1, 0.25, 0x007F00},
        {240, 1, 0.5, 0x0000FF},
        {200, 0, 0.5, 0x7F7F7F},  // no saturation: grey, whatever the hue
        {77, 0.3, 1, 0xFFFFFF},
        {0, 0, 113 / 114.0, 0xFCFCFC},
        {0, 113 / 114.0, 113 / 114.0, 0xFEFAFA},
        {0, 113 / 114.0, 56 / 114.0, 0xF90101},
        {239.53, 1, 0.5, 0x0001FF},
        {59.9, 1, 0.5, 0xFFFE00},
        {60.1, 1, 0.5, 0xFEFF00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hue << " " << c.saturation << " " << c.lightness);
        EXPECT_EQ(ColorValue(HslToRgb(c.hue, c.saturation, c.lightness)), c.colour);
    }
}

TEST(ColourModel, ColourValuesKeepTheLowThreeBytes) {
    const BgrColor c = ColorFromValue(0xFF123456);
    EXPECT_EQ(c.Red, 0x12);
    EXPECT_EQ(c.Green, 0x34);
    EXPECT_EQ(c.Blue, 0x56);
    EXPECT_EQ(ColorValue(c), 0x123456u);
}

}  // namespace
