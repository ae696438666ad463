#pragma once
// The driver's kernel side: the KernelDriver that the service manager starts
// and the device layer opens (registered by a static object of this library,
// which is therefore linked whole), and the machine behind it.
#include <memory>
#include <string>

#include "base/Types.h"

namespace sim {
class Machine;
}

namespace iodriver {

// The machine of the current sysroot as this process holds it (opened once,
// shared by every device handle). With `create` a missing machine is made
// from the default board profile. Null with *why on failure. Opening it makes
// the machine's clock the process's clock (iodriver/MachineClock.h).
std::shared_ptr<sim::Machine> SharedMachine(bool create, std::string* why = nullptr);
// Tests: forget this process's machine (after a test replaced it) and give
// the process the system's clock back.
void ResetSharedMachineForTesting();

}  // namespace iodriver
