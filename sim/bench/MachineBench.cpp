// Cost of one driver request on the simulated machine: a lock and a call.
#include <benchmark/benchmark.h>

#include "os/testing/ScopedSysroot.h"
#include "sim/Machine.h"
#include "sim/Profile.h"

namespace {

struct Board {
    os::testing::ScopedSysroot sysroot;
    std::unique_ptr<sim::Machine> machine;
    Board() {
        sim::Profile p;
        std::string error;
        if (sim::Profile::Load(sim::Profile::DefaultName(), p, error)) machine = sim::Machine::Create(p, &error);
    }
};

Board& TheBoard() {
    static Board board;
    return board;
}

void BM_PortRead(benchmark::State& state) {
    sim::Machine& m = *TheBoard().machine;
    u32 v = 0;
    for (auto _ : state) benchmark::DoNotOptimize(m.PortRead(0x80, 1, v));
}
BENCHMARK(BM_PortRead);

void BM_Cf8CfcConfigRead(benchmark::State& state) {
    sim::Machine& m = *TheBoard().machine;
    u32 v = 0;
    for (auto _ : state) {
        m.PortWrite(0xCF8, 4, 0x8000FC00);
        benchmark::DoNotOptimize(m.PortRead(0xCFC, 4, v));
    }
}
BENCHMARK(BM_Cf8CfcConfigRead);

void BM_MemoryRead4K(benchmark::State& state) {
    sim::Machine& m = *TheBoard().machine;
    static u8 buf[4096];
    for (auto _ : state) benchmark::DoNotOptimize(m.MemRead(0x100000, buf, sizeof buf, 1));
    state.SetBytesProcessed(int64_t(state.iterations()) * 4096);
}
BENCHMARK(BM_MemoryRead4K);

void BM_MsrRead(benchmark::State& state) {
    sim::Machine& m = *TheBoard().machine;
    u64 v = 0;
    for (auto _ : state) benchmark::DoNotOptimize(m.MsrRead(5, 0x10, v));
}
BENCHMARK(BM_MsrRead);

}  // namespace

BENCHMARK_MAIN();
