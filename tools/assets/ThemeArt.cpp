// The pictures of the theme "Slate": title bar, tabs, window buttons, the
// panel background and the controls' skins, and the colour wheel's parts.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tools/assets/Art.h"
#include "tools/assets/Canvas.h"
#include "tools/assets/Look.h"

namespace assets {
namespace {

using namespace look;

// ---- title bar ----

void TitleBackground(Canvas& c) {
    // Every title-bar piece starts from this vertical blend over the full height. ThemePictures
    // makes them all kTitleHeight tall, so the blend matches from piece to piece.
    FillVertical(c.Cr(), [&](cairo_t* cr) { cairo_rectangle(cr, 0, 0, c.Width(), c.Height()); },
                 Rgb(0x1E242D), Rgb(0x181C23), 0, c.Height());
    // A one-pixel kLine rule runs along the bottom row, at y = height − 1.
    FillPath(c.Cr(), [&](cairo_t* cr) { cairo_rectangle(cr, 0, c.Height() - 1, c.Width(), 1); }, Rgb(kLine));
}

void TitleLeft(Canvas& c) {
    TitleBackground(c);
    Mark(c.Cr(), 30, 32, 10);
    Text(c.Cr(), "VELARIN", 50, 37.5, 14, Rgb(kText), true, 0, 2.2);
    // The outline is kCorner taller than the picture, so its lower edge falls below the canvas and
    // only upper corners can show rounding. Only one of its four radii is non-zero, and KeyOutside
    // is handed this outline with kKey.
    KeyOutside(c, [&](cairo_t* cr) { RoundedRect4(cr, 0, 0, c.Width(), c.Height() + kCorner, kCorner, 0, 0, 0); },
               Rgb(kKey));
}

void TitleRight(Canvas& c) {
    TitleBackground(c);
    // The outline matches TitleLeft's, except that the second radius is set instead of the first,
    // so a different corner is rounded.
    KeyOutside(c, [&](cairo_t* cr) { RoundedRect4(cr, 0, 0, c.Width(), c.Height() + kCorner, 0, kCorner, 0, 0); },
               Rgb(kKey));
}

// Draws a 10 × 14 padlock with its top-left at (x, y). The shackle arc and two legs run from y + 5
// to y + 7, and the body runs from y + 6.5 to y + 14, so the legs meet the body.
void Padlock(cairo_t* cr, double x, double y, Colour colour) {
    // Angles from pi to 2 pi sweep the upper half of the circle in cairo's y-down space. The arc's
    // ends at x + 1.8 and x + 8.2 are where the legs start.
    StrokePath(cr, [&](cairo_t* p) { cairo_arc(p, x + 5, y + 5, 3.2, M_PI, 2 * M_PI); }, colour, 1.6);
    StrokePath(cr, [&](cairo_t* p) {
        cairo_move_to(p, x + 1.8, y + 5);
        cairo_line_to(p, x + 1.8, y + 7);
        cairo_move_to(p, x + 8.2, y + 5);
        cairo_line_to(p, x + 8.2, y + 7);
    }, colour, 1.6);
    FillPath(cr, [&](cairo_t* p) { RoundedRect(p, x, y + 6.5, 10, 7.5, 1.5); }, colour);
}

enum class TabState { Normal, Selected, Unsupported };

// Draws one tab picture over the shared title background. Selected gets a lit underline and bright
// text, Normal gets muted text, and Unsupported gets dim text beside a padlock.
void Tab(Canvas& c, const std::string& label, TabState state) {
    cairo_t* cr = c.Cr();
    TitleBackground(c);
    const double mid = c.Width() / 2.0;
    if (state == TabState::Selected) {
        // The accent tint fades from fully transparent at the top to 10% at the bottom. It stops
        // one row short, so TitleBackground's bottom rule stays visible.
        FillVertical(cr, [&](cairo_t* p) { cairo_rectangle(p, 0, 0, c.Width(), c.Height() - 1); },
                     Rgb(kAccent, 0.0), Rgb(kAccent, 0.10), 0, c.Height());
        // The glow is 2 px narrower at each end than the bar below it. The bar is inset 28 px from
        // both sides, is 4 px tall and sits on the bottom edge, over the rule.
        Glow(c, [&](cairo_t* p) { cairo_rectangle(p, 30, c.Height() - 4, c.Width() - 60, 3); }, Rgb(kAccent, 0.9), 10);
        FillPath(cr, [&](cairo_t* p) { RoundedRect(p, 28, c.Height() - 4, c.Width() - 56, 4, 2); }, Rgb(kAccent));
        Text(cr, label, mid, 37.5, 12.5, Rgb(kText), true, 0.5, 1.6);
    } else if (state == TabState::Normal) {
        Text(cr, label, mid, 37.5, 12.5, Rgb(kTextMuted), true, 0.5, 1.6);
    } else {
        // The padlock at (22, 24) spans x 22 to 32 and y 24 to 38. The label moves 8 px right of
        // centre to clear it.
        Padlock(cr, 22, 24, Rgb(kTextDim));
        Text(cr, label, mid + 8, 37.5, 12.5, Rgb(kTextDim), true, 0.5, 1.6);
    }
}

// ---- window buttons ----

enum class ButtonState { Normal, Hot, Pressed };

// Draws a 28 × 28 window button. In Normal state no background is painted, only the icon in
// kTextMuted.
void WindowButton(Canvas& c, bool close, ButtonState state) {
    cairo_t* cr = c.Cr();
    Colour icon = Rgb(kTextMuted);
    if (state != ButtonState::Normal) {
        // Close uses kDanger when hot and a fixed colour when pressed. Minimize uses kSurfaceHover
        // when hot and kSurfaceRaised when pressed.
        const u32 fill = close ? (state == ButtonState::Hot ? kDanger : 0xB8373B)
                               : (state == ButtonState::Hot ? kSurfaceHover : kSurfaceRaised);
        FillPath(cr, [&](cairo_t* p) { RoundedRect(p, 0, 0, 28, 28, 7); }, Rgb(fill));
        icon = Rgb(kText);
    }
    // Round caps are set on the context itself before the stroke, so the icon's line ends come out
    // round.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    if (close) {
        // The cross runs corner to corner from 9.5 to 18.5, centred on 14, the middle of the
        // button.
        StrokePath(cr, [](cairo_t* p) {
            cairo_move_to(p, 9.5, 9.5);
            cairo_line_to(p, 18.5, 18.5);
            cairo_move_to(p, 18.5, 9.5);
            cairo_line_to(p, 9.5, 18.5);
        }, icon, 1.8);
    } else {
        // A 10 px bar runs from x 9 to 19 at y 14, also centred.
        StrokePath(cr, [](cairo_t* p) {
            cairo_move_to(p, 9, 14);
            cairo_line_to(p, 19, 14);
        }, icon, 1.8);
    }
}

// ---- the panel background ----

void MainPanel(Canvas& c) {
    cairo_t* cr = c.Cr();
    FillVertical(cr, [&](cairo_t* p) { cairo_rectangle(p, 0, 0, c.Width(), c.Height()); }, Rgb(0x161A20),
                 Rgb(kWindowBottom), 0, c.Height());
    // The stage of the board picture, lit softly from behind.
    const auto stage = [](cairo_t* p) { RoundedRect(p, 40, 18, 472, 582, 16); };
    // The stage is filled twice: first with kSurface at 55%, then with the radial light on top.
    FillPath(cr, stage, Rgb(kSurface, 0.55));
    // The light is centred at x 276, the stage's middle (40 + 472 / 2), and at y 250, above its
    // vertical middle of 309. It fades out between radius 10 and 300.
    cairo_pattern_t* light = cairo_pattern_create_radial(276, 250, 10, 276, 250, 300);
    // Both stops use the accent colour and only the alpha falls, from 0.07 to 0, so the light adds
    // a faint tint with no hard edge.
    cairo_pattern_add_color_stop_rgba(light, 0, Rgb(kAccent).r, Rgb(kAccent).g, Rgb(kAccent).b, 0.07);
    cairo_pattern_add_color_stop_rgba(light, 1, Rgb(kAccent).r, Rgb(kAccent).g, Rgb(kAccent).b, 0.0);
    // The current path is cleared before the stage is traced again, so the fill covers the stage
    // alone.
    cairo_new_path(cr);
    stage(cr);
    cairo_set_source(cr, light);
    cairo_fill(cr);
    // The pattern is made here and freed right after the one fill that uses it.
    cairo_pattern_destroy(light);
    // The outline is inset by half a pixel on each side, so the 1-wide line covers whole pixels at
    // the stage's edge.
    StrokePath(cr, [](cairo_t* p) { RoundedRect(p, 40.5, 18.5, 471, 581, 16); }, Rgb(kLineSoft), 1);

    // The card behind the lighting controls.
    const auto card = [](cairo_t* p) { RoundedRect(p, 522, 294, 404, 184, 12); };
    FillPath(cr, card, Rgb(kSurface, 0.8));
    StrokePath(cr, [](cairo_t* p) { RoundedRect(p, 522.5, 294.5, 403, 183, 12); }, Rgb(kLineSoft), 1);
    // A one-pixel divider sits 44 px below the card's top, which spans y 294 to 478, and is inset
    // 16 px from each side (x 538 to 910).
    FillPath(cr, [](cairo_t* p) { cairo_rectangle(p, 538, 338, 372, 1); }, Rgb(kLineSoft));

    // The outline starts kCorner above the canvas, so its top edge is hidden and only lower
    // corners can show. Only the last two radii are non-zero.
    KeyOutside(c, [&](cairo_t* p) { RoundedRect4(p, 0, -kCorner, c.Width(), c.Height() + kCorner, 0, 0, kCorner, kCorner); },
               Rgb(kKey));
}

// ---- controls ----

void Switch(Canvas& c, bool on) {
    cairo_t* cr = c.Cr();
    // The pill's radius of 13.5 is half its 27 px height, so both ends are half circles.
    const auto pill = [](cairo_t* p) { RoundedRect(p, 2, 5, 70, 27, 13.5); };
    if (on) {
        Glow(c, pill, Rgb(kAccent, 0.35), 6);
        FillHorizontal(cr, pill, Rgb(kAccentDeep), Rgb(kAccent), 2, 72);
        Text(cr, "ON", 21, 23, 10.5, Rgb(0x06242B), true, 0.5, 0.8);
        // The knob's shadow sits one pixel lower than the knob itself (19.5 against 18.5).
        Glow(c, [](cairo_t* p) { cairo_arc(p, 58.5, 19.5, 10, 0, 2 * M_PI); }, Rgb(0x000000, 0.5), 4);
        FillPath(cr, [](cairo_t* p) { cairo_arc(p, 58.5, 18.5, 10, 0, 2 * M_PI); }, Rgb(0xFFFFFF));
    } else {
        // Off state: a flat pill with an outline, "OFF" on the right and the muted knob at the
        // left end, x 15.5, opposite the ON knob at 58.5.
        FillPath(cr, pill, Rgb(kSurfaceRaised));
        // The stroke is inset by half a pixel, so the 1-wide line's outer edge lands on the fill's
        // edges at 2 and 72.
        StrokePath(cr, [](cairo_t* p) { RoundedRect(p, 2.5, 5.5, 69, 26, 13); }, Rgb(kLine), 1);
        Text(cr, "OFF", 52, 23, 10.5, Rgb(kTextMuted), true, 0.5, 0.8);
        FillPath(cr, [](cairo_t* p) { cairo_arc(p, 15.5, 18.5, 10, 0, 2 * M_PI); }, Rgb(kTextMuted));
    }
}

enum class ComboState { Normal, Hot, Open };

void Combo(Canvas& c, ComboState state) {
    cairo_t* cr = c.Cr();
    // Open keeps the normal fill; only Hot changes it.
    const u32 fill = state == ComboState::Hot ? kSurfaceHover : kSurfaceRaised;
    const Colour border = state == ComboState::Open ? Rgb(kAccent) : Rgb(state == ComboState::Hot ? 0x3C4654 : kLine);
    FillPath(cr, [](cairo_t* p) { RoundedRect(p, 0.5, 0.5, 209, 29, kControlCorner); }, Rgb(fill));
    StrokePath(cr, [](cairo_t* p) { RoundedRect(p, 0.5, 0.5, 209, 29, kControlCorner); }, border, 1);
    // dir flips the chevron's vertical offsets. Closed (dir 1) gives the points (187, 12.5), (192,
    // 17.5) and (197, 12.5), a V pointing down. Open (dir −1) gives (187, 17.5), (192, 12.5) and
    // (197, 17.5), pointing up.
    const double dir = state == ComboState::Open ? -1 : 1;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    StrokePath(cr, [dir](cairo_t* p) {
        cairo_move_to(p, 187, 15 - 2.5 * dir);
        cairo_line_to(p, 192, 15 + 2.5 * dir);
        cairo_line_to(p, 197, 15 - 2.5 * dir);
    }, state == ComboState::Open ? Rgb(kAccent) : Rgb(kTextMuted), 1.8);
}

// Draws the empty slider track, 220 × 6, with radius 3 so that its ends are round.
void TrackSlider(Canvas& c) {
    FillPath(c.Cr(), [](cairo_t* p) { RoundedRect(p, 0, 0, 220, 6, 3); }, Rgb(kSurfaceHover));
}

void TrackDone(Canvas& c) {
    // Draws the filled part of the same track, blending kAccentDeep to kAccent across all 220 px.
    FillHorizontal(c.Cr(), [](cairo_t* p) { RoundedRect(p, 0, 0, 220, 6, 3); }, Rgb(kAccentDeep), Rgb(kAccent), 0, 220);
}

// 28 x 28: the disc and room for its halo.
void Thumb(Canvas& c, ButtonState state) {
    cairo_t* cr = c.Cr();
    // The disc has radius 8 and is centred in the 28 px canvas. With a halo of up to 6 px it
    // reaches radius 14, the canvas edge.
    const auto disc = [](cairo_t* p) { cairo_arc(p, 14, 14, 8, 0, 2 * M_PI); };
    // Hot gets an accent halo around the disc itself. Normal and Pressed instead get a dark shadow
    // shifted one pixel down.
    if (state == ButtonState::Hot) Glow(c, disc, Rgb(kAccent, 0.9), 6);
    else Glow(c, [](cairo_t* p) { cairo_arc(p, 14, 15, 8, 0, 2 * M_PI); }, Rgb(0x000000, 0.6), 4);
    // Pressed swaps the colours: an accent disc with a white ring, where the other states get a
    // white disc with an accent ring.
    FillPath(cr, disc, state == ButtonState::Pressed ? Rgb(kAccent) : Rgb(0xFFFFFF));
    // The ring has radius 7 and width 2, so it covers radii 6 to 8 and ends at the disc's edge.
    StrokePath(cr, [](cairo_t* p) { cairo_arc(p, 14, 14, 7, 0, 2 * M_PI); },
               state == ButtonState::Pressed ? Rgb(0xFFFFFF) : Rgb(kAccent), 2);
}

void CheckBox(Canvas& c, bool on) {
    cairo_t* cr = c.Cr();
    // The 16 × 16 box sits at (2, 2), leaving 2 px around it in the 20 px picture.
    const auto box = [](cairo_t* p) { RoundedRect(p, 2, 2, 16, 16, 4); };
    if (on) {
        FillPath(cr, box, Rgb(kAccent));
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        StrokePath(cr, [](cairo_t* p) {
            cairo_move_to(p, 6, 10.5);
            cairo_line_to(p, 8.8, 13.2);
            cairo_line_to(p, 14, 7.2);
        }, Rgb(0x06242B), 2);
    } else {
        FillPath(cr, box, Rgb(kSurfaceRaised));
        // The 1.5-wide stroke is inset by 0.75, so it runs from 2 to 18 like the fill: 2.75 − 0.75
        // = 2 and 2.75 + 14.5 + 0.75 = 18.
        StrokePath(cr, [](cairo_t* p) { RoundedRect(p, 2.75, 2.75, 14.5, 14.5, 3.5); }, Rgb(kTextMuted), 1.5);
    }
}

// ---- the colour wheel ----
// Hue 0 lies at 3 o'clock and grows counter-clockwise; the ring's middle is
// 118 pixels from the centre, where the panel puts its marker. The ring
// ends short of the preview swatch the panel draws at (44, 44).

constexpr double kWheelCentre = 150;
// The ring is 16 px wide. With the centre at 150 in the 300 px wheel pictures, 24 px remain
// outside it for the border and shadow.
constexpr double kRingInner = 110;
constexpr double kRingOuter = 126;

// Converts a hue in degrees, plus saturation and lightness from 0 to 1, to opaque RGB. c is the
// chroma, h the sixth of the circle, x the middle channel and m the amount added to all three.
Colour HueColour(double hue, double saturation, double lightness) {
    const double c = (1 - std::fabs(2 * lightness - 1)) * saturation;
    const double h = std::fmod(hue, 360) / 60;
    const double x = c * (1 - std::fabs(std::fmod(h, 2) - 1));
    const double m = lightness - c / 2;
    double r = 0, g = 0, b = 0;
    // The integer part of h picks the sector. For hue 200, s 1 and l 0.5: c = 1, h = 3.33, x = 1 ×
    // (1 − |1.33 − 1|) = 0.67 and m = 0, so case 3 gives (0, 0.67, 1).
    switch (static_cast<int>(h)) {
        case 0: r = c, g = x; break;
        case 1: r = x, g = c; break;
        case 2: g = c, b = x; break;
        case 3: g = x, b = c; break;
        case 4: r = x, b = c; break;
        // The default case covers sector 5, hues from 300 up to 360.
        default: r = c, b = x; break;
    }
    return {r + m, g + m, b + m, 1};
}

// The hue ring, 4 x 4 samples a pixel for smooth edges.
void HueRing(Canvas& c, double saturation, double lightness) {
    // cairo needs a flush before its pixel data is touched directly, and mark_dirty afterwards, so
    // that its own drawing and these writes stay in step.
    cairo_surface_flush(c.Surface());
    unsigned char* data = cairo_image_surface_get_data(c.Surface());
    const int stride = cairo_image_surface_get_stride(c.Surface());
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const double d = std::hypot(x + (sx + 0.5) / 4 - kWheelCentre, y + (sy + 0.5) / 4 - kWheelCentre);
                    inside += d >= kRingInner && d <= kRingOuter;
                }
            // Pixels with no sample inside the ring are left untouched.
            if (!inside) continue;
            // y is negated because image rows grow downward, which makes hue grow
            // counter-clockwise. Hue comes from the pixel's centre, not the samples: pixel (150,
            // 30) gives atan2(119.5, 0.5), about 90 degrees, at 12 o'clock.
            double hue = std::atan2(-(y + 0.5 - kWheelCentre), x + 0.5 - kWheelCentre) * 180 / M_PI;
            if (hue < 0) hue += 360;
            const Colour colour = HueColour(hue, saturation, lightness);
            // Coverage becomes alpha: 6 samples of 16 give 0.375, stored as lround(0.375 × 255) =
            // 96.
            const double a = inside / 16.0;
            // Each pixel is 4 bytes, and rows are stride bytes apart, which can be more than width
            // × 4.
            unsigned char* p = data + y * stride + x * 4;
            // Bytes are written blue, green, red, alpha, with the colour multiplied by coverage,
            // the premultiplied form cairo keeps image pixels in.
            p[0] = static_cast<unsigned char>(std::lround(colour.b * a * 255));
            p[1] = static_cast<unsigned char>(std::lround(colour.g * a * 255));
            p[2] = static_cast<unsigned char>(std::lround(colour.r * a * 255));
            p[3] = static_cast<unsigned char>(std::lround(a * 255));
        }
    cairo_surface_mark_dirty(c.Surface());
}

void Wheel(Canvas& c, bool enabled) {
    cairo_t* cr = c.Cr();
    const double o = kWheelCentre;
    // The shadow disc reaches radius 130, 4 px past the ring, and sits 3 px lower than the discs
    // above it.
    Glow(c, [o](cairo_t* p) { cairo_arc(p, o, o + 3, kRingOuter + 4, 0, 2 * M_PI); }, Rgb(0x000000, 0.55), 10);
    FillPath(cr, [o](cairo_t* p) { cairo_arc(p, o, o, kRingOuter + 4, 0, 2 * M_PI); }, Rgb(kSurfaceRaised));
    // The inner disc of radius 106 stops 4 px inside the ring's inner edge, so bands of
    // kSurfaceRaised, 106 to 110 and 126 to 130, frame both sides of the ring.
    FillPath(cr, [o](cairo_t* p) { cairo_arc(p, o, o, kRingInner - 4, 0, 2 * M_PI); }, Rgb(kSurface));
    // The square the panel paints its gradient into, framed.
    StrokePath(cr, [](cairo_t* p) { RoundedRect(p, 90.5, 91.5, 120, 120, 3); }, Rgb(kLine), 1);
    // When disabled, the inside of the frame, 93 to 207 across, is filled flat.
    if (!enabled) FillPath(cr, [](cairo_t* p) { cairo_rectangle(p, 93, 94, 114, 114); }, Rgb(0x2A3038));

    // HueRing overwrites pixels instead of blending, so it draws into a fresh canvas of the same
    // size, which is then painted over. Drawing it straight into c would replace the backing discs
    // at the ring's soft edges.
    Canvas ring(c.Width(), c.Height());
    // Disabled uses saturation 0.10 and lightness 0.36, giving c = 0.072 and m = 0.324, so every
    // channel stays between 0.324 and 0.396.
    HueRing(ring, enabled ? 1.0 : 0.10, enabled ? 0.5 : 0.36);
    cairo_set_source_surface(cr, ring.Surface(), 0, 0);
    cairo_paint(cr);
    // A 1 px line is drawn at radius 129.5, on the backing disc's edge.
    StrokePath(cr, [o](cairo_t* p) { cairo_arc(p, o, o, kRingOuter + 3.5, 0, 2 * M_PI); }, Rgb(kLine), 1);
}

void RingMarker(Canvas& c) {
    const auto ring = [](cairo_t* p) { cairo_arc(p, 20, 20, 12, 0, 2 * M_PI); };
    Glow(c, ring, Rgb(0x000000, 0.7), 5, 4);
    // The 5.5-wide dark stroke under the 3-wide white one leaves 1.25 px of dark on each side of
    // the white.
    StrokePath(c.Cr(), [](cairo_t* p) { cairo_arc(p, 20, 20, 12, 0, 2 * M_PI); }, Rgb(0x0B0D10, 0.8), 5.5);
    StrokePath(c.Cr(), ring, Rgb(0xFFFFFF), 3);
}

void SquareMarker(Canvas& c) {
    // The dark 4-wide stroke shows 1 px on each side of the 2-wide white one drawn over it.
    StrokePath(c.Cr(), [](cairo_t* p) { cairo_arc(p, 8, 8, 5, 0, 2 * M_PI); }, Rgb(0x0B0D10, 0.8), 4);
    StrokePath(c.Cr(), [](cairo_t* p) { cairo_arc(p, 8, 8, 5, 0, 2 * M_PI); }, Rgb(0xFFFFFF), 2);
}

void SwatchFrame(Canvas& c) {
    // The fill reaches radius 9.5, and the 1.4-wide outline at 8.8 spans 8.1 to 9.5, ending on the
    // fill's edge.
    FillPath(c.Cr(), [](cairo_t* p) { cairo_arc(p, 10, 10, 9.5, 0, 2 * M_PI); }, Rgb(kSurface));
    StrokePath(c.Cr(), [](cairo_t* p) { cairo_arc(p, 10, 10, 8.8, 0, 2 * M_PI); }, Rgb(kText), 1.4);
}

void Swatch(Canvas& c) {
    // The white dot has radius 6.8, which is 1.3 px short of SwatchFrame's outline, starting at
    // 8.1 on the same 20 × 20 grid.
    FillPath(c.Cr(), [](cairo_t* p) { cairo_arc(p, 10, 10, 6.8, 0, 2 * M_PI); }, Rgb(0xFFFFFF));
}

}  // namespace

// Lists each theme picture as a file name, width, height and drawing function. main's DrawAll
// makes a canvas of that size, runs the function on it and saves it under Themes/Slate.
std::vector<Picture> ThemePictures() {
    using S = TabState;
    using B = ButtonState;
    using C = ComboState;
    // All six tab pictures share kTabWidth, and every title-bar piece is kTitleHeight tall.
    const int tab = kTabWidth, title = kTitleHeight;
    return {
        {"title_left.png", kTitleLeftWidth, title, TitleLeft},
        {"title_right.png", kTitleRightWidth, title, TitleRight},
        {"tab_lighting.png", tab, title, [](Canvas& c) { Tab(c, "LIGHTING", S::Normal); }},
        {"tab_lighting_selected.png", tab, title, [](Canvas& c) { Tab(c, "LIGHTING", S::Selected); }},
        {"tab_lighting_unsupported.png", tab, title, [](Canvas& c) { Tab(c, "LIGHTING", S::Unsupported); }},
        {"tab_strip.png", tab, title, [](Canvas& c) { Tab(c, "LED STRIP", S::Normal); }},
        {"tab_strip_selected.png", tab, title, [](Canvas& c) { Tab(c, "LED STRIP", S::Selected); }},
        {"tab_strip_unsupported.png", tab, title, [](Canvas& c) { Tab(c, "LED STRIP", S::Unsupported); }},
        {"button_minimize.png", 28, 28, [](Canvas& c) { WindowButton(c, false, B::Normal); }},
        {"button_minimize_hot.png", 28, 28, [](Canvas& c) { WindowButton(c, false, B::Hot); }},
        {"button_minimize_pressed.png", 28, 28, [](Canvas& c) { WindowButton(c, false, B::Pressed); }},
        {"button_close.png", 28, 28, [](Canvas& c) { WindowButton(c, true, B::Normal); }},
        {"button_close_hot.png", 28, 28, [](Canvas& c) { WindowButton(c, true, B::Hot); }},
        {"button_close_pressed.png", 28, 28, [](Canvas& c) { WindowButton(c, true, B::Pressed); }},
        {"main_panel.png", kPanelWidth, kPanelHeight, MainPanel},
        {"switch_on.png", 74, 37, [](Canvas& c) { Switch(c, true); }},
        {"switch_off.png", 74, 37, [](Canvas& c) { Switch(c, false); }},
        {"combo.png", 210, 30, [](Canvas& c) { Combo(c, C::Normal); }},
        {"combo_hot.png", 210, 30, [](Canvas& c) { Combo(c, C::Hot); }},
        {"combo_open.png", 210, 30, [](Canvas& c) { Combo(c, C::Open); }},
        {"track_slider.png", 220, 6, TrackSlider},
        {"track_done.png", 220, 6, TrackDone},
        {"thumb.png", 28, 28, [](Canvas& c) { Thumb(c, B::Normal); }},
        {"thumb_hot.png", 28, 28, [](Canvas& c) { Thumb(c, B::Hot); }},
        {"thumb_pressed.png", 28, 28, [](Canvas& c) { Thumb(c, B::Pressed); }},
        {"check.png", 20, 20, [](Canvas& c) { CheckBox(c, false); }},
        {"check_on.png", 20, 20, [](Canvas& c) { CheckBox(c, true); }},
        {"wheel.png", 300, 300, [](Canvas& c) { Wheel(c, true); }},
        {"wheel_disabled.png", 300, 300, [](Canvas& c) { Wheel(c, false); }},
        {"marker_ring.png", 40, 40, RingMarker},
        {"marker_square.png", 16, 16, SquareMarker},
        {"swatch_frame.png", 20, 20, SwatchFrame},
        {"swatch.png", 20, 20, Swatch},
    };
}

}  // namespace assets
