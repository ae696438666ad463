// The SMBus between hosts and slaves: the block protocol on a register-file
// slave, bus faults, bus time, and how slaves attach.
#include <cstring>

#include "sim/Device.h"
#include "sim/tests/SmbusBoard.h"

namespace sim::testing {
namespace {

// Short names for the bus event codes used in the expected sequences.
constexpr u8 START = SMBUS_EVENT_START, WRITE = SMBUS_EVENT_WRITE, READ = SMBUS_EVENT_READ, STOP = SMBUS_EVENT_STOP;

class SmbusBusTest : public SmbusBoardTest {
protected:
    // Bus 0 is the one the board's PCH host at 00:1f.4 drives.
    SmbusBus Bus(u8 n = 0) { return SmbusBus(*machine, n); }
    // The count is preset to 0xEE, and the result is trimmed to min(count, capacity). A slave that
    // announces 40 with a capacity of 32 gives 32 bytes. If a failed read leaves the count at
    // 0xEE, the whole buffer comes back whenever the capacity is at most 0xEE.
    std::vector<u8> ReadBlock(u8 command, u32 capacity = kSmbusBlockMax, SmbusStatus want = SmbusStatus::Ok) {
        std::vector<u8> data(capacity);
        u8 count = 0xEE;
        EXPECT_EQ(Bus().BlockRead(kSlave, command, data.data(), capacity, count), want);
        data.resize(count < capacity ? count : capacity);
        return data;
    }
    // Adds a one-shot rule for bus events, limited to one slave address by setting first equal to
    // last. skip is the number of matching events let through before it fires: with a NAK, skip 2
    // passes the command and count bytes. value carries the fault's argument, such as the wrong
    // count.
    void AddBusFault(u16 code, u32 skip = 0, u64 value = 0, u8 address = kSlave) {
        Fault f;
        f.op = Op::Device;
        f.device = u16(DeviceKind::Smbus);
        f.code = code;
        f.first = f.last = address;
        f.skip = skip;
        f.value = value;
        f.count = 1;
        ASSERT_TRUE(machine->AddFault(f));
    }
};

TEST_F(SmbusBusTest, BlockWriteThenReadOfTheSameRegister) {
    const u8 data[] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01};
    machine->ClearTrace();
    // 0xB1 reaches the slave at 0xB0. Register 0x33 is not in the profile, so the write creates
    // it, and the read below returns its five bytes.
    ASSERT_EQ(Bus().BlockWrite(0xB1, 0x33, data, 5), SmbusStatus::Ok);  // the direction bit is ignored
    EXPECT_EQ(BusEvents(), (std::vector<BusEvent> {{START, 0, true},
                                                  {WRITE, 0x33, true},
                                                  {WRITE, 5, true},
                                                  {WRITE, 0xDE, true},
                                                  {WRITE, 0xAD, true},
                                                  {WRITE, 0xBE, true},
                                                  {WRITE, 0xEF, true},
                                                  {WRITE, 0x01, true},
                                                  {STOP, 0, true}}));
    machine->ClearTrace();
    EXPECT_EQ(ReadBlock(0x33), std::vector<u8>(data, data + 5));
    // The read sends the command, then a repeated start whose value is 1, then reads the count
    // followed by the data.
    EXPECT_EQ(BusEvents(), (std::vector<BusEvent> {{START, 0, true},
                                                  {WRITE, 0x33, true},
                                                  {START, 1, true},
                                                  {READ, 5, true},
                                                  {READ, 0xDE, true},
                                                  {READ, 0xAD, true},
                                                  {READ, 0xBE, true},
                                                  {READ, 0xEF, true},
                                                  {READ, 0x01, true},
                                                  {STOP, 0, true}}));
    // Every event carries the slave's address and the bus number.
    for (const auto& e : machine->Trace()) {
        EXPECT_EQ(e.address, kSlave);
        // The instance field holds the bus number.
        EXPECT_EQ(e.instance, 0);
    }
}

TEST_F(SmbusBusTest, ABlockReadTakesTheCountTheSlaveAnnouncesUpToTheCapacity) {
    EXPECT_EQ(ReadBlock(0x10), (std::vector<u8> {0x11, 0x22}));
    // Register 0x10 holds the profile's two bytes; a register that was never written announces a
    // count of 0.
    EXPECT_EQ(ReadBlock(0x99), std::vector<u8> {});  // never written: count 0
    EXPECT_EQ(ReadBlock(0x20), Counting(32));
    // 40 announced, 32 taken; the count says 40.
    std::vector<u8> data(32);
    u8 count = 0;
    machine->ClearTrace();
    ASSERT_EQ(Bus().BlockRead(kSlave, 0x28, data.data(), 32, count), SmbusStatus::Ok);
    EXPECT_EQ(count, 40);
    EXPECT_EQ(data, Counting(32));
    auto events = BusEvents();
    // The events are the start, the command, the repeated start and the count read (4), then 32
    // data bytes, then the stop. Reading stops at the capacity even though 40 were announced.
    EXPECT_EQ(events.size(), 4u + 32u + 1u);
    EXPECT_EQ(events.back().event, STOP);
}

TEST_F(SmbusBusTest, ASlaveThatIsNotThereDoesNotAnswer) {
    std::vector<u8> data(32);
    u8 count = 0x77;
    machine->ClearTrace();
    // Nothing answers at 0xC0: the start is not acknowledged, a stop follows, and the count stays
    // at 0x77.
    EXPECT_EQ(Bus().BlockRead(0xC0, 0x10, data.data(), 32, count), SmbusStatus::NoAnswer);
    EXPECT_EQ(count, 0x77);
    EXPECT_EQ(BusEvents(), (std::vector<BusEvent> {{START, 0, false}, {STOP, 0, true}}));
    const u8 b = 1;
    // The board drives only buses 0 to 2, so bus 3 has no slaves and bus 200 does not exist.
    EXPECT_EQ(Bus(3).BlockWrite(kSlave, 0x10, &b, 1), SmbusStatus::NoAnswer);  // a bus with nothing on it
    EXPECT_EQ(SmbusBus(*machine, 200).BlockWrite(kSlave, 0x10, &b, 1), SmbusStatus::NoAnswer);  // no such bus
}

TEST_F(SmbusBusTest, BusFaultsFireAtTheEventTheirSkipCountNames) {
    // The third written byte (the first data byte) is not acknowledged: the
    // write ends there and the slave keeps its old register.
    AddBusFault(SMBUS_FAULT_NAK, 2);
    const u8 data[] = {1, 2, 3};
    machine->ClearTrace();
    EXPECT_EQ(Bus().BlockWrite(kSlave, 0x10, data, 3), SmbusStatus::Nak);
    EXPECT_EQ(BusEvents(), (std::vector<BusEvent> {{START, 0, true},
                                                  {WRITE, 0x10, true},
                                                  {WRITE, 3, true},
                                                  {WRITE, 1, false},
                                                  {STOP, 0, true}}));
    // The write ended before any data byte was acknowledged, so register 0x10 still holds 11 22.
    EXPECT_EQ(ReadBlock(0x10), (std::vector<u8> {0x11, 0x22}));

    // The second start of a block read (the repeated start) is not answered.
    AddBusFault(SMBUS_FAULT_NO_ANSWER, 1);
    ReadBlock(0x10, 32, SmbusStatus::NoAnswer);

    // The slave announces 5 while the register holds two bytes. The bytes past the stored ones
    // read as 0xFF.
    AddBusFault(SMBUS_FAULT_WRONG_COUNT, 0, 5);
    EXPECT_EQ(ReadBlock(0x10), (std::vector<u8> {0x11, 0x22, 0xFF, 0xFF, 0xFF}));

    AddBusFault(SMBUS_FAULT_BUS_ERROR);
    machine->ClearTrace();
    EXPECT_EQ(Bus().BlockWrite(kSlave, 0x10, data, 3), SmbusStatus::BusError);
    auto t = machine->Trace();
    // No stop follows the lost start.
    ASSERT_EQ(t.size(), 2u);  // the start, and the fault that lost it: the bus is left to the winner
    EXPECT_EQ(t[0].failed, 1);
    EXPECT_EQ(t[1].op, Op::Fault);
    EXPECT_EQ(t[1].code, SMBUS_FAULT_BUS_ERROR);

    EXPECT_TRUE(machine->Faults().empty());  // each fired once
    EXPECT_EQ(ReadBlock(0x10), (std::vector<u8> {0x11, 0x22}));
}

TEST_F(SmbusBusTest, TransfersTakeTheirBitsAt100kHzOfVirtualTime) {
    const u8 data[] = {1, 2};
    u64 t0 = machine->Now();
    ASSERT_EQ(Bus().BlockWrite(kSlave, 0x40, data, 2), SmbusStatus::Ok);
    // start + address (10 bits), command, count and two bytes (9 each), stop (1)
    EXPECT_EQ(machine->Now() - t0, (10 + 4 * 9 + 1) * kSmbusBitNs);
}

TEST_F(SmbusBusTest, ModelsAreWiredAtCreationOrRefusedWithAReason) {
    // The bus lists each attached slave with its address and model kind.
    auto bus0 = Bus().Slaves();
    ASSERT_EQ(bus0.size(), 1u);
    EXPECT_EQ(bus0[0].address, kSlave);
    EXPECT_EQ(bus0[0].device, u16(DeviceKind::SmbusRegisterFile));

    struct Case {
        const char* extra;
        const char* error;
    } cases[] = {
        {"[smbus-register-file]\nbus 5\naddress 0xA0\n", "no SMBus host drives bus 5"},
        {"[smbus-register-file]\nbus 0\naddress 0xB0\n", "is taken"},
        {"[smbus-ich 00:1f.4]\n", "the function has a device model already"},
        {"[smbus-ich 00:1f.5]\n", "no such PCI function"},
        {"[smbus-amd]\nacpi-mmio 0x8000\n", "overlaps a memory region"},
    };
    for (const auto& c : cases) {
        Profile p;
        std::string error;
        // Each case appends one section to the working board and must parse. The failure therefore
        // comes from create, which wires the models. The cases are: a slave on a bus no host
        // drives, a second slave at 0xB0, a host on 00:1f.4 that already has the PCH model, a
        // function the board lacks, and an ACPI region overlapping RAM at 0x0..0x10000.
        ASSERT_TRUE(Profile::Parse(std::string(kSmbusBoard) + c.extra, "extra.profile", p, error)) << error;
        EXPECT_EQ(Machine::Create(p, &error), nullptr);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST_F(SmbusBusTest, RegisterFileSectionsAreChecked) {
    struct Case {
        const char* section;
        const char* error;
    } cases[] = {
        {"[smbus-register-file]\nbus 0\n", "needs 'address A'"},
        {"[smbus-register-file]\naddress 0xB1\n", "even and not 0"},
        {"[smbus-register-file]\naddress 0xB0\nregister 0x100 01\n", "bad command"},
        {"[smbus-register-file]\naddress 0xB0\nregister 0x10 0x1\n", "bad byte '0x1'"},
        {"[smbus-register-file]\naddress 0xB0\nbus 9\n", "bad bus number"},
        {"[smbus-register-file]\naddress 0xB0\nspeed 5\n", "not 'speed'"},
        {"[smbus]\n", "is not a section"},
    };
    for (const auto& c : cases) {
        Profile p;
        std::string error;
        // These sections are rejected while the profile is parsed. A profile address must be even,
        // even though the bus itself ignores the direction bit of 0xB1.
        EXPECT_FALSE(Profile::Parse(std::string("[board]\nname X\n") + c.section, "bad.profile", p, error)) << c.section;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace sim::testing
