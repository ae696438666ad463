// The pictures that come with the layouts of the lighting panels
// (bin/Layouts): the row dot, the RGB bars' frame, tracks and thumbs, the
// board panel's stand-in board, and the system builder's machine with its
// LED strip. Same look as the theme.
#include <cmath>
#include <string>
#include <vector>

#include "tools/assets/Art.h"
#include "tools/assets/Canvas.h"
#include "tools/assets/Look.h"

namespace assets {
namespace {

using namespace look;

// 13 x 13: the marker in front of a control row.
void Dot(Canvas& c) {
    Glow(c, [](cairo_t* p) { cairo_arc(p, 6.5, 6.5, 3, 0, 2 * M_PI); }, Rgb(kAccent, 0.8), 3);
    FillPath(c.Cr(), [](cairo_t* p) { cairo_arc(p, 6.5, 6.5, 3, 0, 2 * M_PI); }, Rgb(kAccent));
}

// 320 x 34: the lighting tab's hint below its controls (the strip tab,
// on the same background, has no zones to click). A zone click does
// nothing while Apply All is chosen, so the hint says so.
void Hint(Canvas& c) {
    cairo_t* cr = c.Cr();
    StrokePath(cr, [](cairo_t* p) { cairo_arc(p, 8, 10, 6.5, 0, 2 * M_PI); }, Rgb(kTextDim), 1.3);
    FillPath(cr, [](cairo_t* p) { cairo_rectangle(p, 7.3, 8.5, 1.4, 5); }, Rgb(kTextDim));
    FillPath(cr, [](cairo_t* p) { cairo_arc(p, 8, 6.2, 0.9, 0, 2 * M_PI); }, Rgb(kTextDim));
    Text(cr, "Click a zone on the board to choose its channel", 22, 14, 11.5, Rgb(kTextMuted), false);
    Text(cr, "(not while Apply All is chosen in the list).", 22, 29, 11.5, Rgb(kTextMuted), false);
}

// ---- the RGB bars (73 x 285; bars of 22 x 261 at x 5, 27, 49 and y 12) ----

constexpr u32 kBarColours[3] = {0xFF4D5E, 0x3DDC84, 0x4C8DFF};
constexpr const char* kBarLetters[3] = {"R", "G", "B"};

void BarFrame(Canvas& c) {
    cairo_t* cr = c.Cr();
    const auto card = [](cairo_t* p) { RoundedRect(p, 0.5, 0.5, 70, 284, 10); };
    FillPath(cr, card, Rgb(kSurface, 0.9));
    StrokePath(cr, card, Rgb(kLineSoft), 1);
    for (int i = 0; i < 3; ++i) {
        const double x = 16 + 22 * i;
        Text(cr, kBarLetters[i], x, 283, 8.5, Rgb(kBarColours[i], 0.9), true, 0.5);
    }
}

// 10 x 261: the track, and the part below the thumb in a bar's colour.
void BarTrack(Canvas& c) {
    FillPath(c.Cr(), [](cairo_t* p) { RoundedRect(p, 2, 0, 6, 261, 3); }, Rgb(kSurfaceHover));
}

void BarDone(Canvas& c, u32 colour) {
    FillVertical(c.Cr(), [](cairo_t* p) { RoundedRect(p, 2, 0, 6, 261, 3); }, Rgb(colour), Rgb(colour, 0.35), 0, 261);
}

enum class ThumbState { Normal, Hot, Pressed };

// 22 x 22: a disc like the theme's thumbs, a little smaller.
void BarThumb(Canvas& c, ThumbState state) {
    cairo_t* cr = c.Cr();
    const auto disc = [](cairo_t* p) { cairo_arc(p, 11, 11, 6.5, 0, 2 * M_PI); };
    if (state == ThumbState::Hot) Glow(c, disc, Rgb(kAccent, 0.9), 4);
    else Glow(c, [](cairo_t* p) { cairo_arc(p, 11, 12, 6.5, 0, 2 * M_PI); }, Rgb(0x000000, 0.6), 3);
    FillPath(cr, disc, state == ThumbState::Pressed ? Rgb(kAccent) : Rgb(0xFFFFFF));
    StrokePath(cr, [](cairo_t* p) { cairo_arc(p, 11, 11, 5.7, 0, 2 * M_PI); },
               state == ThumbState::Pressed ? Rgb(0xFFFFFF) : Rgb(kMetal), 1.6);
}

// ---- the board panel's own board (372 x 450), shown only by a model
// without a board picture ----

void StandInBoard(Canvas& c) {
    cairo_t* cr = c.Cr();
    const auto pcb = [](cairo_t* p) { RoundedRect(p, 1, 1, 370, 448, 10); };
    FillPath(cr, pcb, Rgb(kPcb));
    cairo_save(cr);
    const double dash[] = {6, 5};
    cairo_set_dash(cr, dash, 2, 0);
    StrokePath(cr, [](cairo_t* p) { RoundedRect(p, 12.5, 12.5, 347, 425, 8); }, Rgb(kSilk), 1.5);
    cairo_restore(cr);
    StrokePath(cr, pcb, Rgb(kPcbEdge), 2);
}

// ---- the system builder's machine (378 x 409): a tower seen from its
// glass side, its LED strip lit in every hue ----

void Fan(cairo_t* cr, double cx, double cy, double r) {
    FillPath(cr, [&](cairo_t* p) { cairo_arc(p, cx, cy, r, 0, 2 * M_PI); }, Rgb(0x0B0D10));
    StrokePath(cr, [&](cairo_t* p) { cairo_arc(p, cx, cy, r - 2, 0, 2 * M_PI); }, Rgb(kMetal), 2);
    for (int blade = 0; blade < 7; ++blade) {
        const double a = blade * 2 * M_PI / 7;
        FillPath(cr, [&](cairo_t* p) {
            cairo_move_to(p, cx + std::cos(a) * r * 0.22, cy + std::sin(a) * r * 0.22);
            cairo_curve_to(p, cx + std::cos(a + 0.3) * r * 0.6, cy + std::sin(a + 0.3) * r * 0.6,
                           cx + std::cos(a + 0.55) * r * 0.85, cy + std::sin(a + 0.55) * r * 0.85,
                           cx + std::cos(a + 0.75) * r * 0.86, cy + std::sin(a + 0.75) * r * 0.86);
            cairo_line_to(p, cx + std::cos(a + 0.95) * r * 0.3, cy + std::sin(a + 0.95) * r * 0.3);
            cairo_close_path(p);
        }, Rgb(0x2A313A));
    }
    FillPath(cr, [&](cairo_t* p) { cairo_arc(p, cx, cy, r * 0.22, 0, 2 * M_PI); }, Rgb(kMetalDark));
}

Colour HueColour(double hue) {
    const double h = std::fmod(hue, 360) / 60, x = 1 - std::fabs(std::fmod(h, 2) - 1);
    switch (static_cast<int>(h)) {
        case 0: return {1, x, 0, 1};
        case 1: return {x, 1, 0, 1};
        case 2: return {0, 1, x, 1};
        case 3: return {0, x, 1, 1};
        case 4: return {x, 0, 1, 1};
        default: return {1, 0, x, 1};
    }
}

void Machine(Canvas& c) {
    cairo_t* cr = c.Cr();
    // The case and its feet.
    Glow(c, [](cairo_t* p) { RoundedRect(p, 30, 14, 318, 380, 14); }, Rgb(0x000000, 0.6), 10);
    FillVertical(cr, [](cairo_t* p) { RoundedRect(p, 30, 10, 318, 380, 14); }, Rgb(kMetal), Rgb(kMetalDark), 10, 390);
    for (double x : {54.0, 300.0}) FillPath(cr, [x](cairo_t* p) { RoundedRect(p, x, 388, 28, 9, 3); }, Rgb(kPlastic));
    StrokePath(cr, [](cairo_t* p) { RoundedRect(p, 30.5, 10.5, 317, 379, 14); }, Rgb(0xFFFFFF, 0.10), 1);
    // The glass side and what shows through it.
    const auto glass = [](cairo_t* p) { RoundedRect(p, 46, 28, 286, 344, 8); };
    FillPath(cr, glass, Rgb(0x0C1014));
    cairo_save(cr);
    glass(cr);
    cairo_clip(cr);
    FillPath(cr, [](cairo_t* p) { RoundedRect(p, 120, 52, 196, 214, 6); }, Rgb(kPcb));
    StrokePath(cr, [](cairo_t* p) { RoundedRect(p, 120.5, 52.5, 195, 213, 6); }, Rgb(kPcbEdge), 1);
    FillPath(cr, [](cairo_t* p) { RoundedRect(p, 186, 86, 58, 58, 5); }, Rgb(kMetal));
    StrokePath(cr, [](cairo_t* p) { cairo_arc(p, 215, 115, 20, 0, 2 * M_PI); }, Rgb(kMetalLight), 2);
    for (int i = 0; i < 4; ++i)
        FillPath(cr, [i](cairo_t* p) { RoundedRect(p, 262 + i * 10, 70, 6, 110, 2); }, Rgb(i % 2 ? 0x39414C : 0x1B1F25));
    // The graphics card.
    FillVertical(cr, [](cairo_t* p) { RoundedRect(p, 104, 204, 212, 44, 5); }, Rgb(kSurfaceHover), Rgb(kSurfaceRaised),
                 204, 248);
    for (double x : {150.0, 214.0, 278.0}) {
        StrokePath(cr, [x](cairo_t* p) { cairo_arc(p, x, 226, 17, 0, 2 * M_PI); }, Rgb(0x0B0D10), 3);
    }
    // The front fans, and the power supply's shroud below.
    for (double y : {94.0, 180.0, 266.0}) Fan(cr, 76, y, 30);
    FillVertical(cr, [](cairo_t* p) { cairo_rectangle(p, 46, 300, 286, 72); }, Rgb(kSurfaceRaised), Rgb(kSurface), 300,
                 372);
    FillPath(cr, [](cairo_t* p) { cairo_rectangle(p, 46, 300, 286, 1.5); }, Rgb(0xFFFFFF, 0.08));
    cairo_restore(cr);
    // The LED strip along the top edge of the glass, every LED its own hue.
    constexpr int kLeds = 24;
    for (int i = 0; i < kLeds; ++i) {
        const double x = 66 + i * 10.4;
        const Colour hue = HueColour(i * 360.0 / kLeds);
        Glow(c, [x](cairo_t* p) { cairo_arc(p, x, 38, 4.5, 0, 2 * M_PI); }, WithAlpha(hue, 0.9), 7);
    }
    FillPath(cr, [](cairo_t* p) { RoundedRect(p, 58, 34, 260, 8, 4); }, Rgb(0x0B0D10));
    for (int i = 0; i < kLeds; ++i) {
        const double x = 66 + i * 10.4;
        FillPath(cr, [x](cairo_t* p) { cairo_arc(p, x, 38, 2.4, 0, 2 * M_PI); },
                 Mix(HueColour(i * 360.0 / kLeds), Rgb(0xFFFFFF), 0.35));
    }
    // A sheen on the glass.
    FillPath(cr, [](cairo_t* p) {
        cairo_move_to(p, 230, 28);
        cairo_line_to(p, 270, 28);
        cairo_line_to(p, 150, 372);
        cairo_line_to(p, 110, 372);
        cairo_close_path(p);
    }, Rgb(0xFFFFFF, 0.035));
    StrokePath(cr, [](cairo_t* p) { RoundedRect(p, 46.5, 28.5, 285, 343, 8); }, Rgb(kLine), 1);
}

}  // namespace

std::vector<Picture> PanelLayoutPictures() {
    std::vector<Picture> pictures = {
        {"Frmnorvikledpanel/Dot.png", 13, 13, Dot},
        {"Frmnorvikledpanel/Hint.png", 320, 34, Hint},
        {"Frmrgbtrackpanel/Frame.png", 73, 285, BarFrame},
        {"Frmrgbtrackpanel/Track.png", 10, 261, BarTrack},
        {"Frmrgbtrackpanel/Thumb.png", 22, 22, [](Canvas& c) { BarThumb(c, ThumbState::Normal); }},
        {"Frmrgbtrackpanel/ThumbHot.png", 22, 22, [](Canvas& c) { BarThumb(c, ThumbState::Hot); }},
        {"Frmrgbtrackpanel/ThumbPressed.png", 22, 22, [](Canvas& c) { BarThumb(c, ThumbState::Pressed); }},
        {"Frmmotherboardpanel/Board.png", 372, 450, StandInBoard},
        {"Frmzentrafixpanel/Machine.png", 378, 409, Machine},
    };
    const char* names[3] = {"Red", "Green", "Blue"};
    for (int i = 0; i < 3; ++i)
        pictures.push_back({std::string("Frmrgbtrackpanel/") + names[i] + ".png", 10, 261,
                            [i](Canvas& c) { BarDone(c, kBarColours[i]); }});
    return pictures;
}

}  // namespace assets
