// Speed of the interpreter: arithmetic statements alone, and a status-polling
// WAIT loop of port reads through the whole driver road compared with the
// same port requests made directly.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "interpreter/Interpreter.h"
#include "os/testing/ScopedSysroot.h"
#include "sim/Machine.h"
#include "sim/Profile.h"

namespace {

// A port that never shows the awaited status, so every pass runs.
const char* const Board = R"(
[board]
name Bench Board
[ports]
byte 0x80 0x01
)";

constexpr int Passes = 1000;

struct BenchMachine {
    BenchMachine() {
        std::string error;
        sim::Profile profile;
        if (sim::Profile::Parse(Board, "bench", profile, error)) machine = sim::Machine::Create(profile, &error);
        interp = std::make_unique<TInterpreter>();
    }
    os::testing::ScopedSysroot sysroot;
    std::unique_ptr<sim::Machine> machine;
    std::unique_ptr<TInterpreter> interp;
};

void BM_ArithmeticStatements(benchmark::State& state) {
    BenchMachine m;
    const UnicodeString script = L"LOOP{" + std::to_wstring(Passes) +
                                 L" Local0=Add(Local0,1); Local1=And(Local0,0xFF); Local2=Shl(Local1,2); "
                                 L"Xor(Local2,Local0)}";
    i32 value = 0;
    for (auto _ : state) {
        if (!m.interp->Evaluate(script, &value)) state.SkipWithError("script failed");
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations() * Passes * 4);
}
BENCHMARK(BM_ArithmeticStatements);

// Each pass: one port read and two arithmetic statements, as the controller
// definitions poll a status port.
void BM_PollingWaitLoop(benchmark::State& state) {
    BenchMachine m;
    if (!m.machine) return state.SkipWithError("no machine");
    const UnicodeString script = L"Wait{2," + std::to_wstring(Passes) +
                                 L",Local1=i(0x80); BkIf1(And(Local1,4)); And(Local1,2)}";
    i32 value = 0;
    for (auto _ : state) {
        if (!m.interp->Evaluate(script, &value)) state.SkipWithError("script failed");
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations() * Passes);
}
BENCHMARK(BM_PollingWaitLoop);

// The driver requests of the polling loop alone.
void BM_PollingRequestsAlone(benchmark::State& state) {
    BenchMachine m;
    if (!m.machine) return state.SkipWithError("no machine");
    TReadWrite* rw = m.interp->ReadWrite;
    for (auto _ : state) {
        for (int i = 0; i < Passes; ++i) benchmark::DoNotOptimize(rw->ReadPortByte(0x80));
    }
    state.SetItemsProcessed(state.iterations() * Passes);
}
BENCHMARK(BM_PollingRequestsAlone);

}  // namespace

BENCHMARK_MAIN();
