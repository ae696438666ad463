#pragma once
// The high-resolution performance counter: a count that only grows and the
// number of counts per second. Busy waits read it in a loop.
//
// Its source is replaceable for the whole process. By default it is the
// system's monotonic clock (10 000 000 counts per second). A program that
// talks to the simulated machine runs its waits on the machine's virtual
// clock instead: the I/O driver stand-in, which knows the machine, installs a
// source whose Count() moves the machine's clock forward by a small step on
// each read and returns it. A busy wait then makes virtual time pass at the
// cost of a few reads and no wall-clock waiting, and a device model sees the
// host's waits as exact virtual times between its accesses:
//
//     class MachineCounter : public os::PerformanceCounterSource {
//         i64 Frequency() const override { return 1000000000; }   // ns
//         i64 Count() override { machine->Advance(kStep); return machine->Now(); }
//     };
//     os::SetPerformanceCounterSource(std::make_shared<MachineCounter>(...));
//
// A source must never stop growing while it is read in a loop, or a wait on
// it never ends.
#include <memory>

#include "common/Types.h"

namespace os {

class PerformanceCounterSource {
public:
    virtual ~PerformanceCounterSource() = default;
    // Counts per second; above 0 and fixed for the source's life.
    virtual i64 Frequency() const = 0;
    // The current count; never smaller than the one before.
    virtual i64 Count() = 0;
};

// The counts per second of the source in force; always true.
bool QueryPerformanceFrequency(i64* frequency);
// The current count of the source in force; always true.
bool QueryPerformanceCounter(i64* count);

// Makes `source` the counter of the whole process; null restores the
// system's clock. Readers that are busy with the old source finish on it.
void SetPerformanceCounterSource(std::shared_ptr<PerformanceCounterSource> source);
std::shared_ptr<PerformanceCounterSource> GetPerformanceCounterSource();

}  // namespace os
