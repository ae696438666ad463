#pragma once
// The simulated machine's virtual clock as the process's clock (the source of
// os/PerformanceCounter.h): what the host waits in protocol code, busy waits
// on the performance counter and the scripts' DELAY statements alike, runs on
// the machine's time, so no wait costs wall-clock time and a device model
// sees the host's waits as exact virtual times between its accesses.
//
// SharedMachine (iodriver/Service.h) installs it when it opens the machine,
// unless a source other than the system's is in force (a test's own clock
// stays), and ResetSharedMachineForTesting removes it.
#include <memory>

#include "os/PerformanceCounter.h"

namespace sim {
class Machine;
}

namespace iodriver {

class MachineClock : public os::PerformanceCounterSource {
public:
    // Virtual time each read of the counter takes: a busy wait of N
    // microseconds ends after about N reads.
    static constexpr u64 ReadStepNs = 1000;

    explicit MachineClock(std::shared_ptr<sim::Machine> machine) : machine_(std::move(machine)) {}

    i64 Frequency() const override { return 1000000000; }  // nanoseconds
    i64 Count() override;
    void Sleep(u32 ms) override;

private:
    std::shared_ptr<sim::Machine> machine_;
};

}  // namespace iodriver
