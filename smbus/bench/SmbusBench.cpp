// Software time of one SMBus transaction through the whole road: the SMBus
// object and its semaphore, the definition's scripts on a fresh interpreter,
// the driver's envelope, the I/O driver stand-in and the machine's PCH host,
// bus and a register-file slave (the default board). The scripts' DELAY
// statements only count, so the figures are the software's own time; the
// same transfer takes about 650 us on a 100 kHz SMBus.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "driver/Readwrite.h"
#include "iodriver/Service.h"
#include "os/Clock.h"
#include "os/Module.h"
#include "os/testing/ScopedSysroot.h"
#include "sim/Machine.h"
#include "sim/Profile.h"
#include "smbus/Smbus.h"
#include "smbus/Smbusconfig.h"

namespace {

constexpr u8 kSlave = 0xB0;

struct Road {
    Road() {
        os::SetModuleFileNameForTesting(sysroot.Path() + "/bin/Velarin");  // no SMBUS.INI there
        os::SetSleepForTesting([this](u32 ms) { sleptMs += ms; });
        sim::Profile profile, slave;
        std::string error;
        if (!sim::Profile::Load(sim::Profile::DefaultName(), profile, error) ||
            !sim::Profile::Parse("[smbus-register-file]\naddress 0xB0\nregister 0x10 11 22\n", "slave", slave,
                                 error))
            return;
        profile.devices.push_back(slave.devices.at(0));
        machine = sim::Machine::Create(profile, &error);
        if (machine) bus = TSMBus::Instance();
    }
    ~Road() {
        TSMBus::Release();
        TSMBusConfig::Release();
        TReadWrite::Release();
        iodriver::ResetSharedMachineForTesting();
        os::ResetClockForTesting();
        os::ResetModuleFileNameForTesting();
    }

    os::testing::ScopedSysroot sysroot;
    std::unique_ptr<sim::Machine> machine;
    TSMBus* bus = nullptr;
    u64 sleptMs = 0;
};

void BM_BlockWrite4(benchmark::State& state) {
    Road road;
    if (!road.bus || !road.bus->GetSMBusCfg()) return state.SkipWithError("no SMBus controller");
    const u8 data[] = {0x11, 0x22, 0x33, 0x44};
    for (auto _ : state) {
        if (!road.bus->WriteSmbusBlock(kSlave, data, 0x20, 4)) return state.SkipWithError("the write failed");
    }
    state.counters["delay_ms"] = benchmark::Counter(double(road.sleptMs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BlockWrite4)->Unit(benchmark::kMicrosecond);

void BM_BlockRead2(benchmark::State& state) {
    Road road;
    if (!road.bus || !road.bus->GetSMBusCfg()) return state.SkipWithError("no SMBus controller");
    for (auto _ : state) {
        u8 buffer[TSMBus::MaxBlockBytes];
        i32 count = 2;
        if (!road.bus->ReadSmbusBlock(kSlave, buffer, 0x10, &count, TSMBus::MaxBlockBytes) || count != 2)
            return state.SkipWithError("the read failed");
        benchmark::DoNotOptimize(buffer);
    }
    state.counters["delay_ms"] = benchmark::Counter(double(road.sleptMs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BlockRead2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
