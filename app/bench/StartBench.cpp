// Velarin from its start to its first frame on the default simulated board:
// the main window's construction (driver, ACPI), the catalogues, first show
// (checks, LED control, panels) and the first composed frame, off screen.
// The SMBus scripts' delays cost no time (they run on the simulated
// machine's clock); the process start and the display connection are left
// out. The counters give the
// resident memory after the first frame and the peak of the whole run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/Frmmain.h"
#include "app/bench/BenchInstallation.h"
#include "app/Gdihelper.h"
#include "driver/testing/Singletons.h"
#include "iodriver/Service.h"
#include "lighting/Config.h"
#include "lighting/Modelconf.h"
#include "lighting/Themeconf.h"
#include "lighting/Zentledcontrol.h"
#include "platform/Acpibase.h"
#include "platform/Mbplatform.h"
#include "platform/Smbiosbase.h"
#include "smbus/Smbus.h"
#include "ui/Layout.h"
#include "ui/testing/UiTesting.h"

namespace {

// Kilobytes of a line of /proc/self/status ("VmRSS:", "VmHWM:").
double StatusKb(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, key.size(), key) == 0) return std::stod(line.substr(key.size()));
    return 0;
}

// Back to a process that has not started Velarin yet.
void ForgetTheRun() {
    TConfig::ResetForTesting();
    TThemeConf::ResetForTesting();
    TModelConf::ResetForTesting();
    TMBPlatform::ResetForTesting();
    TSmbiosBase::Release();
    TAcpiBase::Release();
    TZentLEDControl::Release();
    TSMBus::Release();
    TGdiHelper::Release();
    drivertesting::ResetDriverSingletons();
}

void BM_StartToFirstFrame(benchmark::State& state) {
    static appbench::Installation installation;
    if (!installation.machine) {
        state.SkipWithError("no simulated board");
        return;
    }
    double rssKb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ForgetTheRun();
        TApplication::ResetForTesting();
        ui::SetWindowSystem(std::make_unique<TNullWindowSystem>());
        state.ResumeTiming();

        Application->CreateForm(MainForm);
        MainForm->Show();  // first show, then the first frame is composed and shown
        benchmark::DoNotOptimize(ui::testing::HostOf(*MainForm).Presents);

        state.PauseTiming();
        if (!MainForm->Visible() || ui::testing::HostOf(*MainForm).Presents == 0) state.SkipWithError("no first frame");
        rssKb = StatusKb("VmRSS:");
        TApplication::ResetForTesting();  // closes the window and releases everything
        state.ResumeTiming();
    }
    state.counters["rss_after_first_frame_MB"] = rssKb / 1024;
    state.counters["peak_rss_MB"] = StatusKb("VmHWM:") / 1024;
    ForgetTheRun();
    ui::SetWindowSystem(nullptr);
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
