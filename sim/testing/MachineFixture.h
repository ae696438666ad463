#pragma once
// Test helpers: a simulated machine built from profile text in a fresh
// sysroot, the trace entries of one kind, and a bus address made silent.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "os/testing/ScopedSysroot.h"
#include "sim/Device.h"
#include "sim/Machine.h"
#include "sim/Profile.h"
#include "sim/Smbus.h"
#include "sim/State.h"

namespace sim::testing {

// Parses `profileText` and creates its machine in the current sysroot; a test
// failure and null when either step fails.
inline std::unique_ptr<Machine> MakeMachine(const std::string& profileText,
                                            const std::string& name = "test.profile") {
    Profile profile;
    std::string error;
    if (!Profile::Parse(profileText, name, profile, error)) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    auto machine = Machine::Create(profile, &error);
    if (!machine) ADD_FAILURE() << error;
    return machine;
}

// The machine's trace entries of one kind since the last ClearTrace.
inline std::vector<TraceEntry> TraceOf(const Machine& machine, Op op) {
    std::vector<TraceEntry> out;
    for (const auto& e : machine.Trace()) {
        if (e.op == op) out.push_back(e);
    }
    return out;
}

// The SMBus answers nothing at `address` (the 8-bit form): no transfer
// reaches a slave there.
inline bool SilenceSmbusAddress(Machine& machine, u8 address) {
    Fault f;
    f.op = Op::Device;
    f.device = static_cast<u16>(DeviceKind::Smbus);
    f.code = SMBUS_FAULT_NO_ANSWER;
    f.first = f.last = address;
    return machine.AddFault(f);
}

// Leaves the machine's lock as a state file copied while a process held it,
// then put back, leaves it: held by a process that no longer exists.
inline void LeaveLockToAProcessThatIsGone(Machine& machine) {
    const pid_t gone = ::fork();
    if (gone == 0) _exit(0);
    ::waitpid(gone, nullptr, 0);
    pthread_mutex_t& mu = machine.Shared().mutex;
    mu.__data.__lock = gone;
    mu.__data.__owner = gone;
    mu.__data.__count = 1;
}

// A fresh sysroot that lives longer than the machine made in it.
class MachineFixture : public ::testing::Test {
protected:
    // Replaces the machine with one built from `profileText`.
    void CreateMachine(const std::string& profileText, const std::string& name = "test.profile") {
        machine = MakeMachine(profileText, name);
    }
    std::vector<TraceEntry> TraceOf(Op op) const { return testing::TraceOf(*machine, op); }

    os::testing::ScopedSysroot sysroot;
    std::unique_ptr<Machine> machine;
};

}  // namespace sim::testing
