// The super-I/O chip: its configuration ports, registers and GPIO pins on the nets.
#include "sim/SuperIo.h"

#include <cstdio>

#include "sim/Nets.h"
#include "sim/Profile.h"

namespace sim {
namespace {

// The device-kind tag used for allocating this model's state, claiming its ports and answering
// Kind().
constexpr u16 kKind = static_cast<u16>(DeviceKind::SuperIo);

// One 'register' line's power-on value, held until Create writes it into the state.
struct RegisterSpec {
    u8 device, index, value;
};

// A parsed [superio] section. chipId stays -1 until a 'chip' line sets it, and ParseSpec rejects
// the section if none did. pins is indexed by net number.
struct SuperIoSpec {
    int chipId = -1;
    SioPinState pins[kNetCount] = {};
    std::vector<RegisterSpec> registers;
};

// Accepts either five arguments or seven with "drive" as the sixth. The logical device must be
// below kSioDevices, and every register and the mask must be a byte. On failure, error is prefixed
// with the profile line number.
bool ParsePin(const ProfileLine& l, SuperIoSpec& spec, std::string& error) {
    const std::string at = "line " + std::to_string(l.line) + ": ";
    Net net {};
    const bool drive = l.args.size() == 7 && l.args[5] == "drive";
    if ((l.args.size() != 5 && !drive) || !NetFromText(l.args[0], net)) {
        error = at + "'pin' takes RST|CLK|DAT DEVICE DIRECTION DATA MASK [drive REGISTER]";
        return false;
    }
    u64 device = 0, direction = 0, data = 0, mask = 0, driveRegister = 0;
    if (!SectionNumber(l, 1, kSioDevices - 1, "logical device", device, error) ||
        !SectionNumber(l, 2, 0xFF, "direction register", direction, error) ||
        !SectionNumber(l, 3, 0xFF, "data register", data, error) || !SectionNumber(l, 4, 0xFF, "mask", mask, error) ||
        (drive && !SectionNumber(l, 6, 0xFF, "drive-mode register", driveRegister, error)))
        return false;
    // mask & (mask - 1) clears the lowest set bit, so only a one-bit mask gives 0: 0x08 passes,
    // while 0x0C leaves 0x08 and is rejected. Registers must be 0x30 or above because IsInput,
    // Latch and OpenDrain index only the per-device banks. If direction equalled data, the input
    // bit and the latch would be the same bit.
    if (direction < kSioFirstDeviceRegister || data < kSioFirstDeviceRegister || direction == data ||
        (drive && driveRegister < kSioFirstDeviceRegister) || mask == 0 || (mask & (mask - 1)) != 0) {
        error = at + "a pin's registers are distinct device registers (0x30 and up) and its mask is one bit";
        return false;
    }
    // A second pin on the same net is an error rather than a replacement.
    SioPinState& pin = spec.pins[static_cast<u8>(net)];
    if (pin.used) {
        error = at + "the net " + NetName(net) + " has a pin already";
        return false;
    }
    // used = 1 marks the slot taken. The final field is padding.
    pin = SioPinState {1, u8(device), u8(direction), u8(data), u8(mask), u8(drive), u8(driveRegister), 0};
    return true;
}

// Shared by CheckSection, which discards the result, and by Create. A repeated 'chip' line keeps
// the last ID. Duplicate 'register' lines all stay in the list, and the later one wins when Create
// applies them in order. A known key with the wrong argument count falls through to the catch-all
// error.
bool ParseSpec(const ProfileSection& section, SuperIoSpec& spec, std::string& error) {
    if (!section.arg.empty()) {
        error = "[superio] takes no argument";
        return false;
    }
    for (const ProfileLine& l : section.lines) {
        u64 v = 0, device = 0, index = 0;
        if (l.key == "chip" && l.args.size() == 1) {
            if (!SectionNumber(l, 0, 0xFFFF, "chip ID", v, error)) return false;
            spec.chipId = int(v);
        } else if (l.key == "pin") {
            if (!ParsePin(l, spec, error)) return false;
        } else if (l.key == "register" && l.args.size() == 3) {
            if (!SectionNumber(l, 0, kSioDevices - 1, "logical device", device, error) ||
                !SectionNumber(l, 1, 0xFF, "register", index, error) || !SectionNumber(l, 2, 0xFF, "value", v, error))
                return false;
            spec.registers.push_back({u8(device), u8(index), u8(v)});
        } else {
            error = "line " + std::to_string(l.line) +
                    ": [superio] takes chip ID, pin NET DEVICE DIRECTION DATA MASK [drive REGISTER], "
                    "register DEVICE INDEX VALUE; not '" + l.key + "'";
            return false;
        }
    }
    // Parsed chip IDs are 0 to 0xFFFF, so a negative value means no 'chip' line was seen.
    if (spec.chipId < 0) {
        error = "[superio] needs 'chip ID'";
        return false;
    }
    return true;
}

// The register `index` of logical device `device` (the global ones for
// indices below 0x30); null beyond the chip's devices.
u8* Register(SuperIoState& st, u8 device, u8 index) {
    // Global indices ignore device. A u8 index never exceeds 255, so only a device of 0x20 or more
    // can yield null.
    if (index < kSioFirstDeviceRegister) return &st.global[index];
    return device < kSioDevices ? &st.devices[device][index] : nullptr;
}

// Register 0x07 can hold any byte. Selecting 0x25, for example, makes every index from 0x30 up
// read 0xFF and ignore writes.
u8 SelectedDevice(const SuperIoState& st) { return st.global[kSioDeviceSelect]; }

bool IsInput(const SuperIoState& st, const SioPinState& pin) { return st.devices[pin.device][pin.direction] & pin.mask; }
bool Latch(const SuperIoState& st, const SioPinState& pin) { return st.devices[pin.device][pin.data] & pin.mask; }
// The drive-mode bit is always looked up in logical device 0x0F, whatever device the pin's other
// registers are in.
bool OpenDrain(const SuperIoState& st, const SioPinState& pin) {
    return pin.hasDrive && (st.devices[kSioDriveModeDevice][pin.driveRegister] & pin.mask);
}

// Drives or lets go of each pin's net as its registers say.
void ApplyPins(DeviceContext& ctx, const SuperIoState& st) {
    for (u8 i = 0; i < kNetCount; ++i) {
        const SioPinState& pin = st.pins[i];
        if (!pin.used) continue;
        const bool latch = Latch(st, pin);
        const bool drives = !IsInput(st, pin) && !(latch && OpenDrain(st, pin));
        ctx.DriveNet(static_cast<Net>(i), NetSide::Host, drives, latch);
    }
}

// A register as the data port reads it: input pins' bits of a data register
// show their nets.
u8 ReadRegister(const DeviceContext& ctx, SuperIoState& st, u8 index) {
    const u8 device = SelectedDevice(st);
    const u8* reg = Register(st, device, index);
    if (!reg) return 0xFF;
    u8 value = *reg;
    for (u8 i = 0; i < kNetCount; ++i) {
        const SioPinState& pin = st.pins[i];
        if (!pin.used || pin.device != device || pin.data != index || !IsInput(st, pin)) continue;
        value = static_cast<u8>(ctx.NetLevel(static_cast<Net>(i)) ? value | pin.mask : value & ~pin.mask);
    }
    return value;
}

// Writes to the chip ID registers are dropped, which makes them read-only. Other global registers,
// 0x07 included, change no pins. Any device register write reapplies all pins, because a
// drive-mode register in device 0x0F can affect pins that belong to other devices.
void WriteRegister(DeviceContext& ctx, SuperIoState& st, u8 index, u8 value) {
    if (index == kSioChipIdHigh || index == kSioChipIdLow) return;
    u8* reg = Register(st, SelectedDevice(st), index);
    if (!reg) return;
    *reg = value;
    if (index >= kSioFirstDeviceRegister) ApplyPins(ctx, st);
}

// Outside the mode, each 0x87 adds to keys and any other byte resets it to 0. The second 0x87 in a
// row enters the mode. Inside the mode, 0xAA leaves it and clears keys, so 0xAA can never be
// selected as a register index.
void WriteIndexPort(SuperIoState& st, u8 value) {
    if (!st.entered) {
        st.keys = value == kSioEnterKey ? static_cast<u8>(st.keys + 1) : 0;
        st.entered = st.keys >= 2;
        return;
    }
    if (value == kSioExitKey) {
        st.entered = 0;
        st.keys = 0;
        return;
    }
    st.index = value;
}

// Callers pass bytes, so the text is always four characters and fits the buffer.
std::string Hex2(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", v);
    return text;
}

// An input reports its net's level and an output its latch. The drive mode is shown only for pins
// that have a drive-mode register.
std::string PinText(const DeviceContext& ctx, const SuperIoState& st, u8 net) {
    const SioPinState& pin = st.pins[net];
    std::string text = "device " + Hex2(pin.device) + ", registers " + Hex2(pin.direction) + "/" + Hex2(pin.data) +
                       ", mask " + Hex2(pin.mask) + ": ";
    if (IsInput(st, pin)) text += std::string("input, reads ") + (ctx.NetLevel(static_cast<Net>(net)) ? "1" : "0");
    else text += std::string("output ") + (Latch(st, pin) ? "high" : "low");
    if (pin.hasDrive) text += OpenDrain(st, pin) ? ", open-drain" : ", push-pull";
    return text;
}

// Holds no instance data. Each instance's SuperIoState lives in the machine and is reached through
// the DeviceContext.
class Model : public DeviceModel {
public:
    u16 Kind() const override { return kKind; }
    const char* Name() const override { return "superio"; }

    bool CheckSection(const ProfileSection& section, std::string& error) const override {
        SuperIoSpec spec;
        return ParseSpec(section, spec, error);
    }

    // Steps run in order: parse, allocate state, claim the index and data ports, set each pin's
    // direction bit so it powers on as an input, apply 'register' lines, then write the chip ID.
    // Because the chip ID comes last, register lines for 0x20 or 0x21 are overwritten. Register
    // lines can still clear a pin's power-on direction bit.
    bool Create(Machine& m, const ProfileSection& section, u16 instance, std::string& error) override {
        SuperIoSpec spec;
        if (!ParseSpec(section, spec, error)) return false;
        auto* st = static_cast<SuperIoState*>(m.AllocDeviceState(kKind, instance, sizeof(SuperIoState)));
        if (!st) {
            error = "no room for the state of [superio]";
            return false;
        }
        // Claims two ports from 0x2E. Read and Write treat offset 0 as the index port and offset 1
        // as the data port.
        if (!m.ClaimPorts(kSioIndexPort, 2, kKind, instance, 0, 1)) {
            error = "[superio]: the ports 0x2E and 0x2F are claimed already";
            return false;
        }
        for (u8 i = 0; i < kNetCount; ++i) {
            st->pins[i] = spec.pins[i];
            if (st->pins[i].used) st->devices[st->pins[i].device][st->pins[i].direction] |= st->pins[i].mask;
        }
        for (const RegisterSpec& r : spec.registers)
            if (u8* reg = Register(*st, r.device, r.index)) *reg = r.value;
        // For example, chip 0x1234 puts 0x12 in register 0x21 and 0x34 in register 0x20.
        st->global[kSioChipIdHigh] = static_cast<u8>(spec.chipId >> 8);
        st->global[kSioChipIdLow] = static_cast<u8>(spec.chipId);
        return true;
    }

    // Puts the power-on pin state onto the nets. Pins still marked as inputs let go.
    bool Connect(Machine& m, u16 instance, std::string& error) override {
        DeviceContext ctx(m, kKind, instance);
        SuperIoState* st = ctx.State<SuperIoState>();
        if (!st) {
            error = "[superio] has no state";
            return false;
        }
        ApplyPins(ctx, *st);
        return true;
    }

    // Outside the mode both ports read 0xFF. Inside it, the index port returns the selected index
    // and the data port returns that register.
    bool Read(DeviceContext& ctx, const IoClaim&, u64 offset, u8, u64& value) override {
        SuperIoState* st = ctx.State<SuperIoState>();
        if (!st) return false;
        value = !st->entered ? 0xFF : offset == 0 ? st->index : ReadRegister(ctx, *st, st->index);
        return true;
    }

    // Index port writes are always processed, since they are what enter the mode. Data port writes
    // are ignored outside the mode.
    bool Write(DeviceContext& ctx, const IoClaim&, u64 offset, u8, u64 value) override {
        SuperIoState* st = ctx.State<SuperIoState>();
        if (!st) return false;
        if (offset == 0) WriteIndexPort(*st, static_cast<u8>(value));
        else if (st->entered) WriteRegister(ctx, *st, st->index, static_cast<u8>(value));
        return true;
    }

    // Reports the chip ID from registers 0x21 and 0x20, the mode with its selected device and
    // register, and one entry per used pin, keyed by net name.
    void Describe(const DeviceContext& ctx, Description& out) const override {
        const SuperIoState* cst = ctx.State<const SuperIoState>();
        if (!cst) return;
        const SuperIoState& st = *cst;
        char chip[8];
        std::snprintf(chip, sizeof chip, "0x%02X%02X", st.global[kSioChipIdHigh], st.global[kSioChipIdLow]);
        out.emplace_back("chip", chip);
        out.emplace_back("mode", st.entered ? "extended function mode, device " + Hex2(SelectedDevice(st)) +
                                                  " selected, register " + Hex2(st.index)
                                            : std::string("normal"));
        for (u8 i = 0; i < kNetCount; ++i)
            if (st.pins[i].used) out.emplace_back(NetName(static_cast<Net>(i)), PinText(ctx, st, i));
    }
};

}  // namespace

DeviceModel& SuperIoModel() {
    static Model model;
    return model;
}

}  // namespace sim
