/*
 * Builds a sample layout folder on disk for tests. WriteSampleFolder copies Sample.xml from the
 * UI_TEST_LAYOUTS folder and writes a Sample subfolder of PNG pictures next to it. Each picture is
 * drawn with cairo through Drawn, which hands a context on a new transparent pixmap to a lambda
 * and returns the pixmap, then saved by WritePng. SampleBodyArgb and the hole's centre and radius
 * are exported so tests can check the body colour and the circle cut from the background.
 */
#pragma once
// The sample layout's folder: a copy of layouts/Sample.xml with its
// pictures, drawn here with cairo.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "os/Files.h"
#include "ui/Codecs.h"
#include "ui/Graphics.h"
#include "ui/Pixmap.h"

namespace ui::testing {

inline constexpr u32 SampleBodyArgb = 0xFF23303C;   // the rounded panel
inline constexpr int SampleHoleX = 268, SampleHoleY = 176, SampleHoleRadius = 10;

inline void WritePng(const std::string& path, const TPixmap& pixmap) {
    std::vector<u8> png;
    EncodePng(pixmap, png);
    os::WriteWholeFile(path, png.data(), png.size());
}

inline TPixmap Solid(int width, int height, u32 argb) {
    TPixmap p(width, height);
    p.Fill(argb);
    return p;
}

inline void SetArgb(cairo_t* cr, u32 argb) {
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          (argb >> 24) / 255.0);
}

// Draws with cairo on a new transparent pixmap.
template <class Draw>
TPixmap Drawn(int width, int height, Draw draw) {
    TPixmap p(width, height);
    cairo_t* cr = cairo_create(p.DrawingSurface());
    draw(cr);
    cairo_destroy(cr);
    // Flushes cairo's pending drawing so the pixmap's pixels hold it before the pixmap is
    // returned.
    cairo_surface_flush(p.Surface());
    return p;
}

inline void WriteSampleFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    fs::create_directories(folder + "/Sample");
    // Overwrites a copy left by an earlier run instead of failing.
    fs::copy_file(std::string(UI_TEST_LAYOUTS) + "/Sample.xml", folder + "/Sample.xml",
                  fs::copy_options::overwrite_existing);
    std::string p = folder + "/Sample/";
    WritePng(p + "Background.png", Drawn(320, 200, [](cairo_t* cr) {
                 RoundedRectangle(cr, 0, 0, 320, 200, 14);
                 // Under the even-odd rule the circle inside the rounded rectangle stays unfilled,
                 // cutting a hole in the body.
                 cairo_arc(cr, SampleHoleX, SampleHoleY, SampleHoleRadius, 0, 2 * M_PI);
                 cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
                 SetArgb(cr, SampleBodyArgb);
                 cairo_fill(cr);
             }));
    WritePng(p + "Title.png", Drawn(320, 34, [](cairo_t* cr) {
                 // The clip path is 48 high on a 34-high picture, so only the top corners come out
                 // rounded.
                 RoundedRectangle(cr, 0, 0, 320, 48, 14);
                 cairo_clip(cr);
                 cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, 34);
                 cairo_pattern_add_color_stop_rgb(g, 0, 0.20, 0.42, 0.62);
                 cairo_pattern_add_color_stop_rgb(g, 1, 0.12, 0.26, 0.40);
                 cairo_set_source(cr, g);
                 cairo_paint(cr);
                 cairo_pattern_destroy(g);
             }));
    WritePng(p + "Close.png", Drawn(22, 22, [](cairo_t* cr) {
                 cairo_arc(cr, 11, 11, 10, 0, 2 * M_PI);
                 SetArgb(cr, 0xFFC8463C);
                 cairo_fill(cr);
                 cairo_set_source_rgb(cr, 1, 1, 1);
                 cairo_set_line_width(cr, 2);
                 cairo_move_to(cr, 7, 7);
                 cairo_line_to(cr, 15, 15);
                 cairo_move_to(cr, 15, 7);
                 cairo_line_to(cr, 7, 15);
                 cairo_stroke(cr);
             }));
    auto combo = [&](const char* name, u32 face) {
        WritePng(p + name, Drawn(180, 30, [face](cairo_t* cr) {
                     // The half-pixel offset puts the 1-pixel border on pixel centres within the
                     // 180 by 30 picture.
                     RoundedRectangle(cr, 0.5, 0.5, 179, 29, 6);
                     SetArgb(cr, face);
                     cairo_fill_preserve(cr);
                     SetArgb(cr, 0xFF5A7896);
                     cairo_set_line_width(cr, 1);
                     cairo_stroke(cr);
                     cairo_move_to(cr, 160, 12);
                     cairo_line_to(cr, 170, 12);
                     cairo_line_to(cr, 165, 18);
                     cairo_close_path(cr);
                     cairo_set_source_rgb(cr, 0.8, 0.85, 0.9);
                     cairo_fill(cr);
                 }));
    };
    // Three states share one shape and differ only in face colour.
    combo("Combo.png", 0xFF2E3D4C);
    combo("ComboHot.png", 0xFF3A5064);
    combo("ComboDown.png", 0xFF1C2834);
    WritePng(p + "Slider.png", Drawn(188, 6, [](cairo_t* cr) {
                 RoundedRectangle(cr, 0, 0, 188, 6, 3);
                 SetArgb(cr, 0xFF46505A);
                 cairo_fill(cr);
             }));
    WritePng(p + "SliderDone.png", Drawn(188, 6, [](cairo_t* cr) {
                 RoundedRectangle(cr, 0, 0, 188, 6, 3);
                 SetArgb(cr, 0xFF3C9BE6);
                 cairo_fill(cr);
             }));
    WritePng(p + "Thumb.png", Drawn(14, 22, [](cairo_t* cr) {
                 // Inset by 1 pixel on each side of its 14 by 22 picture.
                 RoundedRectangle(cr, 1, 1, 12, 20, 4);
                 SetArgb(cr, 0xFFE6EBF0);
                 cairo_fill(cr);
             }));
}

}  // namespace ui::testing
