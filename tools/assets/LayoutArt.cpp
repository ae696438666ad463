// The pictures that come with Velarin's window layouts (bin/Layouts): the
// notice's icon and OK button, the firmware update dialog's background and
// its bar. Same look as the theme: dark slate, one cyan accent.
#include <cmath>
#include <string>
#include <vector>

#include "tools/assets/Art.h"
#include "tools/assets/Canvas.h"
#include "tools/assets/Look.h"

namespace assets {
namespace {

using namespace look;

// ---- the notice (a white card) ----

// A speaker in a cyan disc, with an amber badge: an audio driver that
// wants an update.
void NoticeIcon(Canvas& c) {
    cairo_t* cr = c.Cr();
    const auto disc = [](cairo_t* p) { cairo_arc(p, 62, 64, 50, 0, 2 * M_PI); };
    Glow(c, [](cairo_t* p) { cairo_arc(p, 62, 67, 50, 0, 2 * M_PI); }, Rgb(0x0B3B4A, 0.35), 6);
    FillVertical(cr, disc, Rgb(kAccent), Rgb(kAccentDeep), 14, 114);
    const Colour white = Rgb(0xFFFFFF);
    FillPath(cr, [](cairo_t* p) {
        RoundedRect(p, 34, 51, 14, 26, 3);
        cairo_new_sub_path(p);
        cairo_move_to(p, 46, 52);
        cairo_line_to(p, 64, 38);
        cairo_line_to(p, 64, 90);
        cairo_line_to(p, 46, 76);
        cairo_close_path(p);
    }, white);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    StrokePath(cr, [](cairo_t* p) { cairo_arc(p, 64, 64, 12, -M_PI / 4, M_PI / 4); }, white, 5);
    StrokePath(cr, [](cairo_t* p) { cairo_arc(p, 64, 64, 24, -M_PI / 4, M_PI / 4); }, white, 5);
    // The badge.
    FillPath(cr, [](cairo_t* p) { cairo_arc(p, 98, 98, 22, 0, 2 * M_PI); }, Rgb(0xFFFFFF));
    FillPath(cr, [](cairo_t* p) { cairo_arc(p, 98, 98, 18, 0, 2 * M_PI); }, Rgb(0xF5A524));
    FillPath(cr, [](cairo_t* p) { RoundedRect(p, 95.5, 86, 5, 15, 2.5); }, white);
    FillPath(cr, [](cairo_t* p) { cairo_arc(p, 98, 107, 3, 0, 2 * M_PI); }, white);
}

void OkButton(Canvas& c) {
    const auto button = [](cairo_t* p) { RoundedRect(p, 1, 1, 111, 40, 8); };
    Glow(c, [](cairo_t* p) { RoundedRect(p, 1, 3, 111, 40, 8); }, Rgb(0x0B3B4A, 0.3), 2);
    FillVertical(c.Cr(), button, Rgb(kAccent), Rgb(kAccentDeep), 1, 41);
}

// ---- the firmware update dialog ----

void WarningTriangle(cairo_t* cr, double cx, double cy) {
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    StrokePath(cr, [&](cairo_t* p) {
        cairo_move_to(p, cx, cy - 10);
        cairo_line_to(p, cx + 11, cy + 9);
        cairo_line_to(p, cx - 11, cy + 9);
        cairo_close_path(p);
    }, Rgb(kDanger), 2.2);
    FillPath(cr, [&](cairo_t* p) { RoundedRect(p, cx - 1.2, cy - 4, 2.4, 7.5, 1.2); }, Rgb(kDanger));
    FillPath(cr, [&](cairo_t* p) { cairo_arc(p, cx, cy + 6, 1.4, 0, 2 * M_PI); }, Rgb(kDanger));
}

// 420 x 200. The dialog draws its title at (71, 26), the blinking warning
// at (71, 77) and the bar at (16, 149) over it.
void DialogBackground(Canvas& c) {
    cairo_t* cr = c.Cr();
    FillVertical(cr, [&](cairo_t* p) { cairo_rectangle(p, 0, 0, c.Width(), c.Height()); }, Rgb(kWindowTop),
                 Rgb(kWindowBottom), 0, c.Height());
    cairo_pattern_t* light = cairo_pattern_create_radial(60, 30, 4, 60, 30, 260);
    const Colour accent = Rgb(kAccent);
    cairo_pattern_add_color_stop_rgba(light, 0, accent.r, accent.g, accent.b, 0.10);
    cairo_pattern_add_color_stop_rgba(light, 1, accent.r, accent.g, accent.b, 0.0);
    cairo_rectangle(cr, 0, 0, c.Width(), c.Height());
    cairo_set_source(cr, light);
    cairo_fill(cr);
    cairo_pattern_destroy(light);

    Mark(cr, 40, 41, 14);
    // The warning's band.
    FillPath(cr, [](cairo_t* p) { RoundedRect(p, 18, 72, 384, 40, 8); }, Rgb(kDanger, 0.08));
    StrokePath(cr, [](cairo_t* p) { RoundedRect(p, 18.5, 72.5, 383, 39, 8); }, Rgb(kDanger, 0.25), 1);
    WarningTriangle(cr, 40, 92);
    FillPath(cr, [](cairo_t* p) { cairo_rectangle(p, 16, 128, 388, 1); }, Rgb(kLineSoft));
    Text(cr, "Writing the controller's firmware", 16, 143, 11, Rgb(kTextMuted), false);
    Text(cr, "Velarin goes on when the update is done.", 210, 183, 11, Rgb(kTextMuted), false, 0.5);
    StrokePath(cr, [&](cairo_t* p) { cairo_rectangle(p, 0.5, 0.5, c.Width() - 1, c.Height() - 1); }, Rgb(kLine), 1);
}

// 386 x 10: a track with moving-looking accent stripes.
void DialogBar(Canvas& c) {
    cairo_t* cr = c.Cr();
    const auto track = [](cairo_t* p) { RoundedRect(p, 0, 0, 386, 10, 5); };
    FillHorizontal(cr, track, Rgb(kAccentDeep), Rgb(kAccent), 0, 386);
    cairo_save(cr);
    cairo_new_path(cr);
    track(cr);
    cairo_clip(cr);
    for (double x = -10; x < 396; x += 16) {
        FillPath(cr, [x](cairo_t* p) {
            cairo_move_to(p, x, 10);
            cairo_line_to(p, x + 7, 0);
            cairo_line_to(p, x + 14, 0);
            cairo_line_to(p, x + 7, 10);
            cairo_close_path(p);
        }, Rgb(0xFFFFFF, 0.18));
    }
    cairo_restore(cr);
}

}  // namespace

std::vector<Picture> LayoutPictures() {
    return {
        {"Frmmessagebox/Icon.png", 128, 128, NoticeIcon},
        {"Frmmessagebox/Ok.png", 113, 44, OkButton},
        {"Frmfirmwareupdate/Background.jpg", 420, 200, DialogBackground},
        {"Frmfirmwareupdate/Bar.png", 386, 10, DialogBar},
    };
}

}  // namespace assets
