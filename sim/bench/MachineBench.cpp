// Cost of one driver request on the simulated machine: a lock and a call.
#include <benchmark/benchmark.h>

#include "os/testing/ScopedSysroot.h"
#include "sim/Machine.h"
#include "sim/Profile.h"

namespace {

// The sysroot is declared first, so it is constructed before the machine and destroyed after it.
// The machine is built from the default profile and stays null if that profile fails to load.
struct Board {
    os::testing::ScopedSysroot sysroot;
    std::unique_ptr<sim::Machine> machine;
    Board() {
        sim::Profile p;
        std::string error;
        if (sim::Profile::Load(sim::Profile::DefaultName(), p, error)) machine = sim::Machine::Create(p, &error);
    }
};

// A function-local static, so every benchmark shares one board, built on first use.
Board& TheBoard() {
    static Board board;
    return board;
}

// One one-byte port read per iteration, which measures the request path itself.
void BM_PortRead(benchmark::State& state) {
    sim::Machine& m = *TheBoard().machine;
    u32 v = 0;
    for (auto _ : state) benchmark::DoNotOptimize(m.PortRead(0x80, 1, v));
}
BENCHMARK(BM_PortRead);

void BM_Cf8CfcConfigRead(benchmark::State& state) {
    sim::Machine& m = *TheBoard().machine;
    u32 v = 0;
    // Two requests per iteration: the address write to 0xCF8, then the data read from 0xCFC.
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
    // Reporting 4096 bytes per iteration lets the library show throughput as well as time.
    state.SetBytesProcessed(int64_t(state.iterations()) * 4096);
}
BENCHMARK(BM_MemoryRead4K);

void BM_MsrRead(benchmark::State& state) {
    sim::Machine& m = *TheBoard().machine;
    u64 v = 0;
    for (auto _ : state) benchmark::DoNotOptimize(m.MsrRead(5, 0x10, v));
}
BENCHMARK(BM_MsrRead);

// The default board with a register-file slave at 0xB0 on its SMBus.
struct SmbusBoard {
    os::testing::ScopedSysroot sysroot;
    std::unique_ptr<sim::Machine> machine;
    // Loads the default profile and appends the slave section before Create, so the slave exists
    // when the machine is built. If loading fails, machine stays null.
    SmbusBoard() {
        sim::Profile p;
        std::string error;
        if (!sim::Profile::Load(sim::Profile::DefaultName(), p, error)) return;
        sim::ProfileSection slave;
        slave.name = "smbus-register-file";
        slave.lines.push_back({0, "address", {"0xB0"}, "0xB0"});
        slave.lines.push_back({0, "register", {"0x10", "11", "22"}, "0x10 11 22"});
        p.devices.push_back(slave);
        machine = sim::Machine::Create(p, &error);
    }
};

SmbusBoard& TheSmbusBoard() {
    static SmbusBoard board;
    return board;
}

// The register accesses of one block transfer on the PCH host, in the order
// the controller definitions' scripts make them (without the scripts): what
// the machine's side of one SMBus transaction costs.
void PchTransfer(sim::Machine& m, bool read, const u8* data, u8 count) {
    constexpr u16 base = 0xEFA0;
    u32 v = 0;
    m.PortRead(base + 0xD, 1, v);
    m.PortWrite(base + 0xD, 1, 2);
    do {
        m.PortWrite(base, 1, 0xFF);
        m.PortRead(base, 1, v);
    } while (v & 0x9F);
    // 0xB0 is the slave's address. For a read its low bit is set, giving 0xB1.
    m.PortWrite(base + 4, 1, read ? 0xB1 : 0xB0);
    // 0x10 is the register the slave section was given.
    m.PortWrite(base + 3, 1, 0x10);
    m.PortWrite(base + 5, 1, count);
    if (!read) {
        m.PortRead(base + 2, 1, v);
        for (u8 i = 0; i < count; ++i) m.PortWrite(base + 7, 1, data[i]);
    }
    m.PortWrite(base + 2, 1, 0x54);
    // Spins until one of the bits in 0x1E is set.
    do m.PortRead(base, 1, v);
    while (!(v & 0x1E));
    if (read) {
        m.PortRead(base + 5, 1, v);
        // The count is kept because the next read reuses v.
        const u32 n = v;
        m.PortRead(base + 2, 1, v);
        for (u32 i = 0; i < n; ++i) m.PortRead(base + 7, 1, v);
    }
    do {
        m.PortWrite(base, 1, 0xFF);
        m.PortRead(base, 1, v);
    } while (v & 0x9F);
    m.PortWrite(base + 0xD, 1, 0);
}

void BM_PchBlockRead2(benchmark::State& state) {
    sim::Machine& m = *TheSmbusBoard().machine;
    // Passing null data is fine: the read path never touches data.
    for (auto _ : state) PchTransfer(m, true, nullptr, 2);
}
BENCHMARK(BM_PchBlockRead2);

void BM_PchBlockWrite4(benchmark::State& state) {
    sim::Machine& m = *TheSmbusBoard().machine;
    static const u8 data[] = {0x11, 0x22, 0x33, 0x44};
    for (auto _ : state) PchTransfer(m, false, data, 4);
}
BENCHMARK(BM_PchBlockWrite4);

}  // namespace

BENCHMARK_MAIN();
