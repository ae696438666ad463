#pragma once
// A board with one SMBus host of each kind, each on its own bus with a
// register-file slave at 0xB0, for the bus and host tests.
#include <string>
#include <vector>

#include "sim/Smbus.h"
#include "sim/tests/MachineFixture.h"

namespace sim::testing {

// The slaves come before their hosts on purpose: slaves attach once every
// model is built, whatever the order of the sections.
inline const char* kSmbusBoard = R"(
[board]
name SMBus Test Board
[processor]
groups 1
[memory]
ram 0x0 0x10000

[smbus-register-file]
bus 0
address 0xB0
register 0x10 11 22
register 0x20 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F
register 0x28 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20 21 22 23 24 25 26 27
[smbus-register-file]
bus 1
address 0xB0
register 0x10 11 22
register 0x20 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F
register 0x28 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20 21 22 23 24 25 26 27
[smbus-register-file]
bus 2
address 0xB0
register 0x10 11 22
register 0x20 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F
register 0x28 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20 21 22 23 24 25 26 27

[pci 00:1f.0]
id 0x8086 0x3A7C
class 0x060100
header 0x80
[pci 00:1f.3]
id 0x8086 0x3A7D
class 0x0C0500
word 0x04 0x0001
bar 4 0x0000E001 32
byte 0x40 0x01
[pci 00:1f.4]
id 0x8086 0xA3E2
class 0x0C0500
word 0x04 0x0001
bar 4 0x0000EFA1 32
byte 0x40 0x01

[smbus-pch 00:1f.4]
bus 0
[smbus-ich 00:1f.3]
bus 1
[smbus-amd]
pm 0x00 30 0B
bus 2
)";

constexpr u16 kPchBase = 0xEFA0;
constexpr u16 kIchBase = 0xE000;
constexpr u16 kAmdBase = 0x0B00;
constexpr u16 kAmdAsfBase = 0x0B20;
constexpr u8 kSlave = 0xB0;

// The bytes 0, 1, 2, ... n-1.
inline std::vector<u8> Counting(u32 n) {
    std::vector<u8> v(n);
    for (u32 i = 0; i < n; ++i) v[i] = u8(i);
    return v;
}

class SmbusBoardTest : public MachineFixture {
protected:
    void SetUp() override {
        CreateMachine(kSmbusBoard);
        ASSERT_TRUE(machine);
    }
    // The bus events of the trace as (event, value, acknowledged) triples.
    struct BusEvent {
        u8 event;
        u64 value;
        bool ack;
        bool operator==(const BusEvent&) const = default;
    };
    std::vector<BusEvent> BusEvents() const {
        std::vector<BusEvent> out;
        for (const auto& e : machine->Trace())
            if (e.op == Op::Device && e.device == u16(DeviceKind::Smbus)) out.push_back({e.code, e.value, !e.failed});
        return out;
    }
};

}  // namespace sim::testing
