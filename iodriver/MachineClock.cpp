/*
 * Each counter read advances the machine one step; Sleep advances it whole milliseconds.
 */
#include "iodriver/MachineClock.h"

#include "sim/Machine.h"

namespace iodriver {

i64 MachineClock::Count() { return static_cast<i64>(machine_->Advance(ReadStepNs)); }

void MachineClock::Sleep(u32 ms) { machine_->Advance(static_cast<u64>(ms) * 1000000); }

}  // namespace iodriver
