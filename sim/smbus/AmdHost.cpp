// The AMD SMBus host controller, found through physical memory: the chipset's
// ACPI MMIO block (4 KB of byte-wide registers) holds the power-management
// registers at offset 0x300, whose PM_DECODE_EN word places two host
// register blocks (sim/smbus/Host.h) in I/O space: the SMBus host at the base
// and the ASF host 0x20 above it. Both always use their block buffer. The
// model follows writes to PM_DECODE_EN.
//
//   [smbus-amd]
//   acpi-mmio BASE       where the ACPI MMIO block lies (default 0xFED80000)
//   pm OFFSET HH ...     initial bytes of the power-management registers
//   bus N                the bus of the SMBus host (default 0)
//   asf-bus N            the bus of the ASF host (default: the SMBus host's)
//   busy-reads N         status reads a transfer step takes (default 2)
#include <cstring>

#include "sim/Device.h"
#include "sim/Profile.h"
#include "sim/Smbus.h"
#include "sim/State.h"
#include "sim/smbus/Host.h"
#include "sim/smbus/Models.h"

namespace sim {
namespace {

using namespace smbus;

constexpr u64 kAcpiMmioSize = 0x1000;
constexpr u32 kPmBase = 0x300;  // power-management registers in the ACPI MMIO block
constexpr u32 kPmSize = 0x100;
constexpr u32 PM_DECODE_EN = 0x00;
constexpr u8 PM_DECODE_EN_SMBUS = 0x10;  // decode the SMBus host block
constexpr u8 PM_DECODE_EN_ASF = 0x20;    // decode the ASF host block
constexpr u32 PM_SMBUS_ASF_IO_BASE = 0x01;  // bits 15:8 of both blocks' base
constexpr u16 kAsfOffset = 0x20;
constexpr u16 kAcpiBlock = 2;  // claim block of the MMIO range; 0 and 1 are the hosts

struct AmdHostState {
    u64 acpiMmio;
    u16 ioBase[2];  // claimed bases of the SMBus and ASF hosts, 0 while not decoded
    u32 pad;
    HostRegs regs[2];
    u8 acpi[kAcpiMmioSize];
};

struct AmdConfig {
    u64 acpiMmio = 0xFED80000;
    u8 bus = 0;
    int asfBus = -1;
    u32 busyReads = kDefaultBusyReads;
    std::vector<std::pair<u32, u8>> pm;  // (offset, byte)
};

bool ParseConfig(const ProfileSection& sec, AmdConfig& c, std::string& error) {
    if (!sec.arg.empty()) {
        error = "[smbus-amd] takes no argument";
        return false;
    }
    for (const ProfileLine& l : sec.lines) {
        u64 v = 0;
        if (l.key == "acpi-mmio" && l.args.size() == 1) {
            if (!SectionNumber(l, 0, ~u64(0) - kAcpiMmioSize, "address", v, error)) return false;
            c.acpiMmio = v;
        } else if (l.key == "bus" && l.args.size() == 1) {
            if (!SectionNumber(l, 0, kMaxSmbusBuses - 1, "bus number", v, error)) return false;
            c.bus = u8(v);
        } else if (l.key == "asf-bus" && l.args.size() == 1) {
            if (!SectionNumber(l, 0, kMaxSmbusBuses - 1, "bus number", v, error)) return false;
            c.asfBus = int(v);
        } else if (l.key == "busy-reads" && l.args.size() == 1) {
            if (!SectionNumber(l, 0, 0xFFFF, "count", v, error)) return false;
            c.busyReads = u32(v);
        } else if (l.key == "pm" && l.args.size() >= 2) {
            u64 offset = 0;
            if (!SectionNumber(l, 0, kPmSize - 1, "offset", offset, error)) return false;
            if (offset + l.args.size() - 1 > kPmSize) {
                error = "line " + std::to_string(l.line) + ": the bytes run past the power-management registers";
                return false;
            }
            for (size_t i = 1; i < l.args.size(); ++i) {
                u64 b = 0;
                if (!ParseProfileNumber("0x" + l.args[i], b) || l.args[i].size() != 2) {
                    error = "line " + std::to_string(l.line) + ": bad byte '" + l.args[i] + "' (two hex digits)";
                    return false;
                }
                c.pm.push_back({u32(offset + i - 1), u8(b)});
            }
        } else {
            error = "line " + std::to_string(l.line) +
                    ": [smbus-amd] takes acpi-mmio BASE, pm OFFSET HH..., bus N, asf-bus N, busy-reads N; not '" +
                    l.key + "'";
            return false;
        }
    }
    return true;
}

class AmdHostModel : public DeviceModel {
public:
    u16 Kind() const override { return u16(DeviceKind::SmbusAmd); }
    const char* Name() const override { return "smbus-amd"; }

    bool CheckSection(const ProfileSection& section, std::string& error) const override {
        AmdConfig c;
        return ParseConfig(section, c, error);
    }

    bool Create(Machine& m, const ProfileSection& section, u16 instance, std::string& error) override {
        AmdConfig c;
        if (!ParseConfig(section, c, error)) return false;
        auto* st = static_cast<AmdHostState*>(m.AllocDeviceState(Kind(), instance, sizeof(AmdHostState)));
        if (!st) {
            error = "no room for the state of [smbus-amd]";
            return false;
        }
        if (!m.MapMmio(c.acpiMmio, kAcpiMmioSize, Kind(), instance, kAcpiBlock, 1)) {
            error = "the ACPI MMIO block at " + HexText(c.acpiMmio, 8) + " overlaps a memory region";
            return false;
        }
        st->acpiMmio = c.acpiMmio;
        for (auto [offset, byte] : c.pm) st->acpi[kPmBase + offset] = byte;
        const u8 asfBus = c.asfBus < 0 ? c.bus : u8(c.asfBus);
        ResetHost(st->regs[0], HOST_BLOCK_BUFFER, c.bus, c.busyReads);
        ResetHost(st->regs[1], HOST_BLOCK_BUFFER, asfBus, c.busyReads);
        if (!DriveSmbus(m, c.bus, error) || !DriveSmbus(m, asfBus, error)) return false;
        DeviceContext ctx(m, Kind(), instance);
        FollowDecode(ctx, *st);
        return true;
    }

    bool Read(DeviceContext& ctx, const IoClaim& claim, u64 offset, u8, u64& value) override {
        AmdHostState* st = ctx.State<AmdHostState>();
        if (!st) return false;
        if (claim.block == kAcpiBlock) value = st->acpi[offset % kAcpiMmioSize];
        else value = HostRead(ctx, st->regs[claim.block & 1], st->ioBase[claim.block & 1], u8(offset));
        return true;
    }

    bool Write(DeviceContext& ctx, const IoClaim& claim, u64 offset, u8, u64 value) override {
        AmdHostState* st = ctx.State<AmdHostState>();
        if (!st) return false;
        if (claim.block == kAcpiBlock) {
            st->acpi[offset % kAcpiMmioSize] = u8(value);
            if (offset == kPmBase + PM_DECODE_EN || offset == kPmBase + PM_SMBUS_ASF_IO_BASE) FollowDecode(ctx, *st);
        } else {
            const u16 i = claim.block & 1;
            HostWrite(ctx, st->regs[i], st->ioBase[i], u8(offset), u8(value), true);
        }
        return true;
    }

    void Describe(const DeviceContext& ctx, Description& out) const override {
        const AmdHostState* st = ctx.State<const AmdHostState>();
        if (!st) return;
        out.emplace_back("acpi mmio", HexText(st->acpiMmio, 8));
        const u16 word = u16(st->acpi[kPmBase + PM_DECODE_EN] | st->acpi[kPmBase + PM_SMBUS_ASF_IO_BASE] << 8);
        out.emplace_back("PM_DECODE_EN", HexText(word, 4));
        const char* names[2] = {"smbus ", "asf "};
        for (int i = 0; i < 2; ++i) {
            out.emplace_back(std::string(names[i]) + "i/o base", st->ioBase[i] ? HexText(st->ioBase[i], 4) : "not decoded");
            DescribeHost(st->regs[i], names[i], out);
        }
        DescribeSlaves(ctx, st->regs[0].bus, out);
        if (st->regs[1].bus != st->regs[0].bus) DescribeSlaves(ctx, st->regs[1].bus, out);
    }

    bool Set(DeviceContext& ctx, const std::vector<std::string>& args, std::string& error) override {
        AmdHostState* st = ctx.State<AmdHostState>();
        return st && SetHost(st->regs[0], args, error) && SetHost(st->regs[1], args, error);
    }

    std::vector<NamedCode> FaultCodes() const override { return HostFaultCodes(); }
    FaultRefusal CheckFault(const Fault& rule, bool) const override { return HostCheckFault(rule); }

private:
    // Decodes each host block PM_DECODE_EN switches on, at the base it gives.
    static void FollowDecode(DeviceContext& ctx, AmdHostState& st) {
        const u8 enable = st.acpi[kPmBase + PM_DECODE_EN];
        const u16 base = u16(st.acpi[kPmBase + PM_SMBUS_ASF_IO_BASE] << 8);
        const u16 want[2] = {u16((enable & PM_DECODE_EN_SMBUS) && base ? base : 0),
                             u16((enable & PM_DECODE_EN_ASF) && base ? base + kAsfOffset : 0)};
        for (u16 i = 0; i < 2; ++i) {
            if (want[i] == st.ioBase[i]) continue;
            if (st.ioBase[i]) ctx.ReleasePorts(st.ioBase[i]);
            st.ioBase[i] = 0;
            if (want[i] && ctx.ClaimPorts(want[i], kHostRegisterSpan, i, 1)) st.ioBase[i] = want[i];
        }
    }
};

}  // namespace

DeviceModel& SmbusAmdModel() {
    static AmdHostModel model;
    return model;
}

}  // namespace sim
