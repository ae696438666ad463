/*
 * Provides the drawing helpers that every picture generator uses, built on cairo. Canvas owns one
 * ARGB32 image surface and its cairo context; callers draw through Cr() with the free helpers
 * below, then call Save. Save flushes the surface and chooses an encoder from the file name:
 * libjpeg for ".jpg", libpng for anything else. Glow draws on a second Canvas to get the shape's
 * coverage, blurs it on the CPU, and paints the result back over the target. Helpers that set line
 * width, line cap or source leave that state on the context, and later calls inherit it.
 */
#include "tools/assets/Canvas.h"

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "common/Argb.h"
#include "tools/assets/Look.h"

namespace assets {

Colour Rgb(u32 rgb, double alpha) {
    // Each byte is divided by 255. For example, 0x80FF00 gives r 0.502, g 1 and b 0, with alpha
    // passed through.
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha};
}

Colour Mix(Colour a, Colour b, double t) {
    // Interpolates all four channels, alpha included, linearly. t is not clamped, so a value
    // outside 0..1 extrapolates past a or b.
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Colour WithAlpha(Colour c, double alpha) { return {c.r, c.g, c.b, alpha}; }

Canvas::Canvas(int w, int h)
    : width(w), height(h), surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr(cairo_create(surface)) {}

Canvas::~Canvas() {
    // Releases the context before the surface it draws on.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
    // Comparison is case-sensitive, so "x.JPG" does not match ".jpg".
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A JPEG of the picture laid over black (JPEG keeps no transparency).
void SaveJpeg(cairo_surface_t* surface, int width, int height, const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path);
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    // Rows are addressed by stride, not width * 4, because cairo may pad each row.
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        const u32* pixels = reinterpret_cast<const u32*>(data + y * stride);
        for (int x = 0; x < width; ++x) {
            // Premultiplied colour over black is the colour as it stands.
            row[x * 3] = static_cast<unsigned char>(pixels[x] >> 16);
            row[x * 3 + 1] = static_cast<unsigned char>(pixels[x] >> 8);
            row[x * 3 + 2] = static_cast<unsigned char>(pixels[x]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path);
}

// Writes rows of 8-bit RGB or RGBA. No object with a destructor lives in
// this frame across the setjmp.
bool WritePng(FILE* file, int width, int height, bool alpha, unsigned char* const* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // If creation fails, info is null and setjmp is skipped. On a libpng error the library jumps
    // back here, setjmp returns nonzero, and both structs are freed.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Unfiltered rows: these flat pictures come out no larger, and Velarin
    // decodes them in about two thirds of the time at start-up.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// A PNG of the picture: straight colour, RGB when every pixel is opaque,
// else RGBA.
void SavePng(cairo_surface_t* surface, int width, int height, const std::string& path) {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const auto pixel = [&](int x, int y) {
        return reinterpret_cast<const u32*>(data + static_cast<size_t>(y) * stride)[x];
    };
    bool alpha = false;
    // Stops at the first pixel whose alpha is not 0xFF. One such pixel switches the whole file to
    // RGBA.
    for (int y = 0; y < height && !alpha; ++y)
        for (int x = 0; x < width && !alpha; ++x) alpha = (pixel(x, y) >> 24) != 0xFF;
    const size_t channels = alpha ? 4 : 3;
    // One buffer holds every row, and rows[] points into it. A fully opaque 100 x 100 picture
    // takes 100 * 100 * 3 = 30000 bytes.
    std::vector<unsigned char> bytes(static_cast<size_t>(width) * height * channels);
    std::vector<unsigned char*> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        unsigned char* out = rows[y] = &bytes[static_cast<size_t>(y) * width * channels];
        for (int x = 0; x < width; ++x, out += channels) {
            const u32 argb = Unpremultiply(pixel(x, y));
            out[0] = static_cast<unsigned char>(argb >> 16);
            out[1] = static_cast<unsigned char>(argb >> 8);
            out[2] = static_cast<unsigned char>(argb);
            if (alpha) out[3] = static_cast<unsigned char>(argb >> 24);
        }
    }
    // The file is opened only after the pixels are converted. It is closed even when WritePng
    // fails, and either failure throws.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path);
    const bool written = WritePng(file, width, height, alpha, rows.data());
    if (std::fclose(file) != 0 || !written) throw std::runtime_error("cannot write " + path);
}

}  // namespace

void Canvas::Save(const std::string& path) const {
    // Makes cairo finish any pending drawing so the raw data that the encoders read is current.
    cairo_surface_flush(surface);
    if (EndsWith(path, ".jpg")) {
        SaveJpeg(surface, width, height, path);
        return;
    }
    SavePng(surface, width, height, path);
}

void SetColour(cairo_t* cr, Colour c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void RoundedRect4(cairo_t* cr, double x, double y, double w, double h, double tl, double tr, double br, double bl) {
    const double quarter = M_PI / 2;
    cairo_new_sub_path(cr);
    // With y pointing down, the angles run clockwise from the top edge. Each arc is joined to the
    // previous one by a straight line, which forms the sides. new_sub_path keeps the first arc
    // from being joined to an earlier point.
    cairo_arc(cr, x + w - tr, y + tr, tr, -quarter, 0);
    cairo_arc(cr, x + w - br, y + h - br, br, 0, quarter);
    cairo_arc(cr, x + bl, y + h - bl, bl, quarter, 2 * quarter);
    cairo_arc(cr, x + tl, y + tl, tl, 2 * quarter, 3 * quarter);
    cairo_close_path(cr);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // The radius is capped at half the smaller side. For example, r 30 on a 40-high box becomes
    // 20, giving round ends.
    r = std::min({r, w / 2, h / 2});
    RoundedRect4(cr, x, y, w, h, r, r, r, r);
}

void FillPath(cairo_t* cr, const PathFn& path, Colour c) {
    // Clears any leftover path. The colour and, in StrokePath, the line width stay set on cr after
    // the call.
    cairo_new_path(cr);
    path(cr);
    SetColour(cr, c);
    cairo_fill(cr);
}

void StrokePath(cairo_t* cr, const PathFn& path, Colour c, double width) {
    cairo_new_path(cr);
    path(cr);
    SetColour(cr, c);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

namespace {

void FillGradient(cairo_t* cr, const PathFn& path, cairo_pattern_t* pattern, Colour from, Colour to) {
    // Offset 0 is the pattern's start point and offset 1 its end point. Outside that span cairo's
    // default extend repeats the end colours.
    cairo_pattern_add_color_stop_rgba(pattern, 0, from.r, from.g, from.b, from.a);
    cairo_pattern_add_color_stop_rgba(pattern, 1, to.r, to.g, to.b, to.a);
    cairo_new_path(cr);
    path(cr);
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    // The function owns the pattern. cairo_set_source holds its own reference, so releasing it
    // here is allowed.
    cairo_pattern_destroy(pattern);
}

// Three passes of a box blur over one channel plane approach a Gaussian.
void BoxBlur(std::vector<double>& plane, int w, int h, int r) {
    std::vector<double> tmp(plane.size());
    // Each pass blurs rows into tmp, then blurs columns back into plane. Indices outside the
    // picture are clamped, so edge pixels repeat. For example, r 3 averages 7 samples.
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double sum = 0;
                for (int k = -r; k <= r; ++k) sum += plane[y * w + std::clamp(x + k, 0, w - 1)];
                tmp[y * w + x] = sum / (2 * r + 1);
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double sum = 0;
                for (int k = -r; k <= r; ++k) sum += tmp[std::clamp(y + k, 0, h - 1) * w + x];
                plane[y * w + x] = sum / (2 * r + 1);
            }
    }
}

}  // namespace

void FillVertical(cairo_t* cr, const PathFn& path, Colour top, Colour bottom, double y0, double y1) {
    FillGradient(cr, path, cairo_pattern_create_linear(0, y0, 0, y1), top, bottom);
}

void FillHorizontal(cairo_t* cr, const PathFn& path, Colour left, Colour right, double x0, double x1) {
    FillGradient(cr, path, cairo_pattern_create_linear(x0, 0, x1, 0), left, right);
}

void Glow(Canvas& canvas, const PathFn& path, Colour c, double radius, double strokeWidth) {
    // The shape's coverage, blurred, becomes the halo's alpha.
    const int w = canvas.Width(), h = canvas.Height();
    // The mask has the same size as the canvas, so mask pixels line up with canvas pixels without
    // any offset.
    Canvas mask(w, h);
    if (strokeWidth > 0) StrokePath(mask.Cr(), path, Rgb(0xFFFFFF), strokeWidth);
    else FillPath(mask.Cr(), path, Rgb(0xFFFFFF));
    cairo_surface_flush(mask.Surface());
    const unsigned char* data = cairo_image_surface_get_data(mask.Surface());
    const int stride = cairo_image_surface_get_stride(mask.Surface());
    std::vector<double> alpha(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) alpha[y * w + x] = data[y * stride + x * 4 + 3] / 255.0;
    // The blur radius is half the glow radius, with a minimum of 1. For example, 6 gives 3, while
    // 2 and 1 both give 1.
    BoxBlur(alpha, w, h, std::max(1, static_cast<int>(radius / 2)));

    cairo_surface_t* halo = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    unsigned char* out = cairo_image_surface_get_data(halo);
    const int outStride = cairo_image_surface_get_stride(halo);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The blurred coverage is scaled by the colour's own alpha. For example, coverage 0.5
            // with alpha 0.35 gives 0.175.
            const double a = std::clamp(alpha[y * w + x] * c.a, 0.0, 1.0);
            unsigned char* p = out + y * outStride + x * 4;  // premultiplied B, G, R, A
            p[0] = static_cast<unsigned char>(std::lround(c.b * a * 255));
            p[1] = static_cast<unsigned char>(std::lround(c.g * a * 255));
            p[2] = static_cast<unsigned char>(std::lround(c.r * a * 255));
            p[3] = static_cast<unsigned char>(std::lround(a * 255));
        }
    // Pixels were written directly, so cairo must be told before the surface is used as a source.
    cairo_surface_mark_dirty(halo);
    cairo_set_source_surface(canvas.Cr(), halo, 0, 0);
    // Paints with the context's current operator and clip, which by default lays the halo over
    // what is already drawn.
    cairo_paint(canvas.Cr());
    cairo_surface_destroy(halo);
}

void Text(cairo_t* cr, const std::string& text, double x, double baseline, double size, Colour c, bool bold,
          double align, double tracking) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    double width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        cairo_text_extents_t e;
        cairo_text_extents(cr, text.substr(i, 1).c_str(), &e);
        // Tracking is added between letters but not after the last one. Each byte is measured on
        // its own.
        width += e.x_advance + (i + 1 < text.size() ? tracking : 0);
    }
    // align scales the measured width. For example, a width of 100 with align 0.5 starts the pen
    // 50 left of x, which centres the text.
    double pen = x - width * align;
    SetColour(cr, c);
    for (size_t i = 0; i < text.size(); ++i) {
        const std::string letter = text.substr(i, 1);
        cairo_move_to(cr, pen, baseline);
        cairo_show_text(cr, letter.c_str());
        cairo_text_extents_t e;
        cairo_text_extents(cr, letter.c_str(), &e);
        // The pen advances by the same amount used in measuring, so the text ends where the
        // alignment expects.
        pen += e.x_advance + tracking;
    }
}

void Mark(cairo_t* cr, double cx, double cy, double r) {
    const u32 hues[] = {0xFF4D4D, 0xFFC53D, 0x46E07A, 0x22D3EE, 0x5B6CFF, 0xD45BFF};
    for (int i = 0; i < 6; ++i) {
        // Each arc spans a sixth of the circle, minus 0.12 radians at each end. This leaves
        // 0.24-radian gaps, starting from the top.
        const double a0 = -M_PI / 2 + i * M_PI / 3 + 0.12, a1 = a0 + M_PI / 3 - 0.24;
        cairo_new_path(cr);
        cairo_arc(cr, cx, cy, r, a0, a1);
        SetColour(cr, Rgb(hues[i]));
        cairo_set_line_width(cr, r * 0.32);
        // The round cap stays set on cr after Mark returns.
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
    }
    FillPath(cr, [&](cairo_t* p) { cairo_arc(p, cx, cy, r * 0.36, 0, 2 * M_PI); }, Rgb(look::kText));
}

void KeyOutside(Canvas& canvas, const PathFn& path, Colour key) {
    cairo_t* cr = canvas.Cr();
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // The canvas rectangle plus the path, filled even-odd, covers only the area outside the path,
    // because inside the path the crossings count twice.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    // SOURCE replaces pixels instead of blending. Together with no antialiasing and alpha forced
    // to 1, every pixel outside becomes exactly the key colour.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, canvas.Width(), canvas.Height());
    path(cr);
    SetColour(cr, WithAlpha(key, 1.0));
    cairo_fill(cr);
    // Restores the antialias, fill rule and operator for later drawing.
    cairo_restore(cr);
}

}  // namespace assets
