#pragma once
// Device models: code that answers the register blocks of one kind of device.
//
// A model reads like a device's datasheet: a state struct (plain data in the
// machine's shared file) and read/write handlers that switch on the register
// offset. At creation a model gets the machine (Create, Connect); at run time
// its hooks get a DeviceContext, which reaches only what the device itself
// touches: its state, the clock, the trace, its fault rules, the ranges it
// claims and the SMBus buses it is wired to. Hooks run with the machine's
// lock held.
//
// To add a model: give it a DeviceKind below, implement DeviceModel in its
// own unit, and list it in AllDeviceModels() (sim/Device.cpp). Its profile
// section "[<Name()> ...]" is handed to CheckSection when a profile is read
// and to Create when a machine is made; Connect runs once every model of the
// profile has been created, whatever the order of the sections, so a slave
// can attach to a bus whose host comes later in the file.
//
// Refused accesses (one rule for ports and memory): a handler that returns
// false refuses the access, and the driver request fails (traced as failed);
// a read then delivers no value. When the access was split into units (see
// IoClaim::width), the units before the refused one have taken effect.
#include <string>
#include <utility>
#include <vector>

#include "base/Types.h"
#include "sim/Machine.h"

namespace sim {

struct ProfileSection;
class SmbusBus;
enum class Net : u8;      // sim/Nets.h
enum class NetSide : u8;

// Stable numbers: they are stored in the state file.
enum class DeviceKind : u16 {
    None = 0,
    Firmware = 100,           // board firmware tables (sim/tables/FirmwareModel.h)
    Smbus = 110,              // the SMBus buses themselves: events and bus faults (sim/Smbus.h)
    SmbusPch = 111,           // Intel PCH SMBus host with its 32-byte buffer (sim/smbus/IntelHost.cpp)
    SmbusIch = 112,           // Intel ICH SMBus host, byte by byte (sim/smbus/IntelHost.cpp)
    SmbusAmd = 113,           // AMD SMBus host found through the ACPI MMIO block (sim/smbus/AmdHost.cpp)
    SmbusRegisterFile = 120,  // an SMBus slave of plain registers (sim/smbus/RegisterFile.cpp)
    LedController = 130,      // the LED microcontroller on the SMBus, with its flash (sim/LedController.h)
    Nets = 140,               // the nets of the ICP link: levels, contention, stuck nets (sim/Nets.h)
    PchPads = 141,            // PCH GPIO pads on the nets (sim/PchPads.h)
    SuperIo = 142,            // super-I/O chip with GPIO pins on the nets (sim/SuperIo.h)
    Strip = 200,              // the system builder's LED strip on a serial port (sim/Strip.h)
    // Later models take the next numbers.
};

// Key and value texts a model shows in `boardsim show`, in its own order.
using Description = std::vector<std::pair<std::string, std::string>>;

// A fault code or event code of a model with the name boardsim uses for it.
struct NamedCode {
    u16 code;
    const char* name;
    const char* help;
};

// Why a fault rule of a model could never fire (DeviceModel::CheckFault).
struct FaultRefusal {
    enum class Part : u8 { None, Address, Value };
    Part part = Part::None;
    std::string limit;  // what that part takes, in words: "a net, at most 2: 0 RST, 1 CLK, 2 DAT"
};

// What one device instance's hooks may touch.
class DeviceContext {
public:
    DeviceContext(Machine& m, u16 kind, u16 instance) : m_(m), kind_(kind), instance_(instance) {}

    u16 Kind() const { return kind_; }
    u16 Instance() const { return instance_; }

    // The instance's state block; null when the machine holds none of this size.
    template <class T>
    T* State() const {
        return static_cast<T*>(m_.DeviceState(kind_, instance_, sizeof(T)));
    }

    // Virtual time (ns); Advance moves it on, e.g. by the time a transfer takes.
    u64 Now() const;
    void Advance(u64 ns);

    // An Op::Device trace entry of this instance.
    void Trace(u8 event, u64 address, u64 value, u8 width = 1, bool failed = false);
    // True (counted and traced) when a rule for this model's fault `code`
    // fires at `address`; *value gets the rule's value.
    bool Fault(u16 code, u64 address, u64* value = nullptr);

    // Ranges the instance answers (block: its own number for the range).
    bool ClaimPorts(u16 base, u16 length, u16 block, u8 width);
    bool ReleasePorts(u16 base);
    // PCI configuration bytes of any function, as the device sees them (no
    // request, no trace); all ones where there is no function.
    u32 ConfigRead(u8 bus, u8 dev, u8 fn, u16 offset, u8 width) const;

    // An SMBus bus of the machine (sim/Smbus.h).
    SmbusBus Smbus(u8 bus) const;

    // The nets of the ICP link (sim/Nets.h): one side starts driving a
    // level or lets go; the level a pin reads.
    void DriveNet(Net net, NetSide side, bool drive, u8 level);
    u8 NetLevel(Net net) const;

private:
    Machine& m_;
    u16 kind_;
    u16 instance_;
};

class DeviceModel {
public:
    virtual ~DeviceModel() = default;

    virtual u16 Kind() const = 0;
    // Profile section name and the name shown by boardsim.
    virtual const char* Name() const = 0;
    // The layout version of the model's state struct: raise it with every
    // change of the struct, so a machine file of another build is refused.
    virtual u32 StateVersion() const { return 1; }

    // Validates one profile section of this model; false with a message
    // (ProfileSection lines carry their line numbers).
    virtual bool CheckSection(const ProfileSection& section, std::string& error) const { return true; }
    // Builds the model's state for one section (instance = its order among
    // the sections of this model) when a machine is created.
    virtual bool Create(Machine& m, const ProfileSection& section, u16 instance, std::string& error) {
        return true;
    }
    // After every model of the profile is created: wires the instance to
    // what other models provide (an SMBus slave attaches to its bus).
    virtual bool Connect(Machine& m, u16 instance, std::string& error) { return true; }

    // A read or write of a claimed range; offset is from the claim's base,
    // width at most the claim's width. Returning false refuses the access
    // (see the rule at the top of this file).
    virtual bool Read(DeviceContext& ctx, const IoClaim& claim, u64 offset, u8 width, u64& value) {
        value = ~u64(0);
        return true;
    }
    virtual bool Write(DeviceContext& ctx, const IoClaim& claim, u64 offset, u8 width, u64 value) { return true; }

    // After a config-space write to a PCI function the model owns (the write
    // mask already applied), e.g. to follow a moved BAR.
    virtual void PciConfigWritten(DeviceContext& ctx, u8 bus, u8 dev, u8 fn, u16 offset, u8 width) {}

    // An SMBus slave at the address it attached to: a start condition with
    // the direction (true: acknowledged), a byte written to it (true:
    // acknowledged), a byte read from it, the stop condition.
    virtual bool SmbusStart(DeviceContext& ctx, bool read) { return false; }
    virtual bool SmbusWrite(DeviceContext& ctx, u8 byte) { return false; }
    virtual u8 SmbusRead(DeviceContext& ctx) { return 0xFF; }
    virtual void SmbusStop(DeviceContext& ctx) {}

    // A net the instance listens to (sim/Nets.h) changed its level.
    virtual void NetChanged(DeviceContext& ctx, Net net, u8 level) {}

    // One line per item for `boardsim show`, in the order given.
    virtual void Describe(const DeviceContext& ctx, Description& out) const {}
    // `boardsim set <name> ARGS...`: changes the instance's state; false with
    // a message (naming what the model takes) when the arguments are wrong.
    virtual bool Set(DeviceContext& ctx, const std::vector<std::string>& args, std::string& error) {
        error = std::string("[") + Name() + "] has nothing to set";
        return false;
    }

    // Names of the model's fault codes (Op::Device rules) and trace events.
    virtual std::vector<NamedCode> FaultCodes() const { return {}; }
    // A rule of one of those codes that could never fire, so that it is
    // refused when it is added: none of its addresses (first to last) is one
    // the model consults rules of the code at, or the code needs a value
    // that is not given (`valueGiven` false) or that nothing can match.
    virtual FaultRefusal CheckFault(const Fault& rule, bool valueGiven) const { return {}; }
    virtual std::vector<NamedCode> EventCodes() const { return {}; }
};

// Every model this build knows, in a fixed order.
const std::vector<DeviceModel*>& AllDeviceModels();
DeviceModel* FindDeviceModel(u16 kind);
DeviceModel* FindDeviceModel(const std::string& name);
// Adds a model in this process only (tests); every process that opens a
// machine must know the same models, so real ones belong in AllDeviceModels.
void RegisterDeviceModel(DeviceModel* model);

// The name of a code in a list, or its number as text.
std::string CodeName(const std::vector<NamedCode>& codes, u16 code);
// A code of the list, by name or number; false when the list has no such code.
bool CodeFromName(const std::vector<NamedCode>& codes, const std::string& text, u16& code);

}  // namespace sim
