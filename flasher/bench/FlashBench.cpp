// An 18,432-byte flash of the LED microcontroller on the simulated machine:
// Tolvane's flash operations (erase, blank check, program, verify) on a
// shipped board, with every wait on the machine's virtual clock.
//
//   FlashOnPchPads, FlashOnSuperIo  the whole road: the pin back-end's
//       requests through TReadWrite and the I/O driver's envelope to the
//       board's PCH pads or super-I/O, the nets and the controller;
//   FlashOnMachineOnly  the same pad values written straight to the
//       machine: what the simulated machine itself costs.
//
// Besides the wall time each reports the protocol's own time, the sum of the
// waits Tolvane makes, and the ratio wall / protocol. The waits are counted
// on the counter: a wait of n microseconds looks at the frequency once and
// reads the counter n + 1 times, each read moving the machine's clock by one
// microsecond.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "driver/Readwrite.h"
#include "flasher/Flasherstate.h"
#include "flasher/Icpflash.h"
#include "flasher/Icppins.h"
#include "flasher/Tolvane.h"
#include "iodriver/MachineClock.h"
#include "iodriver/Service.h"
#include "os/Console.h"
#include "os/PerformanceCounter.h"
#include "os/testing/ScopedSysroot.h"
#include "platform/Smbiosbase.h"
#include "sim/LedMcu.h"
#include "sim/Machine.h"
#include "sim/Profile.h"
#include "smbus/Smbus.h"

namespace {

// The process's clock, counting the waits made on it.
class CountingClock : public os::PerformanceCounterSource {
public:
    explicit CountingClock(std::shared_ptr<os::PerformanceCounterSource> inner) : inner_(std::move(inner)) {}
    i64 Frequency() const override {
        ++waits_;
        return inner_->Frequency();
    }
    i64 Count() override {
        ++reads_;
        return inner_->Count();
    }
    void Sleep(u32 ms) override { inner_->Sleep(ms); }

    double WaitedSeconds() const { return double(reads_ - waits_) * double(iodriver::MachineClock::ReadStepNs) / 1e9; }
    void Reset() { reads_ = waits_ = 0; }

private:
    std::shared_ptr<os::PerformanceCounterSource> inner_;
    mutable u64 waits_ = 0;
    u64 reads_ = 0;
};

// A shipped board in a fresh sysroot, opened through the driver as Tolvane
// opens it, with its pin back-end chosen.
struct Board {
    os::testing::ScopedSysroot sysroot;
    std::unique_ptr<sim::Machine> machine;
    std::shared_ptr<CountingClock> clock;
    std::string error;

    Board(const char* profileName, const wchar_t* boardName) {
        sim::Profile profile;
        if (!sim::Profile::Load(profileName, profile, error)) return;
        machine = sim::Machine::Create(profile, &error);
        if (!machine) return;
        TReadWrite::Instance();  // opens the machine: its clock becomes the process's
        clock = std::make_shared<CountingClock>(os::GetPerformanceCounterSource());
        os::SetPerformanceCounterSource(clock);
        TSmbiosBase::Instance();
        TSMBus::Instance();
        if (!SelectPinBackend(boardName)) error = "the board's pins are not supported";
    }
    ~Board() {
        SetPinBackendForTesting(nullptr);
        ReleaseSingletons();
        iodriver::ResetSharedMachineForTesting();
        os::SetPerformanceCounterSource(nullptr);
    }
};

// The PCH back-end's pad values, written to the machine without the driver.
sim::Machine* direct = nullptr;
void Pad(u64 pad, u32 value) { direct->MemWrite(pad, &value, 4, 4); }
void PadLevel(u64 pad, u8 level) { Pad(pad, level ? PCH_PAD_OUTPUT_HIGH : PCH_PAD_OUTPUT_LOW); }
void MachineInit() {
    for (u64 pad : {PchPadRst, PchPadClk, PchPadDat}) Pad(pad, PCH_PAD_OUTPUT_LOW);
}
void MachineRestore() {
    for (u64 pad : {PchPadRst, PchPadClk, PchPadDat}) Pad(pad, PCH_PAD_INPUT);
}
u8 MachineReadDat() {
    u32 value = 0;
    direct->MemRead(PchPadDat, &value, 4, 4);
    return (value & PAD_CFG_RX_STATE) ? 1 : 0;
}
const IcpPinOperations MachineOps = {
    MachineInit, [](u8 l) { PadLevel(PchPadRst, l); }, [](u8 l) { PadLevel(PchPadClk, l); },
    [](u8 l) { PadLevel(PchPadDat, l); }, [] { Pad(PchPadDat, PCH_PAD_INPUT); }, MachineReadDat, MachineRestore};

void Flash(benchmark::State& state, const char* profile, const wchar_t* boardName, bool machineOnly = false) {
    os::ConsoleCapture quiet;
    ResetFlasherState();
    SetPinBackendForTesting(machineOnly ? &MachineOps : nullptr);
    Board board(profile, boardName);
    direct = board.machine.get();
    if (!board.error.empty()) {
        state.SkipWithError(board.error.c_str());
        return;
    }
    const std::vector<u8> image = sim::LedMcuFirmwareImage(1, 4, DefaultFlashSize);
    double wall = 0, protocol = 0;
    for (auto _ : state) {
        std::copy(image.begin(), image.end(), ImageBuffer);
        ImageSize = DefaultFlashSize;
        board.clock->Reset();
        const auto start = std::chrono::steady_clock::now();
        IcpPinOps.Init();
        const bool ok = IcpProgramFlash();
        IcpPinOps.Restore();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        protocol += board.clock->WaitedSeconds();
        quiet.Clear();
        if (!ok) {
            state.SkipWithError("the flash failed");
            return;
        }
    }
    state.counters["protocol_s"] = benchmark::Counter(protocol, benchmark::Counter::kAvgIterations);
    state.counters["wall/protocol"] = wall / protocol;
}

void FlashOnPchPads(benchmark::State& state) { Flash(state, "bracken-velo", L"Bracken Velo"); }
BENCHMARK(FlashOnPchPads)->Unit(benchmark::kMillisecond)->UseRealTime();

void FlashOnSuperIo(benchmark::State& state) { Flash(state, "bracken-arca", L"Bracken Arca"); }
BENCHMARK(FlashOnSuperIo)->Unit(benchmark::kMillisecond)->UseRealTime();

void FlashOnMachineOnly(benchmark::State& state) { Flash(state, "bracken-velo", L"Bracken Velo", true); }
BENCHMARK(FlashOnMachineOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
