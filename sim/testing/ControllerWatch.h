#pragma once
// Test helper: something done to a program (a signal, its output closed) at
// a chosen point of its work on the LED controller. The test waits until
// the controller's state has reached the point and acts while it holds the
// machine's lock: the program needs that lock for its next access, so it
// meets the act there, however loaded the machine is.
#include <chrono>
#include <thread>

#include "sim/Device.h"
#include "sim/LedController.h"
#include "sim/Machine.h"

namespace sim::testing {

// Waits (at most five minutes) while `running()` holds until `reached` holds
// for the controller's part, then returns `act()`, under the machine's lock.
// False when the program ended before or the time ran out.
template <class Running, class Act>
bool ActWhenController(Machine& machine, bool (*reached)(const LedMcuState&), Running running, Act act) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (running() && std::chrono::steady_clock::now() < giveUp) {
        {
            Machine::Guard g(machine);
            if (reached(machine.State<LedControllerState>(static_cast<u16>(DeviceKind::LedController))->mcu))
                return act();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

}  // namespace sim::testing
