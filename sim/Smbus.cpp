// The SMBus between host and slave models: conditions, bytes, the block
// protocol, bus faults and bus time.
#include "sim/Smbus.h"

#include <cstdio>
#include <limits>

#include "sim/Device.h"
#include "sim/Internal.h"
#include "sim/Profile.h"
#include "sim/State.h"

namespace sim {
namespace {

// The device kind under which the bus's model, its fault rules and its trace entries are all
// filed, so profiles and traces name them "smbus".
constexpr u16 kBusKind = static_cast<u16>(DeviceKind::Smbus);

// Bits on the wire: start condition, 7 address bits, direction, acknowledge;
// a byte and its acknowledge; the stop condition.
constexpr u64 kStartBits = 10;
// Every bus operation advances machine time by its bit count times kSmbusBitNs. A block write of
// three data bytes costs (10 + 5 × 9 + 1) bits: the start, then command, count and three data
// bytes, then the stop.
constexpr u64 kByteBits = 9;
constexpr u64 kStopBits = 1;

// The bus registers as a device model so its fault and event codes have names. It owns no profile
// section.
class BusModel : public DeviceModel {
public:
    u16 Kind() const override { return kBusKind; }
    const char* Name() const override { return "smbus"; }

    // Hosts and slaves join a bus through lines in their own sections, read by SmbusSlaveLine, so
    // a section named [smbus] is always refused.
    bool CheckSection(const ProfileSection&, std::string& error) const override {
        error = "[smbus] is not a section: a host names its bus with 'bus N', a slave with 'bus N' and 'address A'";
        return false;
    }

    std::vector<NamedCode> FaultCodes() const override {
        return {{SMBUS_FAULT_NO_ANSWER, "no-answer", "a start is not acknowledged"},
                {SMBUS_FAULT_NAK, "nak", "a written byte is not acknowledged (--skip: bytes acknowledged first)"},
                {SMBUS_FAULT_WRONG_COUNT, "wrong-count", "a block read's count arrives as --value"},
                {SMBUS_FAULT_BUS_ERROR, "bus-error", "a start loses arbitration"}};
    }

    // Rules are consulted at the slave's address, an 8-bit one.
    FaultRefusal CheckFault(const Fault& rule, bool) const override {
        // An empty refusal accepts the rule. Any address above 0xFF could never match the u8
        // address the bus passes when it takes faults.
        if (rule.first <= std::numeric_limits<u8>::max()) return {};
        return {FaultRefusal::Part::Address, "the slave's address in the 8-bit form: at most 0xFF"};
    }

    std::vector<NamedCode> EventCodes() const override {
        return {{SMBUS_EVENT_START, "start", ""},
                {SMBUS_EVENT_WRITE, "write", ""},
                {SMBUS_EVENT_READ, "read", ""},
                {SMBUS_EVENT_STOP, "stop", ""}};
    }
};

// A bus event's trace entry, its outcome filled in once the slave has answered.
detail::TraceRef Record(SharedState& s, u8 event, u8 address, u64 value, u8 bus) {
    // The outcome stays open until detail::Complete is given this entry. Instance holds the bus
    // number and code holds the event.
    detail::TraceFields t;
    t.address = address;
    t.value = value;
    t.width = 1;
    t.device = kBusKind;
    t.instance = bus;
    t.code = event;
    return detail::Record(s, Op::Device, t);
}

}  // namespace

DeviceModel& SmbusBusModel() {
    // A single function-local instance serves every bus and machine.
    static BusModel model;
    return model;
}

// ---- conditions and bytes ----

SmbusBusState* SmbusBus::State() const {
    // A bus number past the table gives null. Each operation then treats the bus as absent: Start
    // answers NoAnswer, Read gives 0xFF, and Stop does nothing.
    return bus_ < kMaxSmbusBuses ? &m_.Shared().smbusBuses[bus_] : nullptr;
}

DeviceModel* SmbusBus::Slave(u8 address, u16& instance) const {
    // The first used slot on this bus with this address wins. AttachSmbusSlave refuses duplicates,
    // so at most one matches. `instance` is written only on a match.
    for (const SmbusSlaveState& s : m_.Shared().smbusSlaves) {
        if (s.used && s.bus == bus_ && s.address == address) {
            instance = s.instance;
            return FindDeviceModel(s.device);
        }
    }
    return nullptr;
}



SmbusStatus SmbusBus::Start(u8 address, bool read) {
    SmbusBusState* b = State();
    if (!b) return SmbusStatus::NoAnswer;
    // The direction bit is dropped, so 0xA1 and 0xA0 select the same slave. The direction travels
    // in `read` instead.
    address &= 0xFE;
    m_.Advance(kStartBits * kSmbusBitNs);
    SharedState& s = m_.Shared();
    detail::TraceRef entry = Record(s, SMBUS_EVENT_START, address, read, bus_);
    // The bus-error fault is consulted before any slave is asked. Stop closes a transfer already
    // open from an earlier start and does nothing otherwise.
    if (m_.TakeDeviceFault(kBusKind, SMBUS_FAULT_BUS_ERROR, address)) {
        detail::Complete(s, entry, read, true);
        Stop();
        return SmbusStatus::BusError;
    }
    // A repeated start keeps the transfer open; the slave hears it again.
    b->active = 1;
    // The bus is marked active before the slave answers, so that the Stop on a refused start still
    // spends stop time and is recorded.
    b->address = address;
    u16 instance = 0;
    DeviceModel* slave = Slave(address, instance);
    bool ack = false;
    // The no-answer fault is consumed only when a slave sits at the address. A missing slave
    // refuses on its own.
    if (slave && !m_.TakeDeviceFault(kBusKind, SMBUS_FAULT_NO_ANSWER, address)) {
        DeviceContext ctx(m_, slave->Kind(), instance);
        ack = slave->SmbusStart(ctx, read);
    }
    detail::Complete(s, entry, read, !ack);
    if (!ack) {
        Stop();
        return SmbusStatus::NoAnswer;
    }
    // `selected` gates Write and Read. A failed start clears it through Stop.
    b->selected = 1;
    return SmbusStatus::Ok;
}

SmbusStatus SmbusBus::Write(u8 byte) {
    SmbusBusState* b = State();
    // A write with no acknowledged slave costs no bus time and leaves no trace entry.
    if (!b || !b->selected) return SmbusStatus::NoAnswer;
    m_.Advance(kByteBits * kSmbusBitNs);
    SharedState& s = m_.Shared();
    detail::TraceRef entry = Record(s, SMBUS_EVENT_WRITE, b->address, byte, bus_);
    u16 instance = 0;
    DeviceModel* slave = Slave(b->address, instance);
    bool ack = false;
    // As with starts, the nak fault is taken only when a slave exists to acknowledge.
    if (slave && !m_.TakeDeviceFault(kBusKind, SMBUS_FAULT_NAK, b->address)) {
        DeviceContext ctx(m_, slave->Kind(), instance);
        ack = slave->SmbusWrite(ctx, byte);
    }
    detail::Complete(s, entry, byte, !ack);
    if (!ack) {
        Stop();
        return SmbusStatus::Nak;
    }
    return SmbusStatus::Ok;
}

// A byte from the selected slave; a bus without one reads all ones.
u8 SmbusBus::Read(bool countByte) {
    SmbusBusState* b = State();
    if (!b || !b->selected) return 0xFF;
    m_.Advance(kByteBits * kSmbusBitNs);
    SharedState& s = m_.Shared();
    detail::TraceRef entry = Record(s, SMBUS_EVENT_READ, b->address, 0, bus_);
    u16 instance = 0;
    u8 value = 0xFF;
    // A selected address whose slave cannot be found reads all ones, like an undriven bus.
    if (DeviceModel* slave = Slave(b->address, instance)) {
        DeviceContext ctx(m_, slave->Kind(), instance);
        value = slave->SmbusRead(ctx);
    }
    u64 wrong = 0;
    // The slave has already produced its byte, so its own state advances normally. Only the value
    // the host sees is replaced, and only for a block read's count byte.
    if (countByte && m_.TakeDeviceFault(kBusKind, SMBUS_FAULT_WRONG_COUNT, b->address, &wrong)) value = u8(wrong);
    detail::Complete(s, entry, value, false);
    return value;
}

void SmbusBus::Stop() {
    // Stop takes the guard itself because callers use it directly. Start, Write and Read rely on
    // their callers' guard.
    Machine::Guard g(m_);
    SmbusBusState* b = State();
    if (!b || !b->active) return;
    m_.Advance(kStopBits * kSmbusBitNs);
    // The address and selection are saved before clearing, so only a slave that acknowledged is
    // told of the stop. The bus is already idle when its SmbusStop runs.
    const u8 address = b->address;
    const bool selected = b->selected;
    b->active = 0;
    b->selected = 0;
    Record(m_.Shared(), SMBUS_EVENT_STOP, address, 0, bus_);
    u16 instance = 0;
    DeviceModel* slave = selected ? Slave(address, instance) : nullptr;
    if (slave) {
        DeviceContext ctx(m_, slave->Kind(), instance);
        slave->SmbusStop(ctx);
    }
}

// ---- the block protocol ----

SmbusStatus SmbusBus::BeginBlockWrite(u8 address, u8 command, u8 count) {
    Machine::Guard g(m_);
    // On success the transfer is left open for WriteNext and a final Stop. A failing step has
    // already stopped the bus.
    SmbusStatus st = Start(address, false);
    if (st == SmbusStatus::Ok) st = Write(command);
    if (st == SmbusStatus::Ok) st = Write(count);
    return st;
}

SmbusStatus SmbusBus::WriteNext(u8 byte) {
    Machine::Guard g(m_);
    return Write(byte);
}

SmbusStatus SmbusBus::BeginBlockRead(u8 address, u8 command, u8& count) {
    Machine::Guard g(m_);
    SmbusStatus st = Start(address, false);
    if (st == SmbusStatus::Ok) st = Write(command);
    // A repeated start in the read direction keeps the transfer active and asks the slave again.
    if (st == SmbusStatus::Ok) st = Start(address, true);
    if (st != SmbusStatus::Ok) return st;
    count = Read(true);
    // Otherwise the caller reads `count` bytes with ReadNext, passing `last` on the final one.
    if (count == 0) Stop();  // the count was the last byte
    return SmbusStatus::Ok;
}

void SmbusBus::ReadNext(bool last, u8& byte) {
    Machine::Guard g(m_);
    // No status is returned: a bus without a selected slave yields 0xFF.
    byte = Read(false);
    if (last) Stop();
}

SmbusStatus SmbusBus::BlockWrite(u8 address, u8 command, const u8* data, u8 count) {
    Machine::Guard g(m_);
    SmbusStatus st = BeginBlockWrite(address, command, count);
    // The trailing Stop is harmless after a failure, since the failure already stopped the bus and
    // Stop returns on an inactive one.
    for (u32 i = 0; i < count && st == SmbusStatus::Ok; ++i) st = Write(data[i]);
    Stop();
    return st;
}

SmbusStatus SmbusBus::BlockRead(u8 address, u8 command, u8* data, u32 capacity, u8& count) {
    Machine::Guard g(m_);
    SmbusStatus st = BeginBlockRead(address, command, count);
    if (st != SmbusStatus::Ok) return st;
    // With count 40 and capacity 32, only 32 bytes are read, the 32nd with a stop. `count` still
    // reports 40, so the caller can tell the block was cut short.
    const u32 take = count < capacity ? count : capacity;
    for (u32 i = 0; i < take; ++i) ReadNext(i + 1 == take, data[i]);
    // This closes the transfer when nothing was read: capacity 0 with a nonzero count. Otherwise
    // the bus is already stopped and this returns at once.
    Stop();
    return SmbusStatus::Ok;
}

std::vector<SmbusSlaveInfo> SmbusBus::Slaves() const {
    Machine::Guard g(m_);
    std::vector<SmbusSlaveInfo> out;
    for (const SmbusSlaveState& s : m_.Shared().smbusSlaves)
        if (s.used && s.bus == bus_) out.push_back({s.bus, s.address, s.device, s.instance});
    return out;
}

// ---- wiring ----

bool DriveSmbus(Machine& m, u8 bus, std::string& error) {
    Machine::Guard g(m);
    if (bus >= kMaxSmbusBuses) {
        error = "SMBus bus " + std::to_string(bus) + " is beyond the " + std::to_string(kMaxSmbusBuses) + " buses";
        return false;
    }
    // Slaves can attach only to a driven bus, so a host must be wired before its slaves.
    m.Shared().smbusBuses[bus].driven = 1;
    return true;
}

bool AttachSmbusSlave(Machine& m, u8 bus, u8 address, u16 device, u16 instance, std::string& error) {
    Machine::Guard g(m);
    SharedState& s = m.Shared();
    if (bus >= kMaxSmbusBuses || !s.smbusBuses[bus].driven) {
        error = "no SMBus host drives bus " + std::to_string(bus);
        return false;
    }
    if (address & 1) {
        error = "an SMBus address is given in the 8-bit form, with bit 0 clear";
        return false;
    }
    // One pass both refuses a duplicate anywhere in the table and remembers the first free slot.
    SmbusSlaveState* free = nullptr;
    for (SmbusSlaveState& sl : s.smbusSlaves) {
        if (sl.used && sl.bus == bus && sl.address == address) {
            char text[64];
            std::snprintf(text, sizeof text, "address 0x%02X on SMBus bus %u is taken", address, bus);
            error = text;
            return false;
        }
        if (!sl.used && !free) free = &sl;
    }
    if (!free) {
        error = "too many SMBus slaves (" + std::to_string(kMaxSmbusSlaves) + " per machine)";
        return false;
    }
    *free = SmbusSlaveState {1, bus, address, 0, device, instance};
    return true;
}

bool SmbusSlaveLine(const ProfileLine& l, u8& bus, int& address, bool& taken, std::string& error) {
    // Only "bus" or "address" with exactly one argument is taken. Any other line returns true
    // untaken, for the device model to read itself.
    taken = l.args.size() == 1 && (l.key == "bus" || l.key == "address");
    if (!taken) return true;
    u64 v = 0;
    if (l.key == "bus") {
        if (!SectionNumber(l, 0, kMaxSmbusBuses - 1, "bus number", v, error)) return false;
        bus = u8(v);
        return true;
    }
    // Addresses are given in the 8-bit form: the 7-bit 0x50 is written 0xA0. Values above 0xFE,
    // odd values and 0 are refused.
    if (!SectionNumber(l, 0, 0xFE, "address", v, error)) return false;
    if ((v & 1) || v == 0) {
        error = "line " + std::to_string(l.line) + ": the address is the 8-bit form: even and not 0";
        return false;
    }
    address = int(v);
    return true;
}

}  // namespace sim
