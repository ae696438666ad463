// The colour wheel's repaint per mouse move of a drag: the square's
// gradient for the new hue (114 x 114 conversions and fills), the layers,
// the swatch and the copy to the window, off screen. Goal: at most 2 ms.
#include <benchmark/benchmark.h>

#include <cmath>

#include "app/Frmcolorwheelpanel.h"
#include "app/Gdihelper.h"
#include "app/bench/BenchInstallation.h"
#include "ui/Forms.h"
#include "ui/testing/UiTesting.h"

namespace {

void BM_WheelRepaintPerMouseMove(benchmark::State& state) {
    if (!appbench::TheInstallation().machine) {
        state.SkipWithError("no simulated board");
        return;
    }
    ui::testing::OffscreenSession session;
    TGdiHelper::Instance();
    TForm form(nullptr);
    form.SetBounds(0, 0, 945, 617);
    form.Show();
    auto* wheel = new TColorWheelPanel(&form);
    wheel->SetParent(&form);
    wheel->UpdateLayout();
    wheel->SetLeft(540);
    wheel->SetTop(3);

    // A drag around the ring: each move a new hue, so a new gradient.
    wheel->imgColorWheelMouseDown(nullptr, mbLeft, {}, 268, 150);
    int step = 0;
    for (auto _ : state) {
        const double a = (step++ % 360) * M_PI / 180;
        wheel->imgColorWheelMouseMove(nullptr, {}, static_cast<int>(150 + 118 * std::cos(a)),
                                      static_cast<int>(150 - 118 * std::sin(a)));
        benchmark::DoNotOptimize(wheel->Color);
    }
    wheel->imgColorWheelMouseUp(nullptr, mbLeft, {}, 268, 150);
    delete wheel;
    TGdiHelper::Release();
}
BENCHMARK(BM_WheelRepaintPerMouseMove)->Unit(benchmark::kMillisecond);

}  // namespace
