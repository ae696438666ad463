#pragma once
// Device models: code that answers the register blocks of one kind of device.
//
// A model keeps its registers in a state struct inside the shared state
// (Machine::AllocDeviceState at creation, Machine::State<T> afterwards) and
// answers reads and writes of the ranges it claims (Machine::ClaimPorts,
// Machine::MapMmio) and config writes of the PCI functions it owns
// (Machine::SetPciOwner). Handlers run with the machine's lock held.
//
// To add a model: give it a DeviceKind below, implement DeviceModel in its
// own unit, and list it in AllDeviceModels() (sim/Device.cpp). Its profile
// section "[<Name()> ...]" is handed to CheckSection when a profile is read
// and to Create when a machine is made.
#include <string>
#include <vector>

#include "common/Types.h"
#include "sim/Machine.h"

namespace sim {

struct ProfileSection;

// Stable numbers: they are stored in the state file.
enum class DeviceKind : u16 {
    None = 0,
    Firmware = 100,  // board firmware tables (sim/tables/FirmwareModel.h)
    Strip = 200,     // the system builder's LED strip on a serial port (sim/Strip.h)
    // Later models take the next numbers.
};

class DeviceModel {
public:
    virtual ~DeviceModel() = default;

    virtual u16 Kind() const = 0;
    // Profile section name and the name shown by boardsim.
    virtual const char* Name() const = 0;

    // Validates one profile section of this model; false with a message
    // (ProfileSection lines carry their line numbers).
    virtual bool CheckSection(const ProfileSection& section, std::string& error) const { return true; }
    // Builds the model's state for one section (instance = its order among
    // the sections of this model) when a machine is created.
    virtual bool Create(Machine& m, const ProfileSection& section, u16 instance, std::string& error) {
        return true;
    }

    // A read or write of a claimed range; offset is from the claim's base.
    // Returning false fails the whole driver request.
    virtual bool Read(Machine& m, const IoClaim& claim, u64 offset, u8 width, u64& value) {
        value = ~u64(0);
        return true;
    }
    virtual bool Write(Machine& m, const IoClaim& claim, u64 offset, u8 width, u64 value) { return true; }

    // After a config-space write to a PCI function the model owns (the write
    // mask already applied), e.g. to follow a moved BAR.
    virtual void PciConfigWritten(Machine& m, u16 instance, u8 bus, u8 dev, u8 fn, u16 offset, u8 width) {}

    // One line per item for `boardsim show`: key and value texts.
    virtual void Describe(const Machine& m, u16 instance,
                          std::vector<std::pair<std::string, std::string>>& out) const {}
};

// Every model this build knows, in a fixed order.
const std::vector<DeviceModel*>& AllDeviceModels();
DeviceModel* FindDeviceModel(u16 kind);
DeviceModel* FindDeviceModel(const std::string& name);
// Adds a model in this process only (tests); every process that opens a
// machine must know the same models, so real ones belong in AllDeviceModels.
void RegisterDeviceModel(DeviceModel* model);

}  // namespace sim
