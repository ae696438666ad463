// The Intel SMBus host controllers: a PCI function whose I/O BAR (offset
// 0x20) places the host registers (sim/smbus/Host.h), decoded while the
// function's I/O space is enabled, and whose SMBHSTCFG byte (0x40) switches
// the host on. The model follows writes to the BAR and the command register,
// as the controller definitions' scripts move and enable it.
//
//   [smbus-pch BB:DD.F]   the PCH host: SMBAUXCTL.E32B turns its 32-byte
//                         block buffer on
//   [smbus-ich BB:DD.F]   the ICH host: moves blocks byte by byte
//   bus N                 the SMBus bus it drives (default 0)
//   busy-reads N          status reads a transfer step takes (default 2)
#include <cstdio>

#include "sim/Device.h"
#include "sim/Profile.h"
#include "sim/Smbus.h"
#include "sim/State.h"
#include "sim/smbus/Host.h"
#include "sim/smbus/Models.h"

namespace sim {
namespace {

using namespace smbus;

// PCI configuration of the host function.
constexpr u16 PCI_COMMAND = 0x04;
constexpr u8 PCI_COMMAND_IO = 0x01;
constexpr u16 SMBBAR = 0x20;  // I/O base address (BAR 4)
constexpr u16 SMBHSTCFG = 0x40;
constexpr u8 SMBHSTCFG_HST_EN = 0x01;
// The low four bits of the BAR are not part of the base, so a BAR of 0xEFA1 gives the base 0xEFA0.
constexpr u16 kBarMask = 0xFFF0;

// Lives in the machine's device-state area allocated by Create. The PCI location is kept so later
// config reads of HST_EN, the command register and the BAR reach this function.
struct IntelHostState {
    u8 pciBus, pciDev, pciFn, pad;
    u16 ioBase;  // the claimed register base, 0 while the host decodes none
    u16 pad2;
    HostRegs regs;
};

struct IntelConfig {
    u8 pciBus = 0, pciDev = 0, pciFn = 0;
    u8 bus = 0;
    u32 busyReads = kDefaultBusyReads;
};

bool ParseConfig(const ProfileSection& sec, const char* name, IntelConfig& c, std::string& error) {
    unsigned b = 0, d = 0, f = 0;
    char tail = 0;
    // The argument must be exactly hex bus:dev.fn. A trailing character makes sscanf return 4 and
    // is refused, as are device numbers above 0x1F and function numbers above 7. %2x reads at most
    // two digits, so the bus always fits a byte.
    if (std::sscanf(sec.arg.c_str(), "%2x:%2x.%1x%c", &b, &d, &f, &tail) != 3 || d > 0x1F || f > 7) {
        error = std::string("[") + name + " BB:DD.F] names its PCI function (hex), e.g. [" + name + " 00:1f.4]";
        return false;
    }
    c.pciBus = u8(b);
    c.pciDev = u8(d);
    c.pciFn = u8(f);
    // Each line must be bus or busy-reads with one argument, and anything else fails the whole
    // section. A repeated key keeps its last value.
    for (const ProfileLine& l : sec.lines) {
        u64 v = 0;
        if (l.key == "bus" && l.args.size() == 1) {
            if (!SectionNumber(l, 0, kMaxSmbusBuses - 1, "bus number", v, error)) return false;
            c.bus = u8(v);
        } else if (l.key == "busy-reads" && l.args.size() == 1) {
            if (!SectionNumber(l, 0, 0xFFFF, "count", v, error)) return false;
            c.busyReads = u32(v);
        } else {
            error = "line " + std::to_string(l.line) + ": [" + name + "] takes 'bus N' and 'busy-reads N', not '" +
                    l.key + "'";
            return false;
        }
    }
    return true;
}

class IntelHostModel : public DeviceModel {
public:
    IntelHostModel(DeviceKind kind, const char* name, u8 features) : kind_(u16(kind)), name_(name), features_(features) {}

    u16 Kind() const override { return kind_; }
    const char* Name() const override { return name_; }

    // Parses into a throwaway config, so the profile check reports the same errors Create would.
    bool CheckSection(const ProfileSection& section, std::string& error) const override {
        IntelConfig c;
        return ParseConfig(section, name_, c, error);
    }

    bool Create(Machine& m, const ProfileSection& section, u16 instance, std::string& error) override {
        IntelConfig c;
        if (!ParseConfig(section, name_, c, error)) return false;
        bool found = false;
        // The function must exist in the profile and must not already have a device model.
        for (const PciFunctionInfo& f : m.PciFunctions()) {
            if (f.bus != c.pciBus || f.dev != c.pciDev || f.fn != c.pciFn) continue;
            found = true;
            if (f.device) {
                error = std::string("[") + name_ + " " + section.arg + "]: the function has a device model already";
                return false;
            }
        }
        if (!found) {
            error = std::string("[") + name_ + " " + section.arg + "]: no such PCI function in the profile";
            return false;
        }
        // State and PCI ownership both come from the machine, and a failure of either is reported
        // as lack of room.
        auto* st = static_cast<IntelHostState*>(m.AllocDeviceState(kind_, instance, sizeof(IntelHostState)));
        if (!st || !m.SetPciOwner(c.pciBus, c.pciDev, c.pciFn, kind_, instance)) {
            error = "no room for the state of [" + std::string(name_) + "]";
            return false;
        }
        st->pciBus = c.pciBus;
        st->pciDev = c.pciDev;
        st->pciFn = c.pciFn;
        ResetHost(st->regs, features_, c.bus, c.busyReads);
        if (!DriveSmbus(m, c.bus, error)) return false;
        DeviceContext ctx(m, kind_, instance);
        // Claims the ports at once if the profile's config space already holds a BAR and has I/O
        // space enabled.
        FollowBar(ctx, *st);
        return true;
    }

    bool Read(DeviceContext& ctx, const IoClaim&, u64 offset, u8, u64& value) override {
        IntelHostState* st = ctx.State<IntelHostState>();
        if (!st) return false;
        // The I/O base is passed as the fault address, so host fault rules match the current BAR.
        // The offset is the byte within the claimed 0x20-port range.
        value = HostRead(ctx, st->regs, st->ioBase, u8(offset));
        return true;
    }

    bool Write(DeviceContext& ctx, const IoClaim&, u64 offset, u8, u64 value) override {
        IntelHostState* st = ctx.State<IntelHostState>();
        if (!st) return false;
        // HST_EN is read from config space on each write and only gates a start. Turning it off
        // does not stop a transfer already running.
        HostWrite(ctx, st->regs, st->ioBase, u8(offset), u8(value), Enabled(ctx, *st));
        return true;
    }

    void PciConfigWritten(DeviceContext& ctx, u8, u8, u8, u16 offset, u8 width) override {
        IntelHostState* st = ctx.State<IntelHostState>();
        // Any write that overlaps byte 0x04 of the command register or the four BAR bytes
        // re-decodes. A 4-byte write at 0x20 and a 1-byte write at 0x04 both trigger it; a write
        // at 0x08 does not.
        const u32 end = u32(offset) + width;
        if (st && ((offset <= PCI_COMMAND && end > PCI_COMMAND) || (offset < SMBBAR + 4 && end > SMBBAR)))
            FollowBar(ctx, *st);
    }

    void Describe(const DeviceContext& ctx, Description& out) const override {
        const IntelHostState* st = ctx.State<const IntelHostState>();
        if (!st) return;
        char fn[16];
        std::snprintf(fn, sizeof fn, "%02x:%02x.%x", st->pciBus, st->pciDev, st->pciFn);
        out.emplace_back("function", fn);
        out.emplace_back("i/o base", st->ioBase ? HexText(st->ioBase, 4) : "none (BAR 0 or I/O space off)");
        out.emplace_back("host enabled", Enabled(ctx, *st) ? "yes" : "no (SMBHSTCFG.HST_EN clear)");
        DescribeHost(st->regs, "", out);
        DescribeSlaves(ctx, st->regs.bus, out);
    }

    bool Set(DeviceContext& ctx, const std::vector<std::string>& args, std::string& error) override {
        IntelHostState* st = ctx.State<IntelHostState>();
        return st && SetHost(st->regs, args, error);
    }

    std::vector<NamedCode> FaultCodes() const override { return HostFaultCodes(); }
    FaultRefusal CheckFault(const Fault& rule, bool) const override { return HostCheckFault(rule); }

private:
    static bool Enabled(const DeviceContext& ctx, const IntelHostState& st) {
        return ctx.ConfigRead(st.pciBus, st.pciDev, st.pciFn, SMBHSTCFG, 1) & SMBHSTCFG_HST_EN;
    }

    // Decodes the registers where the BAR points while I/O space is on.
    static void FollowBar(DeviceContext& ctx, IntelHostState& st) {
        const bool io = ctx.ConfigRead(st.pciBus, st.pciDev, st.pciFn, PCI_COMMAND, 2) & PCI_COMMAND_IO;
        const u16 bar = u16(ctx.ConfigRead(st.pciBus, st.pciDev, st.pciFn, SMBBAR, 2) & kBarMask);
        // Decoding needs both I/O space on and a nonzero base; if either is missing, the wanted
        // base is 0 and no ports stay claimed.
        const u16 want = io ? bar : 0;
        // An unchanged base keeps the current claim, so repeated config writes cause no release
        // and reclaim.
        if (want == st.ioBase) return;
        // The old range is released before the new one is claimed. If the claim fails, ioBase
        // stays 0 and the host decodes nothing until the next BAR or command write.
        if (st.ioBase) ctx.ReleasePorts(st.ioBase);
        st.ioBase = 0;
        if (want && ctx.ClaimPorts(want, kHostRegisterSpan, 0, 1)) st.ioBase = want;
    }

    u16 kind_;
    const char* name_;
    u8 features_;
};

}  // namespace

DeviceModel& SmbusPchModel() {
    // The PCH host turns its buffer on through SMBAUXCTL.E32B and has INUSE_STS.
    static IntelHostModel model(DeviceKind::SmbusPch, "smbus-pch", HOST_E32B | HOST_INUSE);
    return model;
}

DeviceModel& SmbusIchModel() {
    // The ICH host has no block buffer, so every block moves byte by byte.
    static IntelHostModel model(DeviceKind::SmbusIch, "smbus-ich", HOST_INUSE);
    return model;
}

}  // namespace sim
