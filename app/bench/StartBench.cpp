// Velarin from its start to its first frame on the default simulated board.
// In the process: the main window's construction (driver, ACPI), the
// catalogues, first show (checks, LED control, panels) and the first
// composed frame, off screen. As a program: from its start to its window
// on a virtual display.
// The SMBus scripts' delays cost no time (they run on the simulated
// machine's clock); the process start and the display connection are left
// out. The counters give the
// resident memory after the first frame and the peak of the whole run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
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
#include "os/Module.h"
#include "os/testing/ScopedSysroot.h"
#include "platform/Acpibase.h"
#include "platform/Mbplatform.h"
#include "platform/Smbiosbase.h"
#include "sim/Machine.h"
#include "smbus/Smbus.h"
#include "sim/Profile.h"
#include "ui/Layout.h"
#include "ui/testing/UiTesting.h"
// Last: it brings Xlib's macros.
#include "ui/testing/DisplayTesting.h"

#include <X11/Xatom.h>

namespace {

namespace fs = std::filesystem;

// Milliseconds of processor time a process has used (user and system),
// from /proc/<pid>/stat.
double ProcessCpuMs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t name = text.rfind(')');  // the name may hold spaces
    if (name == std::string::npos) return 0;
    std::istringstream fields(text.substr(name + 2));
    std::string field;
    double user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stod(field);
        if (i == 15) system = std::stod(field);
    }
    return (user + system) * 1000 / ::sysconf(_SC_CLK_TCK);
}

// Kilobytes of a line of /proc/<pid>/status ("VmRSS:", "VmHWM:").
double ProcessStatusKb(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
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
    if (!appbench::TheInstallation().machine) {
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
        if (!MainForm->Visible() || ui::testing::HostOf(*MainForm).Presents == 0) {
            state.SkipWithError("no first frame");
            break;
        }
        rssKb = ProcessStatusKb(::getpid(), "VmRSS:");
        TApplication::ResetForTesting();  // closes the window and releases everything
        state.ResumeTiming();
    }
    state.counters["rss_after_first_frame_MB"] = rssKb / 1024;
    state.counters["peak_rss_MB"] = ProcessStatusKb(::getpid(), "VmHWM:") / 1024;
    ForgetTheRun();
    ui::SetWindowSystem(nullptr);
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond);

// True when the window is a dialog (a message box carries the program's
// title too).
bool IsDialog(Display* display, Window window) {
    const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, type, 0, 1, False, XA_ATOM, &actual, &format, &count, &after, &data) !=
        Success)
        return false;
    const bool isDialog = data && format == 32 && count == 1 && *reinterpret_cast<Atom*>(data) == dialog;
    if (data) XFree(data);
    return isDialog;
}

// True when the event maps Velarin's main window: a top-level window of
// its title that is not a dialog.
bool MapsMainWindow(Display* display, const XEvent& event) {
    if (event.type != MapNotify) return false;
    char* name = nullptr;
    if (!XFetchName(display, event.xmap.window, &name) || !name) return false;
    const bool titled = std::string(name) == "NorvikRUZOro";
    XFree(name);
    return titled && !IsDialog(display, event.xmap.window);
}

// Waits (at most `timeout`) until Velarin's main window is mapped.
bool WaitForMainWindow(Display* display, std::chrono::seconds timeout) {
    for (auto end = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < end;) {
        if (!XPending(display)) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (MapsMainWindow(display, event)) return true;
    }
    return false;
}

// The program itself on a virtual display: from its start to its main
// window appearing (it is mapped once its first frame is drawn), then
// closed again. The counters give the process's peak resident memory at
// that moment and the processor time it had used (the wall time includes
// waits for the X server and, on a loaded machine, for a processor).
void BM_ProgramStartToWindow(benchmark::State& state) {
    appbench::Installation& installation = appbench::TheInstallation();
    static ui::testing::VirtualDisplay xvfb(1280, 800);
    Display* display = xvfb.Name().empty() ? nullptr : XOpenDisplay(xvfb.Name().c_str());
    if (!installation.machine || !display) {
        state.SkipWithError("no simulated board or no virtual display");
        return;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    const std::string program = fs::path(installation.sysroot.Path()) / "Velarin" / "bin" / "Velarin";
    double peakKb = 0, cpuMs = 0;
    for (auto _ : state) {
        ui::testing::Child velarin({program}, {"DISPLAY=" + xvfb.Name(), "NORVIK_SYSROOT=" + installation.sysroot.Path()},
                                   false);
        const bool shown = WaitForMainWindow(display, std::chrono::seconds(30));
        state.PauseTiming();
        if (!shown) {
            state.SkipWithError("Velarin's window did not appear");
            break;
        }
        peakKb = ProcessStatusKb(velarin.Pid(), "VmHWM:");
        cpuMs += ProcessCpuMs(velarin.Pid());
        ::kill(velarin.Pid(), SIGTERM);  // closes the window as its close button does
        const bool ended = velarin.Wait(std::chrono::seconds(10)) == 0;
        XSync(display, True);  // drops the events of this run
        if (!ended) {
            state.SkipWithError("Velarin did not close cleanly");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["peak_rss_MB"] = peakKb / 1024;
    state.counters["velarin_cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
    XCloseDisplay(display);
}
BENCHMARK(BM_ProgramStartToWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
