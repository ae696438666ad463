#pragma once
// A board with one SMBus host of each kind, each on its own bus with a
// register-file slave at 0xB0, for the bus and host tests.
#include <cstdio>
#include <string>
#include <vector>

#include "sim/Smbus.h"
#include "sim/tests/MachineFixture.h"

namespace sim::testing {

// A register-file slave at 0xB0 on `bus`: register 0x10 holds 2 bytes, 0x20
// the bytes 0..31, 0x28 the bytes 0..39.
inline std::string SlaveSection(int bus) {
    std::string text = "[smbus-register-file]\nbus " + std::to_string(bus) + "\naddress 0xB0\nregister 0x10 11 22\n";
    for (int reg : {0x20, 0x28}) {
        char line[16];
        std::snprintf(line, sizeof line, "register 0x%02X", reg);
        text += line;
        for (int i = 0; i < (reg == 0x20 ? 32 : 40); ++i) {
            std::snprintf(line, sizeof line, " %02X", i);
            text += line;
        }
        text += "\n";
    }
    return text;
}

// The slaves come before their hosts on purpose: slaves attach once every
// model is built, whatever the order of the sections.
inline const std::string kSmbusBoard = "[board]\nname SMBus Test Board\n[processor]\ngroups 1\n[memory]\nram 0x0 0x10000\n" +
                                       SlaveSection(0) + SlaveSection(1) + SlaveSection(2) + R"(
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
