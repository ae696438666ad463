/*
 * Holds one process-wide machine under a mutex. SharedMachine opens it lazily, creates it from the
 * default profile when asked, and makes its clock the process's clock when the system clock is in
 * force. KvrDriver validates images and opens a KvrDevice per handle. MachineHardware reaches the
 * same machine but never creates it. Both are registered during static initialization.
 */
#include "iodriver/Service.h"

#include "os/Cpuid.h"

#include <mutex>

#include "iodriver/Device.h"
#include "iodriver/Driverconfig.h"
#include "iodriver/Driverimage.h"
#include "iodriver/Kvrdrv.h"
#include "iodriver/MachineClock.h"
#include "os/DeviceIo.h"
#include "os/Error.h"
#include "sim/Machine.h"
#include "sim/Profile.h"

namespace iodriver {
namespace {

// Guards machine and machineClock, which SharedMachine and ResetSharedMachineForTesting change
// only while holding it.
std::mutex machineLock;
std::shared_ptr<sim::Machine> machine;
// The machine's clock, while it is the process's (iodriver/MachineClock.h).
std::shared_ptr<os::PerformanceCounterSource> machineClock;

std::shared_ptr<sim::Machine> CreateDefaultMachine(std::string* why) {
    sim::Profile profile;
    std::string error;
    if (!sim::Profile::Load(sim::Profile::DefaultName(), profile, error)) {
        if (why) *why = error;
        return nullptr;
    }
    return sim::Machine::OpenOrCreate(profile, why);
}

class KvrDriver : public os::KernelDriver {
public:
    const char* Name() const override { return KvrDriverName; }

    u32 CheckImage(const u8* image, size_t size) const override {
        KvrImageInfo info;
        // A damaged image or another version is a format error. An intact image for another
        // architecture, or a host with none, is a machine-type mismatch.
        if (!KvrParseImage(image, size, info) || info.Version != KvrImageVersion) {
            return os::ERROR_BAD_EXE_FORMAT;
        }
        KvrImageArch native = KvrNativeArch();
        return native != KvrImageArch::None && info.Arch == native ? os::ERROR_SUCCESS
                                                                  : os::ERROR_EXE_MACHINE_TYPE_MISMATCH;
    }

    u32 Start() override { return SharedMachine(true) ? os::ERROR_SUCCESS : os::ERROR_DEV_NOT_EXIST; }

    // The machine is the hardware: it stays when the driver stops.
    void Stop() override {}

    std::shared_ptr<os::DeviceObject> Open(u32* error) override {
        auto m = SharedMachine(true);
        if (!m) {
            *error = os::ERROR_DEV_NOT_EXIST;
            return nullptr;
        }
        // The key text is read anew for each open, so a changed settings file affects only later
        // handles.
        return std::make_shared<KvrDevice>(std::move(m), KvrKeyText());
    }
};

// What a program reaches without the driver: the machine's ports, CPUID and
// processor groups, when the machine exists.
class MachineHardware : public os::Hardware {
public:
    bool PortIn(u16 port, u8 width, u32& value) override {
        // These calls pass false, so they report failure instead of creating a machine.
        auto m = SharedMachine(false);
        return m && m->PortRead(port, width, value);
    }
    bool PortOut(u16 port, u8 width, u32 value) override {
        auto m = SharedMachine(false);
        return m && m->PortWrite(port, width, value);
    }
    bool Cpuid(u32 leaf, u32 subleaf, u32 regs[4]) override {
        auto m = SharedMachine(false);
        // A board without a CPUID table runs on the host's processor.
        if (!m || !m->HasCpuidTable()) return os::HostCpuid(leaf, subleaf, regs);
        sim::CpuidRegs r;
        if (!m || !m->Cpuid(leaf, subleaf, r)) return false;
        regs[0] = r.eax, regs[1] = r.ebx, regs[2] = r.ecx, regs[3] = r.edx;
        return true;
    }
    bool ProcessorGroups(std::vector<u32>& perGroup) override {
        auto m = SharedMachine(false);
        if (!m) return false;
        perGroup = m->GetTopology().perGroup;
        return !perGroup.empty();
    }
};

KvrDriver driver;
MachineHardware hardware;
const bool registered = os::RegisterKernelDriver(&driver) && os::RegisterHardware(&hardware);

}  // namespace

std::shared_ptr<sim::Machine> SharedMachine(bool create, std::string* why) {
    std::lock_guard<std::mutex> guard(machineLock);
    // Once held, the machine is returned as is and *why is left unchanged.
    if (machine) return machine;
    if (sim::Machine::Exists()) {
        machine = sim::Machine::Open(why);
    } else if (create) {
        machine = CreateDefaultMachine(why);
    }
    if (machine) {
        auto clock = std::make_shared<MachineClock>(machine);
        // machineClock is kept only when the swap took place, so Reset removes nothing that
        // another source installed.
        if (os::SetPerformanceCounterSourceIfSystem(clock)) machineClock = std::move(clock);
    }
    return machine;
}

void ResetSharedMachineForTesting() {
    std::lock_guard<std::mutex> guard(machineLock);
    os::RemovePerformanceCounterSource(machineClock);
    machineClock.reset();
    machine.reset();
}

}  // namespace iodriver
