#pragma once
// The high-resolution performance counter: a count that only grows and the
// number of counts per second. Busy waits read it in a loop, and os::Sleep
// (os/Clock.h) lets its time pass: it is the one clock the process waits on.
//
// Its source is replaceable for the whole process. By default it is the
// system's monotonic clock (10 000 000 counts per second), and a sleep
// suspends the thread. A program that talks to the simulated machine runs its
// waits on the machine's virtual clock instead: the I/O driver stand-in,
// which knows the machine, installs a source whose Count() moves the
// machine's clock forward by a small step on each read and returns it, and
// whose Sleep moves it on by the time asked (iodriver/MachineClock.h). A busy
// wait or a script's DELAY then makes virtual time pass at the cost of a few
// calls and no wall-clock waiting, and a device model sees the host's waits
// as exact virtual times between its accesses:
//
//     class MachineCounter : public os::PerformanceCounterSource {
//         i64 Frequency() const override { return 1000000000; }   // ns
//         i64 Count() override { return machine->Advance(kStep); }
//         void Sleep(u32 ms) override { machine->Advance(ms * 1000000ull); }
//     };
//     os::SetPerformanceCounterSource(std::make_shared<MachineCounter>(...));
//
// A source must never stop growing while it is read in a loop, or a wait on
// it never ends.
#include <memory>

#include "base/Types.h"

namespace os {

class PerformanceCounterSource {
public:
    virtual ~PerformanceCounterSource() = default;
    // Counts per second; above 0 and fixed for the source's life.
    virtual i64 Frequency() const = 0;
    // The current count; never smaller than the one before.
    virtual i64 Count() = 0;
    // Lets `ms` milliseconds of this clock pass for the caller. The default
    // suspends the calling thread in real time.
    virtual void Sleep(u32 ms);
};

// The counts per second of the source in force; always true.
bool QueryPerformanceFrequency(i64* frequency);
// The current count of the source in force; always true.
bool QueryPerformanceCounter(i64* count);

// Makes `source` the counter of the whole process; null restores the
// system's clock. Readers that are busy with the old source finish on it;
// each thread holds on to the source it last read until its next read.
void SetPerformanceCounterSource(std::shared_ptr<PerformanceCounterSource> source);
std::shared_ptr<PerformanceCounterSource> GetPerformanceCounterSource();
// Makes `source` the counter only while the system's clock is in force (a
// source installed before, e.g. by a test, stays); true when it did.
bool SetPerformanceCounterSourceIfSystem(std::shared_ptr<PerformanceCounterSource> source);
// Restores the system's clock when `source` is the one in force.
void RemovePerformanceCounterSource(const std::shared_ptr<PerformanceCounterSource>& source);

}  // namespace os
