// The board models of the maker: each board's picture (372 x 450, the board
// panel's own size) with its lighting zones drawn as separate pictures that
// the board panel lays over it: heat sinks with their light bars, and LED
// strips on the headers at the board's lower edge. Zone pictures carry a
// margin for their glow; the positions in each Model.xml are those below
// less that margin.
//
// Light pictures are white with alpha: the panel recolours every pixel in
// its channel's colour and keeps the alpha.
#include <cmath>
#include <string>
#include <vector>

#include "tools/assets/Art.h"
#include "tools/assets/Canvas.h"
#include "tools/assets/Look.h"

namespace assets {
namespace {

using namespace look;

// Size of both board pictures, and the space in which every zone, strip and connector position
// below is given. Those positions may lie outside it: each strip body starts at y 478, below the
// board's 450.
constexpr int kBoardWidth = 372;
constexpr int kBoardHeight = 450;
// Added on every side of a heat sink's block bounds to get its picture. The Velo vrm bounds
// {76,16,172,196} become {70,10,184,208}, so that picture is 184 x 208 with its corner at board
// point (70,10).
constexpr double kZoneMargin = 6;   // around a heat sink picture
// Added around a light bar's box and around a strip body. An m2 bar of height 0, such as Velo's
// {44,282,180,0}, becomes a {32,270,204,24} picture.
constexpr double kLightMargin = 12; // around a light picture

// A rectangle in board pixels: x and y give its top-left corner, w and h its extent.
struct Box {
    double x, y, w, h;
};

// Which way a metal block's grooves run. Across stacks horizontal grooves down the block, Down
// sets vertical grooves side by side, and None leaves the block plain.
enum class Fins { Across, Down, None };

struct Block {
    Box box;
    Fins fins;
};

// A lit zone of metal: its blocks make one picture and its stroked light bar another. Pictures
// sizes the light picture from lightBox alone, so lightBox must enclose the bar's path; each board
// below sets it by hand to the path's extent.
struct HeatSink {
    std::string stem;              // <stem>.png, <stem>_selected.png, <stem>_light.png, <stem>_light_selected.png
    // Bounds of these give the zone picture's rectangle, so a heat sink needs at least one block.
    // With none, Bounds returns a box at 1e9 with negative width and height.
    std::vector<Block> blocks;     // board coordinates
    PathFn light;                  // the light bar, stroked; board coordinates
    Box lightBox;                  // what the light bar covers
    std::string engraving;         // text on the largest block, or empty
};

// An LED strip: a header on the board and a body hanging below it, drawn as separate pictures.
// LedX divides by leds - 1, so leds must be at least 2; the strips below have five to twelve.
struct Strip {
    std::string stem;  // <stem>_connector.png, <stem>.png, ...
    Box header;        // the header on the board
    Box body;          // the strip below the board
    int leds;
};

// Where the board's fixed parts sit.
struct Slot {
    Box box;
    bool armoured;
};

// The parts every board draws in the same way but at its own places. Memory slots start at memoryX
// and step 14 px to the right, so four slots at 268 end at 319. Sata and battery positions are
// single points that SataPorts and Battery draw from.
struct Layout {
    Box socket;
    double memoryX, memoryTop, memoryLength;
    int memorySlots;
    Box power;               // the main power connector
    Box frontPanel;          // the front panel header
    std::vector<Slot> pcie;  // in drawing order
    double sataX, sataY;
    double batteryX, batteryY;
};

// Built by brace initialisation in declaration order: folder, name, amd, both colours, then an
// empty layout and lists that each board fills afterwards. amd only changes how Socket draws.
struct Board {
    std::string folder;
    std::string name;
    bool amd;
    u32 pcbTop, pcbBottom;  // the board's colour, top to bottom
    Layout layout;
    std::vector<HeatSink> heatSinks;
    std::vector<Strip> strips;
};

// Grows a box by margin on each side: {10,20,30,40} with 6 becomes {4,14,42,52}.
Box Around(const Box& b, double margin) { return {b.x - margin, b.y - margin, b.w + 2 * margin, b.h + 2 * margin}; }

// The smallest box holding every block. For Velo's vrm, {76,16,172,42} and {76,58,42,154} give x
// 76..248 and y 16..212, so the result is {76,16,172,196}.
Box Bounds(const std::vector<Block>& blocks) {
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const auto& b : blocks) {
        x0 = std::min(x0, b.box.x);
        y0 = std::min(y0, b.box.y);
        x1 = std::max(x1, b.box.x + b.box.w);
        y1 = std::max(y1, b.box.y + b.box.h);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Runs `path` in board coordinates on a picture whose top-left corner lies
// at `origin` of the board.
PathFn Shifted(const PathFn& path, const Box& origin) {
    // Copies path and origin into the closure, so the result outlives its arguments. Translating
    // by minus the origin puts board point (origin.x, origin.y) at the picture's (0,0), and
    // save/restore keeps the shift from reaching the caller's later drawing.
    return [path, origin](cairo_t* cr) {
        cairo_save(cr);
        cairo_translate(cr, -origin.x, -origin.y);
        path(cr);
        cairo_restore(cr);
    };
}

// A rounded-rectangle path for a box with corner radius r, captured by value so it can be handed
// to the fill, stroke and glow helpers.
PathFn BoxPath(const Box& b, double r) { return [b, r](cairo_t* cr) { RoundedRect(cr, b.x, b.y, b.w, b.h, r); }; }

// ---- board parts ----

void MetalBlock(cairo_t* cr, const Block& block, bool dim) {
    const Box& b = block.box;
    // Dim steps both gradient stops one shade down the metal colours; the board picture uses it so
    // that its heat sinks stay muted under the zone pictures laid over them.
    const Colour top = Rgb(dim ? kMetal : kMetalLight), bottom = Rgb(dim ? kMetalDark : kMetal);
    FillVertical(cr, BoxPath(b, 4), top, bottom, b.y, b.y + b.h);
    cairo_save(cr);
    // The clip keeps groove strips inside the rounded corners; the restore below lifts it before
    // the outline is stroked.
    RoundedRect(cr, b.x, b.y, b.w, b.h, 4);
    cairo_clip(cr);
    const Colour groove = Rgb(0x000000, dim ? 0.30 : 0.22);
    // Grooves 1.5 px thick every 5 px, starting 6 px in and stopping 3 px short of the far edge.
    // For Velo's vrm side block, with top 58 and height 154, they run from y 64 while y < 209.
    if (block.fins == Fins::Across)
        for (double y = b.y + 6; y < b.y + b.h - 3; y += 5)
            FillPath(cr, [&](cairo_t* p) { cairo_rectangle(p, b.x + 3, y, b.w - 6, 1.5); }, groove);
    if (block.fins == Fins::Down)
        for (double x = b.x + 6; x < b.x + b.w - 3; x += 5)
            FillPath(cr, [&](cairo_t* p) { cairo_rectangle(p, x, b.y + 3, 1.5, b.h - 6); }, groove);
    cairo_restore(cr);
    // Inset by half a pixel so the 1 px outline falls on whole pixels inside the block.
    StrokePath(cr, BoxPath({b.x + 0.5, b.y + 0.5, b.w - 1, b.h - 1}, 4), Rgb(0x000000, 0.45), 1);
    FillPath(cr, [&](cairo_t* p) { cairo_rectangle(p, b.x + 3, b.y + 1, b.w - 6, 1); }, Rgb(0xFFFFFF, dim ? 0.08 : 0.18));
}

void HeatSinkShape(cairo_t* cr, const HeatSink& hs, bool dim) {
    for (const auto& block : hs.blocks) MetalBlock(cr, block, dim);
    // Engravings appear only on undimmed zone pictures, never on the board picture beneath them.
    if (hs.engraving.empty() || dim) return;
    const Box b = Bounds(hs.blocks);
    // Centred across the heat sink's whole bounds and set 10 px above their bottom edge.
    Text(cr, hs.engraving, b.x + b.w / 2, b.y + b.h - 10, 9, Rgb(0x000000, 0.45), true, 0.5, 2.5);
}

void Hole(cairo_t* cr, double x, double y) {
    FillPath(cr, [&](cairo_t* p) { cairo_arc(p, x, y, 6, 0, 2 * M_PI); }, Rgb(0x8E96A0));
    FillPath(cr, [&](cairo_t* p) { cairo_arc(p, x, y, 3.2, 0, 2 * M_PI); }, Rgb(kPlastic));
}

void Pcb(cairo_t* cr, const Board& board) {
    // The PCB fills the whole picture. The 2 px edge is stroked 1 px in, so it lies fully inside
    // the 372 x 450 area.
    FillVertical(cr, BoxPath({0, 0, kBoardWidth, kBoardHeight}, 10), Rgb(board.pcbTop), Rgb(board.pcbBottom), 0,
                 kBoardHeight);
    StrokePath(cr, BoxPath({1, 1, kBoardWidth - 2, kBoardHeight - 2}, 9), Rgb(kPcbEdge), 2);
    // Six mounting holes, each a ring drawn by Hole.
    for (auto [x, y] : {std::pair{16.0, 16.0}, {356, 16}, {16, 272}, {356, 262}, {16, 434}, {356, 434}}) Hole(cr, x, y);
}

void RearIo(cairo_t* cr) {
    FillPath(cr, BoxPath({6, 26, 58, 176}, 3), Rgb(0x1F242B));
    const double rows[] = {34, 60, 86, 116, 150};
    // The row at 116 is 26 px tall and gets no inner bar; the other rows are 18 px. Rows above 80
    // take the first bar colour.
    const auto height = [](double y) { return y == 116 ? 26.0 : 18.0; };
    for (double y : rows) {
        FillPath(cr, BoxPath({12, y, 46, height(y)}, 2), Rgb(0x0B0D10));
        StrokePath(cr, BoxPath({12.5, y + 0.5, 45, height(y) - 1}, 2), Rgb(0x6B7480), 1);
        if (y != 116) FillPath(cr, BoxPath({18, y + 6, 34, 5}, 1), Rgb(y < 80 ? 0x2F6FE0 : 0xE6EDF3, 0.85));
    }
    // Three jacks at x 18, 32 and 46 on y 186, each a coloured disc with a dark centre.
    for (int i = 0; i < 3; ++i) {
        const double x = 18 + i * 14;
        FillPath(cr, [&](cairo_t* p) { cairo_arc(p, x, 186, 5, 0, 2 * M_PI); }, Rgb(i == 0 ? 0x3CC46E : i == 1 ? 0x5BA7FF : 0xFF8FA3));
        FillPath(cr, [&](cairo_t* p) { cairo_arc(p, x, 186, 2, 0, 2 * M_PI); }, Rgb(0x0B0D10));
    }
}

void Socket(cairo_t* cr, const Box& s, bool amd) {
    FillPath(cr, BoxPath(s, 6), Rgb(0x2A313A));
    StrokePath(cr, BoxPath({s.x + 0.5, s.y + 0.5, s.w - 1, s.h - 1}, 6), Rgb(0x6B7480), 1);
    // The pin field sits 14 px inside the socket. Pins step 5 px within it: Velo's 110 px socket
    // gives an 82 px field and 15 by 15 pins.
    const Box field{s.x + 14, s.y + 14, s.w - 28, s.h - 28};
    FillPath(cr, BoxPath(field, 3), Rgb(amd ? 0xC9C2AE : 0x1A1E24));
    const Colour pin = amd ? Rgb(0x8C8470) : Rgb(0xB08D3C, 0.9);
    for (double y = field.y + 5; y < field.y + field.h - 3; y += 5)
        for (double x = field.x + 5; x < field.x + field.w - 3; x += 5)
            FillPath(cr, [&](cairo_t* p) { cairo_rectangle(p, x, y, 1.4, 1.4); }, pin);
    // Amd sockets get a light field and a lever line down the right edge; the others get a dark
    // square, 28 px across, in the field's centre.
    if (amd) {
        StrokePath(cr, [&](cairo_t* p) {
            cairo_move_to(p, s.x + s.w - 4, s.y + 10);
            cairo_line_to(p, s.x + s.w - 4, s.y + s.h - 4);
        }, Rgb(0x9AA3AE), 2.5);
    } else {
        FillPath(cr, BoxPath({field.x + field.w / 2 - 14, field.y + field.h / 2 - 14, 28, 28}, 2), Rgb(0x12161B));
    }
}

void MemorySlots(cairo_t* cr, double x0, double top, double length, int slots) {
    for (int i = 0; i < slots; ++i) {
        const double x = x0 + i * 14;
        // Alternate slots take the two body colours. Each slot gets a dark groove and a clip 6 px
        // beyond each end.
        FillPath(cr, BoxPath({x, top, 9, length}, 2), Rgb(i % 2 ? 0x39414C : 0x1B1F25));
        FillPath(cr, BoxPath({x + 3, top + 4, 3, length - 8}, 1), Rgb(0x07080A));
        FillPath(cr, BoxPath({x - 1, top - 6, 11, 7}, 2), Rgb(0x8E96A0));
        FillPath(cr, BoxPath({x - 1, top + length - 1, 11, 7}, 2), Rgb(0x8E96A0));
    }
}

void Connector(cairo_t* cr, const Box& b, int columns, int rows) {
    FillPath(cr, BoxPath(b, 2), Rgb(0x0B0D10));
    StrokePath(cr, BoxPath({b.x + 0.5, b.y + 0.5, b.w - 1, b.h - 1}, 2), Rgb(0x39414C), 1);
    // Pins are 4 x 4 squares centred in equal cells. The 2 x 8 power connector on an 18 x 64 box
    // has 9 x 8 cells.
    const double dx = b.w / columns, dy = b.h / rows;
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            FillPath(cr, BoxPath({b.x + c * dx + dx / 2 - 2, b.y + r * dy + dy / 2 - 2, 4, 4}, 1), Rgb(0x3A424D));
}

void PcieSlot(cairo_t* cr, const Box& b, bool armoured) {
    FillPath(cr, BoxPath(b, 2), Rgb(0x0B0D10));
    FillPath(cr, BoxPath({b.x + 3, b.y + b.h / 2 - 1, b.w - 6, 2}, 1), Rgb(0x2A313A));
    // The armoured outline is stroked 1.5 px outside the slot, and the latch juts 2 px past each
    // long side at the right end.
    if (armoured) StrokePath(cr, BoxPath({b.x - 1.5, b.y - 1.5, b.w + 3, b.h + 3}, 3), Rgb(0xA3ACB7), 1.5);
    FillPath(cr, BoxPath({b.x + b.w - 2, b.y - 2, 8, b.h + 4}, 2), Rgb(0x8E96A0));
}

void Audio(cairo_t* cr) {
    cairo_save(cr);
    const double dash[] = {3, 3};
    // Dash state persists in a cairo context. The save/restore around it leaves every later stroke
    // solid.
    cairo_set_dash(cr, dash, 2, 0);
    StrokePath(cr, [](cairo_t* p) {
        cairo_move_to(p, 6, 364);
        cairo_line_to(p, 118, 364);
        cairo_line_to(p, 118, 444);
    }, Rgb(0xD4A84A, 0.55), 1.2);
    cairo_restore(cr);
    FillPath(cr, BoxPath({44, 384, 18, 18}, 2), Rgb(0x0B0D10));
    Text(cr, "AUDIO", 14, 380, 7, Rgb(kSilk), true, 0, 1.2);
    for (int i = 0; i < 4; ++i) {
        // Four jacks in a 2 x 2 grid, 18 px apart, starting at (76,382).
        const double x = 76 + (i % 2) * 18, y = 382 + (i / 2) * 18;
        FillPath(cr, [&](cairo_t* p) { cairo_arc(p, x, y, 6, 0, 2 * M_PI); }, Rgb(0xC9A44E));
        FillPath(cr, [&](cairo_t* p) { cairo_arc(p, x, y, 4.5, 0, 2 * M_PI); }, Rgb(0xE0C27A));
    }
}

void Battery(cairo_t* cr, double x, double y) {
    FillPath(cr, [&](cairo_t* p) { cairo_arc(p, x, y, 13, 0, 2 * M_PI); }, Rgb(0xA3ACB7));
    StrokePath(cr, [&](cairo_t* p) { cairo_arc(p, x, y, 9, 0, 2 * M_PI); }, Rgb(0xC8CFD7), 1);
}

void SataPorts(cairo_t* cr, double x, double y) {
    for (int i = 0; i < 4; ++i) {
        // Four ports stacked 14 px apart, each 11 px tall.
        const Box b{x, y + i * 14, 20, 11};
        FillPath(cr, BoxPath(b, 1.5), Rgb(0x0B0D10));
        FillPath(cr, BoxPath({b.x + 4, b.y + 4, 12, 3}, 1), Rgb(0x39414C));
    }
}

void StripHeader(cairo_t* cr, const Strip& s) {
    Connector(cr, s.header, 4, 1);
    // Label centred 4 px above the header.
    Text(cr, "ARGB", s.header.x + s.header.w / 2, s.header.y - 4, 6.5, Rgb(kSilk), true, 0.5, 0.8);
}

void BoardPicture(Canvas& c, const Board& board, bool selected) {
    cairo_t* cr = c.Cr();
    // Painter's order: each later part covers the earlier ones. Heat sinks come last, dimmed, so
    // the undimmed zone pictures can sit exactly over them.
    Pcb(cr, board);
    RearIo(cr);
    const Layout& l = board.layout;
    Socket(cr, l.socket, board.amd);
    MemorySlots(cr, l.memoryX, l.memoryTop, l.memoryLength, l.memorySlots);
    Connector(cr, l.power, 2, 8);
    for (const Slot& slot : l.pcie) PcieSlot(cr, slot.box, slot.armoured);
    SataPorts(cr, l.sataX, l.sataY);
    Battery(cr, l.batteryX, l.batteryY);
    // This connector's box is fixed and does not come from the layout.
    Connector(cr, {256, 4, 28, 10}, 4, 1);  // processor power
    Audio(cr);
    Connector(cr, l.frontPanel, 5, 1);
    for (const auto& s : board.strips) StripHeader(cr, s);
    Text(cr, board.name, 360, 378, 8, Rgb(kSilk), true, 1, 1.6);
    for (const auto& hs : board.heatSinks) HeatSinkShape(cr, hs, true);
    if (selected) {
        // The selection border is stroked 1.5 px in at width 2, so it lies just inside the
        // picture's edge.
        Glow(c, BoxPath({3, 3, kBoardWidth - 6, kBoardHeight - 6}, 9), Rgb(kAccent, 0.6), 8, 3);
        StrokePath(cr, BoxPath({1.5, 1.5, kBoardWidth - 3, kBoardHeight - 3}, 9), Rgb(kAccent), 2);
    }
}

// ---- zones ----

void HeatSinkPicture(Canvas& c, const HeatSink& hs, bool selected) {
    // The same rectangle Pictures uses to size this picture, so the blocks land inside it.
    const Box origin = Around(Bounds(hs.blocks), kZoneMargin);
    cairo_t* cr = c.Cr();
    if (selected)
        for (const auto& block : hs.blocks)
            Glow(c, Shifted(BoxPath(block.box, 4), origin), Rgb(kAccent, 0.9), 8);
    cairo_save(cr);
    cairo_translate(cr, -origin.x, -origin.y);
    HeatSinkShape(cr, hs, false);
    if (selected)
        for (const auto& block : hs.blocks)
            StrokePath(cr, BoxPath({block.box.x + 0.75, block.box.y + 0.75, block.box.w - 1.5, block.box.h - 1.5}, 4),
                       Rgb(kAccent), 1.5);
    cairo_restore(cr);
}

// A light bar: a bright core in a halo, white, for the panel to colour.
void LightPicture(Canvas& c, const PathFn& path, const Box& origin, bool selected) {
    // origin is the light box with its margin, as Pictures computes it. The bar path is in board
    // coordinates.
    const PathFn local = Shifted(path, origin);
    // Round caps and joins apply to both the glow and the core stroke below; the selected bar is
    // brighter, wider and glows further.
    cairo_set_line_cap(c.Cr(), CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(c.Cr(), CAIRO_LINE_JOIN_ROUND);
    Glow(c, local, Rgb(0xFFFFFF, selected ? 0.95 : 0.7), selected ? 12 : 8, selected ? 9 : 6);
    StrokePath(c.Cr(), local, Rgb(0xFFFFFF), selected ? 4 : 2.6);
}

// A strip's body, state and light pictures all share this rectangle. With margin 12 the body
// always starts at (12,12) inside them.
Box StripOrigin(const Strip& s) { return Around(s.body, kLightMargin); }

// The end LEDs sit 14 px inside the body, and the others are spaced evenly between them. Velo
// strip1, body x 28 and width 178 with 8 LEDs, puts LEDs at 42 + i * 150/7, from 42 to 192.
double LedX(const Strip& s, int i) { return s.body.x + 14 + i * (s.body.w - 28) / (s.leds - 1); }

void StripBody(Canvas& c, const Strip& s, bool selected) {
    const Box o = StripOrigin(s);
    // The body rectangle moved into picture coordinates.
    const Box b{s.body.x - o.x, s.body.y - o.y, s.body.w, s.body.h};
    cairo_t* cr = c.Cr();
    if (selected) Glow(c, BoxPath(b, 7), Rgb(kAccent, 0.9), 10);
    // A dark glow offset 3 px down, serving as the strip's shadow.
    Glow(c, BoxPath({b.x, b.y + 3, b.w, b.h}, 7), Rgb(0x000000, 0.6), 6);
    FillVertical(cr, BoxPath(b, 7), Rgb(0x1A1F26), Rgb(0x0E1115), b.y, b.y + b.h);
    StrokePath(cr, BoxPath({b.x + 0.5, b.y + 0.5, b.w - 1, b.h - 1}, 7), selected ? Rgb(kAccent) : Rgb(kLine), selected ? 1.5 : 1);
    for (int i = 0; i < s.leds; ++i) {
        const double x = LedX(s, i) - o.x, y = b.y + b.h / 2;
        FillPath(cr, BoxPath({x - 5.5, y - 5.5, 11, 11}, 2), Rgb(0xD9D4C7));
        FillPath(cr, [&](cairo_t* p) { cairo_arc(p, x, y, 3.6, 0, 2 * M_PI); }, Rgb(0xF4F1E8));
        // A short link reaches 9 to 15 px right of each LED but the last. Links stop short of the
        // next pad, whose left edge is at least 15.9 px away for Velo's spacing.
        if (i + 1 < s.leds)
            FillPath(cr, BoxPath({x + 9, y - 1.5, 6, 3}, 0.5), Rgb(0x3A424D));
    }
}

void StripLight(Canvas& c, const Strip& s, bool selected) {
    const Box o = StripOrigin(s);
    cairo_t* cr = c.Cr();
    const double y = s.body.y + s.body.h / 2 - o.y;
    // Selection adds one wide glow along the strip under the per-LED glows.
    if (selected)
        Glow(c, BoxPath({s.body.x - o.x + 4, y - 7, s.body.w - 8, 14}, 7), Rgb(0xFFFFFF, 0.55), 12);
    for (int i = 0; i < s.leds; ++i) {
        const double x = LedX(s, i) - o.x;
        Glow(c, [&](cairo_t* p) { cairo_arc(p, x, y, selected ? 8 : 6, 0, 2 * M_PI); }, Rgb(0xFFFFFF, 0.8), selected ? 10 : 7);
        FillPath(cr, [&](cairo_t* p) { cairo_arc(p, x, y, selected ? 4.5 : 3.8, 0, 2 * M_PI); }, Rgb(0xFFFFFF));
    }
}

// Unlit LEDs: a grey dot of the same radius as an unselected lit core, at the same centres.
void StripOff(Canvas& c, const Strip& s) {
    const Box o = StripOrigin(s);
    const double y = s.body.y + s.body.h / 2 - o.y;
    for (int i = 0; i < s.leds; ++i) {
        const double x = LedX(s, i) - o.x;
        FillPath(c.Cr(), [&](cairo_t* p) { cairo_arc(p, x, y, 3.8, 0, 2 * M_PI); }, Rgb(0x6E6A60));
    }
}

// The header's plug and a cable down into the strip's left end.
Box ConnectorBox(const Strip& s) { return {s.header.x - 4, s.header.y - 4, s.header.w + 8, s.body.y + 8 - (s.header.y - 4)}; }

void StripConnector(Canvas& c, const Strip& s) {
    // The plug's picture starts 4 px up and left of the header and reaches 8 px into the body's
    // top. Velo strip1 gives {32,420,32,66}.
    const Box o = ConnectorBox(s);
    cairo_t* cr = c.Cr();
    // The header's centre in picture x; Velo strip1 gives 36 + 12 - 32 = 16.
    const double mid = s.header.x + s.header.w / 2 - o.x;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Three wires 3.2 px apart run from the header's bottom (local y header.h + 4) to the
    // picture's foot. They are drawn first so that the plug covers their upper ends.
    for (int i = -1; i <= 1; ++i)
        StrokePath(cr, [&](cairo_t* p) {
            cairo_move_to(p, mid + i * 3.2, s.header.h + 4);
            cairo_line_to(p, mid + i * 3.2, o.h);
        }, Rgb(i == 0 ? 0x3A424D : 0x262C34), 2.6);
    // The plug reaches 4 px beyond the header on every side, with a lighter inset face.
    FillPath(cr, BoxPath({0, 0, o.w, s.header.h + 10}, 3), Rgb(0xE8E4D8));
    FillPath(cr, BoxPath({3, 3, o.w - 6, s.header.h + 4}, 2), Rgb(0xCFC9B8));
}

// ---- the boards ----

Board Velo() {
    // Folder, printed name, amd flag and the top and bottom PCB colours. The layout, heat sinks
    // and strips are filled in after.
    Board b{"BrackenVelo", "BRACKEN VELO", false, 0x151A20, kPcb, {}, {}, {}};
    // Layout in field order: socket box; memory x, top, length and slot count; power; front panel;
    // PCIe slots; sata x, y; battery x, y.
    b.layout = {{130, 74, 110, 110}, 268, 30, 220, 4, {342, 92, 18, 64}, {300, 428, 40, 10},
                {{{22, 236, 236, 12}, true}, {{22, 304, 64, 10}, false}, {{22, 340, 236, 12}, true}},
                350, 300, 208, 394};
    b.heatSinks.push_back({"vrm",
                           {{{76, 16, 172, 42}, Fins::Down}, {{76, 58, 42, 154}, Fins::Across}},
                           [](cairo_t* p) {
                               cairo_move_to(p, 107, 200);
                               cairo_line_to(p, 107, 47);
                               cairo_line_to(p, 238, 47);
                           },
                           {107, 47, 131, 153},
                           ""});
    b.heatSinks.push_back({"chipset",
                           {{{262, 278, 84, 84}, Fins::None}},
                           [](cairo_t* p) { cairo_arc(p, 304, 314, 22, 0, 2 * M_PI); },
                           {282, 292, 44, 44},
                           "VELO"});
    b.heatSinks.push_back({"m2",
                           {{{34, 260, 200, 28}, Fins::Across}},
                           [](cairo_t* p) {
                               cairo_move_to(p, 44, 282);
                               cairo_line_to(p, 224, 282);
                           },
                           {44, 282, 180, 0},
                           ""});
    // Each strip body lies below the board (y 478 > 450), so it is drawn only in its own pictures.
    b.strips.push_back({"strip1", {36, 424, 24, 10}, {28, 478, 178, 32}, 8});
    b.strips.push_back({"strip2", {234, 424, 24, 10}, {226, 478, 178, 32}, 8});
    return b;
}

Board Arca() {
    Board b{"BrackenArca", "BRACKEN ARCA", true, 0x151A20, kPcb, {}, {}, {}};
    b.layout = {{126, 76, 116, 116}, 266, 30, 224, 4, {342, 96, 18, 62}, {300, 428, 40, 10},
                {{{22, 236, 236, 12}, true}, {{22, 300, 64, 10}, false}, {{22, 340, 236, 12}, false}},
                350, 300, 208, 394};
    b.heatSinks.push_back({"vrm",
                           {{{74, 14, 178, 46}, Fins::Down}},
                           [](cairo_t* p) {
                               cairo_move_to(p, 86, 50);
                               cairo_line_to(p, 240, 50);
                           },
                           {86, 50, 154, 0},
                           ""});
    b.heatSinks.push_back({"chipset",
                           {{{150, 258, 196, 72}, Fins::None}},
                           [](cairo_t* p) {
                               cairo_move_to(p, 164, 318);
                               cairo_line_to(p, 204, 272);
                               cairo_line_to(p, 332, 272);
                           },
                           {164, 272, 168, 46},
                           "ARCA"});
    b.heatSinks.push_back({"io_cover",
                           {{{6, 20, 64, 186}, Fins::Across}},
                           [](cairo_t* p) {
                               cairo_move_to(p, 60, 34);
                               cairo_line_to(p, 60, 192);
                           },
                           {60, 34, 0, 158},
                           ""});
    b.strips.push_back({"strip1", {30, 424, 24, 10}, {16, 478, 124, 32}, 6});
    b.strips.push_back({"strip2", {166, 424, 24, 10}, {152, 478, 124, 32}, 6});
    b.strips.push_back({"strip3", {302, 424, 24, 10}, {288, 478, 124, 32}, 6});
    return b;
}

// The maker's older Intel board: one strip header, no zone on channel 1.
Board Tarn() {
    Board b{"BrackenTarn", "BRACKEN TARN", false, 0x1D1A16, 0x13110E, {}, {}, {}};
    b.layout = {{122, 72, 118, 118}, 262, 26, 226, 4, {342, 94, 18, 64}, {300, 428, 40, 10},
                {{{22, 252, 236, 12}, true}, {{22, 296, 236, 12}, false}, {{22, 340, 236, 12}, true}},
                350, 300, 236, 400};
    b.heatSinks.push_back({"pch",
                           {{{274, 268, 68, 84}, Fins::Across}},
                           [](cairo_t* p) { RoundedRect(p, 286, 280, 44, 40, 4); },
                           {286, 280, 44, 40},
                           "TARN"});
    b.heatSinks.push_back({"vrm",
                           {{{86, 14, 150, 44}, Fins::Down}, {{72, 64, 40, 118}, Fins::Across}},
                           [](cairo_t* p) {
                               cairo_move_to(p, 98, 48);
                               cairo_line_to(p, 224, 48);
                               cairo_move_to(p, 82, 76);
                               cairo_line_to(p, 82, 170);
                           },
                           {82, 48, 142, 122},
                           ""});
    b.strips.push_back({"strip1", {40, 424, 24, 10}, {32, 478, 340, 32}, 12});
    return b;
}

// The Quillon line's AMD board with dual BIOS: two grouped strips and a
// third header on a channel of its own.
Board Ts6() {
    Board b{"QuillonTS6", "QUILLON TS6", true, 0x141C28, 0x0D131B, {}, {}, {}};
    b.layout = {{128, 80, 112, 112}, 266, 30, 224, 4, {342, 96, 18, 62}, {300, 404, 40, 10},
                {{{22, 232, 236, 12}, true}, {{22, 290, 236, 12}, true}, {{22, 346, 236, 12}, false}},
                350, 300, 236, 400};
    b.heatSinks.push_back({"vrm",
                           {{{78, 12, 174, 40}, Fins::Down}, {{70, 58, 48, 146}, Fins::Down}},
                           [](cairo_t* p) {
                               cairo_move_to(p, 94, 192);
                               cairo_line_to(p, 94, 64);
                               cairo_curve_to(p, 94, 48, 104, 40, 120, 40);
                               cairo_line_to(p, 242, 40);
                           },
                           {94, 40, 148, 152},
                           ""});
    b.heatSinks.push_back({"chipset",
                           {{{268, 262, 78, 56}, Fins::None}, {{268, 318, 78, 36}, Fins::Across}},
                           [](cairo_t* p) {
                               cairo_move_to(p, 280, 306);
                               cairo_line_to(p, 334, 274);
                           },
                           {280, 274, 54, 32},
                           "TS6"});
    b.strips.push_back({"strip1", {28, 424, 24, 10}, {16, 478, 120, 32}, 5});
    b.strips.push_back({"strip2", {160, 424, 24, 10}, {148, 478, 120, 32}, 5});
    b.strips.push_back({"strip3", {286, 424, 24, 10}, {280, 478, 124, 32}, 5});
    return b;
}

// The Quillon line's smaller AMD board: two memory slots, one strip.
Board BasisLt() {
    Board b{"QuillonBasisLT", "QUILLON BASIS/LT", true, 0x16201C, 0x0F1613, {}, {}, {}};
    b.layout = {{118, 84, 108, 108}, 262, 34, 216, 2, {342, 98, 18, 60}, {300, 428, 40, 10},
                {{{22, 244, 236, 12}, true}, {{22, 316, 64, 10}, false}},
                350, 300, 200, 345};
    b.heatSinks.push_back({"vrm",
                           {{{82, 16, 150, 44}, Fins::Down}},
                           [](cairo_t* p) {
                               cairo_move_to(p, 94, 52);
                               cairo_line_to(p, 220, 52);
                           },
                           {94, 52, 126, 0},
                           ""});
    b.heatSinks.push_back({"chipset",
                           {{{270, 274, 70, 70}, Fins::None}},
                           [](cairo_t* p) {
                               cairo_move_to(p, 305, 288);
                               cairo_line_to(p, 325, 322);
                               cairo_line_to(p, 285, 322);
                               // The closed triangle spans x 285..325 and y 288..322, matching the
                               // light box.
                               cairo_close_path(p);
                           },
                           {285, 288, 40, 34},
                           "LT"});
    b.heatSinks.push_back({"m2",
                           {{{40, 268, 200, 30}, Fins::Across}},
                           [](cairo_t* p) {
                               cairo_move_to(p, 50, 290);
                               cairo_line_to(p, 230, 290);
                           },
                           {50, 290, 180, 0},
                           ""});
    b.strips.push_back({"strip1", {36, 424, 24, 10}, {28, 478, 200, 32}, 8});
    return b;
}

// Rounds each picture size up so a fractional box is never cut short.
int Ceil(double v) { return static_cast<int>(std::ceil(v)); }

// Every picture of one board in order: the board, then four per heat sink, then six per strip.
// Velo thus yields 2 + 3 * 4 + 2 * 6 = 26. Each lambda holds its own copy of the board, heat sink
// or strip, so drawing can run after the Board is gone.
std::vector<Picture> Pictures(const Board& board) {
    std::vector<Picture> out;
    out.push_back({"board.png", kBoardWidth, kBoardHeight, [board](Canvas& c) { BoardPicture(c, board, false); }});
    out.push_back({"board_selected.png", kBoardWidth, kBoardHeight, [board](Canvas& c) { BoardPicture(c, board, true); }});
    for (const auto& hs : board.heatSinks) {
        const Box zone = Around(Bounds(hs.blocks), kZoneMargin);
        // Unlike the zone, the light picture is sized from lightBox, not from the path itself.
        const Box light = Around(hs.lightBox, kLightMargin);
        for (const bool selected : {false, true}) {
            const std::string suffix = selected ? "_selected.png" : ".png";
            out.push_back({hs.stem + suffix, Ceil(zone.w), Ceil(zone.h),
                           [hs, selected](Canvas& c) { HeatSinkPicture(c, hs, selected); }});
            out.push_back({hs.stem + "_light" + suffix, Ceil(light.w), Ceil(light.h),
                           [hs, light, selected](Canvas& c) { LightPicture(c, hs.light, light, selected); }});
        }
    }
    for (const auto& s : board.strips) {
        const Box body = StripOrigin(s), plug = ConnectorBox(s);
        // All five body-sized strip pictures share one size; only the connector picture differs.
        const int w = Ceil(body.w), h = Ceil(body.h);
        out.push_back({s.stem + "_connector.png", Ceil(plug.w), Ceil(plug.h), [s](Canvas& c) { StripConnector(c, s); }});
        out.push_back({s.stem + ".png", w, h, [s](Canvas& c) { StripBody(c, s, false); }});
        out.push_back({s.stem + "_selected.png", w, h, [s](Canvas& c) { StripBody(c, s, true); }});
        out.push_back({s.stem + "_light.png", w, h, [s](Canvas& c) { StripLight(c, s, false); }});
        out.push_back({s.stem + "_light_selected.png", w, h, [s](Canvas& c) { StripLight(c, s, true); }});
        out.push_back({s.stem + "_off.png", w, h, [s](Canvas& c) { StripOff(c, s); }});
    }
    return out;
}

}  // namespace

std::vector<ModelFolder> BoardModels() {
    std::vector<ModelFolder> models;
    // The boards are built, copied into each picture's closure, and listed in this order, each
    // under its folder name.
    for (const Board& board : {Velo(), Arca(), Tarn(), Ts6(), BasisLt()}) models.push_back({board.folder, Pictures(board)});
    return models;
}

}  // namespace assets
