// The solid part of a frame as rectangles (runs of non-key pixels per row,
// rows with the same runs merged into one band), and the process's window system.
#include <memory>
#include <mutex>

#include "ui/Host.h"
#include "ui/NullHost.h"

TShape SolidShape(const TPixmap& frame, TColor key) {
    TShape shape;
    u32 keyRgb = ArgbFromColor(key) & 0xFFFFFF;
    std::vector<TShapeRect> band;  // runs of the rows merged so far, all of one height
    auto flush = [&] { shape.insert(shape.end(), band.begin(), band.end()); };
    for (int y = 0; y < frame.Height(); ++y) {
        const u32* row = frame.Row(y);
        std::vector<TShapeRect> runs;
        for (int x = 0; x < frame.Width();) {
            if ((row[x] & 0xFFFFFF) == keyRgb && (row[x] >> 24) == 0xFF) {
                ++x;
                continue;
            }
            int start = x;
            while (x < frame.Width() && !((row[x] & 0xFFFFFF) == keyRgb && (row[x] >> 24) == 0xFF)) ++x;
            runs.push_back({start, y, x - start, 1});
        }
        bool same = runs.size() == band.size() &&
                    std::equal(runs.begin(), runs.end(), band.begin(), [](const TShapeRect& a, const TShapeRect& b) {
                        return a.X == b.X && a.Width == b.Width;
                    });
        if (same && !band.empty()) {
            for (TShapeRect& r : band) ++r.Height;
        } else {
            flush();
            band = std::move(runs);
        }
    }
    flush();
    return shape;
}

bool ShapeContains(const TShape& shape, int x, int y) {
    for (const TShapeRect& r : shape)
        if (x >= r.X && y >= r.Y && x < r.X + r.Width && y < r.Y + r.Height) return true;
    return false;
}

namespace ui {
namespace {

std::mutex systemLock;
std::unique_ptr<TWindowSystem> current;
bool chosen = false;

}  // namespace

TWindowSystem& WindowSystem() {
    std::lock_guard<std::mutex> guard(systemLock);
    if (!current) current = std::make_unique<TNullWindowSystem>();
    return *current;
}

void SetWindowSystem(std::unique_ptr<TWindowSystem> system) {
    std::lock_guard<std::mutex> guard(systemLock);
    current = std::move(system);
    chosen = current != nullptr;
}

bool HasWindowSystem() {
    std::lock_guard<std::mutex> guard(systemLock);
    return chosen;
}

}  // namespace ui
