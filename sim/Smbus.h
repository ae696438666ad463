#pragma once
// The SMBus between host controller models and slave models.
//
// A host model only decodes its own registers and moves bytes; the bus
// carries out the protocol on them: it addresses the slave (start condition
// with address and direction, acknowledged or not), passes the command, count
// and data bytes, reads a block with the count the slave announces, ends
// with the stop condition, applies the bus faults and advances the machine's
// clock by the time the bits take at 100 kHz. Slaves are device models that
// answer the slave hooks of DeviceModel (sim/Device.h) at the address they
// attached to. Every event is traced (Op::Device, device kind Smbus, the bus
// number as instance, the slave's address): the bus event comes first, then
// what the slave does about it.
//
// Addresses are in the 8-bit form (0xD4); bit 0, the direction, is ignored
// where an address is given.
//
// Bus faults: Op::Device rules for DeviceKind::Smbus whose address is the
// slave's 8-bit address (boardsim: `fault add device --device smbus --code NAME`):
//   no-answer    a start condition is not acknowledged; each start counts
//                toward the rule's skip (a block read sends two)
//   nak          a written byte is not acknowledged; each written byte counts
//                (command, count, data), so skip k NAKs the (k+1)-th
//   wrong-count  the count byte of a block read arrives as the rule's value
//   bus-error    a start condition loses arbitration: the transfer ends
//                with a bus error
// After a failure the bus has sent the stop condition; the transfer is over.
#include <string>
#include <vector>

#include "base/Types.h"
#include "sim/Machine.h"

namespace sim {

class DeviceModel;
struct ProfileLine;
struct SmbusBusState;

enum class SmbusStatus : u8 { Ok, NoAnswer, Nak, BusError };

constexpr u64 kSmbusBitNs = 10000;  // one bit at 100 kHz
constexpr u32 kSmbusBlockMax = 32;  // the block protocol's longest block

// Fault codes of the bus.
constexpr u16 SMBUS_FAULT_NO_ANSWER = 1;
constexpr u16 SMBUS_FAULT_NAK = 2;
constexpr u16 SMBUS_FAULT_WRONG_COUNT = 3;
constexpr u16 SMBUS_FAULT_BUS_ERROR = 4;

// Trace events of the bus (value: the direction of a start, the byte moved).
constexpr u8 SMBUS_EVENT_START = 1;
constexpr u8 SMBUS_EVENT_WRITE = 2;
constexpr u8 SMBUS_EVENT_READ = 3;
constexpr u8 SMBUS_EVENT_STOP = 4;

struct SmbusSlaveInfo {
    u8 bus = 0;
    u8 address = 0;
    u16 device = 0;
    u16 instance = 0;
};

class SmbusBus {
public:
    SmbusBus(Machine& m, u8 bus) : m_(m), bus_(bus) {}

    u8 Number() const { return bus_; }

    // Whole transfers, for hosts with a block buffer. A read stores at most
    // `capacity` bytes (the last one it takes is not acknowledged) and
    // reports the count the slave announced.
    SmbusStatus BlockWrite(u8 address, u8 command, const u8* data, u8 count);
    SmbusStatus BlockRead(u8 address, u8 command, u8* data, u32 capacity, u8& count);

    // The same transfers in steps, for hosts that move one byte at a time.
    // Begin* addresses the slave and passes the command and the count;
    // ReadNext with `last` ends the transfer; Stop ends it otherwise.
    SmbusStatus BeginBlockWrite(u8 address, u8 command, u8 count);
    SmbusStatus WriteNext(u8 byte);
    SmbusStatus BeginBlockRead(u8 address, u8 command, u8& count);
    void ReadNext(bool last, u8& byte);
    void Stop();

    // The slaves attached to this bus, by address.
    std::vector<SmbusSlaveInfo> Slaves() const;

private:
    SmbusStatus Start(u8 address, bool read);
    SmbusStatus Write(u8 byte);
    u8 Read(bool countByte);
    SmbusBusState* State() const;
    DeviceModel* Slave(u8 address, u16& instance) const;

    Machine& m_;
    u8 bus_;
};

// Wiring, at machine creation: a host model drives a bus (in Create); a
// slave attaches to a driven bus at a free address (in Connect). False with
// a message otherwise.
bool DriveSmbus(Machine& m, u8 bus, std::string& error);
bool AttachSmbusSlave(Machine& m, u8 bus, u8 address, u16 device, u16 instance, std::string& error);

// For slave models reading their profile section: a "bus N" line sets
// `bus`, an "address A" line (8-bit form) sets `address`, and *taken tells
// whether the line was one of them. False with a "line N: ..." message
// when it was and is malformed.
bool SmbusSlaveLine(const ProfileLine& line, u8& bus, int& address, bool& taken, std::string& error);

// The pseudo-model of the buses: names of their events and fault codes.
DeviceModel& SmbusBusModel();

}  // namespace sim
