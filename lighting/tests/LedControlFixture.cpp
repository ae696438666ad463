/*
 * Builds the simulated board for the LED control tests, reaches the simulated LED controller's
 * state under the machine's guard, adds fault rules for it, and turns the machine's SMBus trace
 * into a short text of block transfers. MakeLedBoard must come first, because the other helpers
 * look up the controller in the machine it creates. SetLighting writes a fixed lighting straight
 * into the controller's state, with no bus traffic.
 */
#include "lighting/tests/LedControlFixture.h"

#include <cstdio>
#include <cstring>

#include "sim/Device.h"
#include "sim/Smbus.h"

namespace lightingtest {

namespace {

// The key under which the machine holds the controller's state and matches its fault rules.
constexpr u16 kControllerKind = static_cast<u16>(sim::DeviceKind::LedController);

// Two upper-case hex digits of the low byte only: 0x1A3 gives "A3".
std::string Hex2(u64 v) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(v & 0xFF));
    return text;
}

}  // namespace

std::string LedBoard(const char* controller) {
    std::string board = R"([board]
name LED Test Board
[processor]
groups 1
[memory]
ram 0x0 0x10000
[pci 00:1f.0]
id 0x8086 0x7A51
class 0x060100
header 0x80
[pci 00:1f.4]
id 0x8086 0xA3E2
class 0x0C0500
word 0x04 0x0001
bar 4 0x0000EFA1 32
byte 0x40 0x01
[smbus-pch 00:1f.4]
)";
    // A null controller leaves the section out, giving a board without a controller.
    if (controller) board += std::string("[led-controller]\n") + controller;
    return board;
}

void LedControlFixture::MakeLedBoard(const char* controller) {
    // Both singletons are released before the board is built, so they start afresh on the new
    // machine rather than a previous test's.
    TSMBus::Release();
    TReadWrite::Release();
    MakeBoard(LedBoard(controller));
}

void LedControlFixture::Controller(const std::function<void(sim::LedControllerState&)>& change) {
    // The guard is held while the callback edits the state, and ASSERT_NE returns early if the
    // board has no controller.
    sim::Machine::Guard g(*machine);
    auto* st = machine->State<sim::LedControllerState>(kControllerKind);
    ASSERT_NE(st, nullptr);
    change(*st);
}

sim::LedControllerState LedControlFixture::ControllerState() const {
    sim::Machine::Guard g(*machine);
    const auto* st = machine->State<sim::LedControllerState>(kControllerKind);
    // A copy taken under the guard; a board without a controller yields a default state.
    return st ? *st : sim::LedControllerState{};
}

void LedControlFixture::SetLighting(bool apply) {
    Controller([&](sim::LedControllerState& s) {
        const u8 modes[4] = {LED_MODE_STATIC, LED_MODE_BREATHING, LED_MODE_OFF, LED_MODE_MUSIC};
        for (u8 c = 0; c < 4; ++c) s.mode[c] = modes[c];
        const u8 staticColour[] = {0x22, 0xD3, 0xEE};
        const u8 breathing[] = {0xFF, 0x33, 0x66, 5};
        const u8 music[] = {0x34, 0x12, 0x40};
        // Property rows are indexed by mode minus LED_MODE_STATIC; channel 2 is Off and gets no
        // property.
        std::memcpy(s.property[0][LED_MODE_STATIC - LED_MODE_STATIC], staticColour, 3);
        std::memcpy(s.property[1][LED_MODE_BREATHING - LED_MODE_STATIC], breathing, 4);
        std::memcpy(s.property[3][LED_MODE_MUSIC - LED_MODE_STATIC], music, 3);
        s.channel = 1;
        s.apply = apply ? 1 : 0;
    });
}

void LedControlFixture::ControllerFault(u16 code, u8 reg, u64 value, i32 count, u32 skip) {
    sim::Fault f;
    f.op = sim::Op::Device;
    f.device = kControllerKind;
    f.code = code;
    // First and last are the same register, so the rule covers that one register.
    f.first = f.last = reg;
    f.value = value;
    f.count = count;
    f.skip = skip;
    ASSERT_TRUE(machine->AddFault(f));
}

void LedControlFixture::BusSilent() { ASSERT_TRUE(sim::testing::SilenceSmbusAddress(*machine, nv51::DeviceAddress)); }

std::string LedControlFixture::Transfers() const { return LedTransfers(*machine); }

// Walks the trace as a state machine over SMBus events. A plain start opens a transfer and resets
// its bytes; the first write is the register, the second the count, and later writes are data. A
// start with value 1 marks the repeated start of a read. At stop the transfer is emitted as X, R
// or W; a stop with no open transfer is skipped.
std::string LedTransfers(const sim::Machine& machine) {
    enum class At { None, Command, Count, Data, ReadCount, ReadData };
    std::string log, bytes;
    At at = At::None;
    bool read = false;
    bool failed = false;
    std::string command;
    auto emit = [&](const std::string& text) { log += (log.empty() ? "" : " ") + text; };
    for (const auto& e : machine.Trace()) {
        if (e.op != sim::Op::Device || e.device != static_cast<u16>(sim::DeviceKind::Smbus)) continue;
        switch (e.code) {
        case sim::SMBUS_EVENT_START:
            if (e.value == 1) {  // the repeated start of a read
                read = true;
                at = At::ReadCount;
            } else {
                read = false;
                failed = false;
                command.clear();
                bytes.clear();
                at = At::Command;
            }
            // A failed event anywhere in a transfer, the start included, makes the whole transfer
            // "X"; with no register written yet it reads as a bare "X".
            failed = failed || e.failed;
            break;
        case sim::SMBUS_EVENT_WRITE:
            failed = failed || e.failed;
            if (at == At::Command) {
                command = Hex2(e.value);
                at = At::Count;
            } else if (at == At::Count) {
                at = At::Data;
            } else if (at == At::Data) {
                if (!bytes.empty()) bytes += ',';
                bytes += Hex2(e.value);
            }
            break;
        case sim::SMBUS_EVENT_READ:
            at = At::ReadData;
            break;
        case sim::SMBUS_EVENT_STOP:
            if (at == At::None) break;
            if (failed)
                emit("X" + command);
            else if (read)
                emit("R" + command);
            else
                emit("W" + command + "[" + bytes + "]");
            at = At::None;
            break;
        }
    }
    return log;
}

}  // namespace lightingtest
