// The SMBus host models, driven by raw port and memory accesses in the order
// the controller definitions' scripts make them: the PCH host with its
// block buffer, the ICH host byte by byte, the AMD host found through the
// ACPI MMIO block; their traces, their configuration and their faults.
#include "sim/Device.h"
#include "sim/smbus/Host.h"
#include "sim/tests/SmbusBoard.h"

namespace sim::testing {
namespace {

using namespace smbus;

enum class Family { Pch, Ich, Amd };

const char* FamilyName(Family f) { return f == Family::Pch ? "pch" : f == Family::Ich ? "ich" : "amd"; }

// One transfer attempt as the definitions' scripts make it (Intel-style
// registers; the waits break on any error bit).
class ScriptedHost {
public:
    ScriptedHost(Machine& m, u16 base, Family family) : m_(m), base_(base), family_(family) {}

    u8 In(u8 reg) {
        u32 v = 0xEE;
        EXPECT_TRUE(m_.PortRead(u16(base_ + reg), 1, v));
        return u8(v);
    }
    void Out(u8 reg, u8 value) { EXPECT_TRUE(m_.PortWrite(u16(base_ + reg), 1, value)); }

    // Wait{0,n, o(base,0xff); i(base) [& 0x9f]}: the status that stays.
    u8 ClearStatus(u32 passes = 64) {
        u8 s = 0;
        for (u32 i = 0; i < passes; ++i) {
            Out(SMBHSTSTS, 0xFF);
            s = In(SMBHSTSTS) & (family_ == Family::Amd ? 0xFF : 0x9F);
            if (s == 0) break;
        }
        return s;
    }
    // Wait{bit,n, s=i(base); BkIf1(And(s,0x1C)); And(s,bit)}; with `next`, the
    // byte-by-byte form: o(base,0xff) first, and BkIf0(And(s,1)) as well.
    u8 Wait(u8 bit, bool next = false, u32 passes = 64) {
        if (next) Out(SMBHSTSTS, 0xFF);
        u8 v = 0;
        for (u32 i = 0; i < passes; ++i) {
            u8 s = In(SMBHSTSTS);
            if (s & SMBHSTSTS_ERRORS) return s & SMBHSTSTS_ERRORS;
            if (next && !(s & SMBHSTSTS_HOST_BUSY)) return 0;
            v = s & bit;
            if (v == bit) break;
        }
        return v;
    }

    // A whole read attempt; false when a status check fails.
    bool Read(u8 address, u8 command, std::vector<u8>& out, u8& count) {
        Prepare();
        bool ok = ClearStatus() == 0;
        if (ok) {
            Out(SMBHSTADD, address | 1);
            Out(SMBHSTCMD, command);
            Out(SMBHSTDAT0, count);
            Out(SMBHSTCNT, 0x54);
            ok = !(Wait(Done()) & SMBHSTSTS_ERRORS);
            if (!ok) ClearStatus();
        }
        if (ok) {
            count = In(SMBHSTDAT0);
            // A count beyond the buffer is refused: no further chunk command.
            if (family_ != Family::Ich && count > 32) ok = false;
        }
        if (ok) {
            const u32 perChunk = family_ == Family::Ich ? 1 : 32;
            out.clear();
            for (u32 chunk = 0; ok && out.size() < count; ++chunk) {
                if (chunk > 0 && (Wait(SMBHSTSTS_BYTE_DONE, true) & SMBHSTSTS_ERRORS)) ok = false;
                if (ok && family_ != Family::Ich) In(SMBHSTCNT);  // BlockOffset rewinds the buffer
                for (u32 i = 0; ok && i < perChunk && out.size() < count; ++i) out.push_back(In(SMBBLKDAT));
            }
        }
        Finish();
        return ok;
    }

    bool Write(u8 address, u8 command, const std::vector<u8>& data) {
        Prepare();
        bool ok = ClearStatus() == 0;
        if (ok) {
            Out(SMBHSTADD, address & 0xFE);
            Out(SMBHSTCMD, command);
            Out(SMBHSTDAT0, u8(data.size()));
            const size_t perChunk = family_ == Family::Ich ? 1 : 32;
            for (size_t at = 0; ok && at < data.size(); at += perChunk) {
                if (family_ != Family::Ich) In(SMBHSTCNT);
                for (size_t i = at; i < at + perChunk && i < data.size(); ++i) Out(SMBBLKDAT, data[i]);
                if (at == 0) {
                    Out(SMBHSTCNT, 0x54);
                    ok = !(Wait(Done()) & SMBHSTSTS_ERRORS);
                } else {
                    ok = !(Wait(SMBHSTSTS_BYTE_DONE, true) & SMBHSTSTS_ERRORS);
                }
            }
        }
        Finish();
        return ok;
    }

private:
    u8 Done() const { return family_ == Family::Ich ? SMBHSTSTS_BYTE_DONE : SMBHSTSTS_INTR; }
    // The base script: the Intel hosts' SMBAUXCTL (buffer on for the PCH).
    void Prepare() {
        if (family_ == Family::Amd) return;
        aux_ = In(SMBAUXCTL);
        Out(SMBAUXCTL, family_ == Family::Pch ? SMBAUXCTL_E32B : 0);
    }
    void Finish() {
        ClearStatus();
        if (family_ != Family::Amd) Out(SMBAUXCTL, aux_);
    }

    Machine& m_;
    u16 base_;
    Family family_;
    u8 aux_ = 0;
};

struct HostCase {
    Family family;
    u16 base;
    u16 kind;
};

const HostCase kHosts[] = {
    {Family::Pch, kPchBase, u16(DeviceKind::SmbusPch)},
    {Family::Ich, kIchBase, u16(DeviceKind::SmbusIch)},
    {Family::Amd, kAmdBase, u16(DeviceKind::SmbusAmd)},
};

class SmbusHostTest : public SmbusBoardTest {
protected:
    ScriptedHost Host(const HostCase& h) { return ScriptedHost(*machine, h.base, h.family); }
    std::vector<u8> ReadOk(const HostCase& h, u8 command, u8 expectCount) {
        std::vector<u8> out;
        u8 count = expectCount;
        EXPECT_TRUE(Host(h).Read(kSlave, command, out, count));
        EXPECT_EQ(count, expectCount);
        return out;
    }
    void AddFault(u16 device, u16 code, u64 address, i32 count = 1, u64 value = 0, u32 skip = 0) {
        Fault f;
        f.op = Op::Device;
        f.device = device;
        f.code = code;
        f.first = f.last = address;
        f.count = count;
        f.value = value;
        f.skip = skip;
        ASSERT_TRUE(machine->AddFault(f));
    }
    // Port accesses and bus events, in trace order.
    struct Step {
        char what;  // 'r' port read, 'w' port write, 'b' bus event
        u64 at;     // register offset, or the bus event code
        u64 value;
        bool operator==(const Step&) const = default;
    };
    std::vector<Step> Steps(u16 base) const {
        std::vector<Step> out;
        for (const auto& e : machine->Trace()) {
            if (e.op == Op::PortRead) out.push_back({'r', e.address - base, e.value});
            if (e.op == Op::PortWrite) out.push_back({'w', e.address - base, e.value});
            if (e.op == Op::Device && e.device == u16(DeviceKind::Smbus)) out.push_back({'b', e.code, e.value});
        }
        return out;
    }
};

TEST_F(SmbusHostTest, EachHostReadsAndWritesBlocksAsTheScriptsDriveIt) {
    for (const HostCase& h : kHosts) {
        SCOPED_TRACE(FamilyName(h.family));
        EXPECT_EQ(ReadOk(h, 0x10, 2), (std::vector<u8> {0x11, 0x22}));
        EXPECT_EQ(ReadOk(h, 0x20, 32), Counting(32));
        const std::vector<u8> five = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
        EXPECT_TRUE(Host(h).Write(kSlave, 0x30, five));
        EXPECT_EQ(ReadOk(h, 0x30, 5), five);
        EXPECT_TRUE(Host(h).Write(kSlave, 0x31, Counting(32)));
        EXPECT_EQ(ReadOk(h, 0x31, 32), Counting(32));
        // Every attempt leaves the host idle with a clear status.
        EXPECT_EQ(Host(h).In(SMBHSTSTS) & 0x9F, 0);
    }
}

TEST_F(SmbusHostTest, PchReadOfTwoBytesMakesExactlyTheseAccesses) {
    machine->ClearTrace();
    EXPECT_EQ(ReadOk(kHosts[0], 0x10, 2), (std::vector<u8> {0x11, 0x22}));
    const u8 START = SMBUS_EVENT_START, WRITE = SMBUS_EVENT_WRITE, READ = SMBUS_EVENT_READ, STOP = SMBUS_EVENT_STOP;
    EXPECT_EQ(Steps(kPchBase), (std::vector<Step> {
                                   {'r', SMBAUXCTL, 0x00},  {'w', SMBAUXCTL, 0x02},  // buffer on
                                   {'w', SMBHSTSTS, 0xFF},  {'r', SMBHSTSTS, 0x00},  // INUSE_STS taken
                                   {'w', SMBHSTADD, 0xB1},  {'w', SMBHSTCMD, 0x10},  {'w', SMBHSTDAT0, 0x02},
                                   {'w', SMBHSTCNT, 0x54},  {'b', START, 0},         {'b', WRITE, 0x10},
                                   {'b', START, 1},         {'b', READ, 2},          {'b', READ, 0x11},
                                   {'b', READ, 0x22},       {'b', STOP, 0},          {'r', SMBHSTSTS, 0x41},
                                   {'r', SMBHSTSTS, 0x42},  {'r', SMBHSTDAT0, 0x02}, {'r', SMBHSTCNT, 0x14},
                                   {'r', SMBBLKDAT, 0x11},  {'r', SMBBLKDAT, 0x22},  {'w', SMBHSTSTS, 0xFF},
                                   {'r', SMBHSTSTS, 0x00},  {'w', SMBAUXCTL, 0x00},
                               }));
}

TEST_F(SmbusHostTest, PchWriteOfFiveBytesMakesExactlyTheseAccesses) {
    machine->ClearTrace();
    EXPECT_TRUE(Host(kHosts[0]).Write(kSlave, 0x30, {1, 2, 3, 4, 5}));
    const u8 START = SMBUS_EVENT_START, WRITE = SMBUS_EVENT_WRITE, STOP = SMBUS_EVENT_STOP;
    EXPECT_EQ(Steps(kPchBase), (std::vector<Step> {
                                   {'r', SMBAUXCTL, 0x00},  {'w', SMBAUXCTL, 0x02},  {'w', SMBHSTSTS, 0xFF},
                                   {'r', SMBHSTSTS, 0x00},  {'w', SMBHSTADD, 0xB0},  {'w', SMBHSTCMD, 0x30},
                                   {'w', SMBHSTDAT0, 0x05}, {'r', SMBHSTCNT, 0x00},  {'w', SMBBLKDAT, 1},
                                   {'w', SMBBLKDAT, 2},     {'w', SMBBLKDAT, 3},     {'w', SMBBLKDAT, 4},
                                   {'w', SMBBLKDAT, 5},     {'w', SMBHSTCNT, 0x54},  {'b', START, 0},
                                   {'b', WRITE, 0x30},      {'b', WRITE, 5},         {'b', WRITE, 1},
                                   {'b', WRITE, 2},         {'b', WRITE, 3},         {'b', WRITE, 4},
                                   {'b', WRITE, 5},         {'b', STOP, 0},          {'r', SMBHSTSTS, 0x41},
                                   {'r', SMBHSTSTS, 0x42},  {'w', SMBHSTSTS, 0xFF},  {'r', SMBHSTSTS, 0x00},
                                   {'w', SMBAUXCTL, 0x00},
                               }));
}

TEST_F(SmbusHostTest, IchMovesEachByteWhenBYTE_DONEIsCleared) {
    machine->ClearTrace();
    EXPECT_EQ(ReadOk(kHosts[1], 0x10, 2), (std::vector<u8> {0x11, 0x22}));
    const u8 START = SMBUS_EVENT_START, WRITE = SMBUS_EVENT_WRITE, READ = SMBUS_EVENT_READ, STOP = SMBUS_EVENT_STOP;
    EXPECT_EQ(Steps(kIchBase), (std::vector<Step> {
                                   {'r', SMBAUXCTL, 0x00},  {'w', SMBAUXCTL, 0x00},  // byte by byte
                                   {'w', SMBHSTSTS, 0xFF},  {'r', SMBHSTSTS, 0x00},  {'w', SMBHSTADD, 0xB1},
                                   {'w', SMBHSTCMD, 0x10},  {'w', SMBHSTDAT0, 0x02}, {'w', SMBHSTCNT, 0x54},
                                   // the count and the first byte, then BYTE_DONE
                                   {'b', START, 0},         {'b', WRITE, 0x10},      {'b', START, 1},
                                   {'b', READ, 2},          {'b', READ, 0x11},       {'r', SMBHSTSTS, 0x41},
                                   {'r', SMBHSTSTS, 0xC1},  {'r', SMBHSTDAT0, 0x02}, {'r', SMBBLKDAT, 0x11},
                                   // clearing BYTE_DONE fetches the last byte
                                   {'w', SMBHSTSTS, 0xFF},  {'b', READ, 0x22},       {'b', STOP, 0},
                                   {'r', SMBHSTSTS, 0x01},  {'r', SMBHSTSTS, 0xC1},  {'r', SMBBLKDAT, 0x22},
                                   // clearing it again ends the transfer with INTR
                                   {'w', SMBHSTSTS, 0xFF},  {'r', SMBHSTSTS, 0x01},  {'w', SMBHSTSTS, 0xFF},
                                   {'r', SMBHSTSTS, 0x02},  {'w', SMBHSTSTS, 0xFF},  {'r', SMBHSTSTS, 0x00},
                                   {'w', SMBAUXCTL, 0x00},
                               }));
}

TEST_F(SmbusHostTest, IntelHostsDecodeWhereTheirBarPointsWhileEnabled) {
    const HostCase& ich = kHosts[1];
    auto cfgWrite = [&](u16 offset, u8 width, u32 value) {
        ASSERT_TRUE(machine->PciWrite(0, 0x1F, 3, offset, width, value));
    };
    cfgWrite(0x04, 1, 0);  // I/O space off: the registers vanish
    EXPECT_EQ(Host(ich).In(SMBHSTCNT), 0xFF);
    cfgWrite(0x20, 2, 0x0C00);
    cfgWrite(0x04, 1, 1);  // on again, at the new base
    EXPECT_EQ(ScriptedHost(*machine, 0x0C00, Family::Ich).In(SMBHSTSTS) & 0x9F, 0);
    EXPECT_EQ(Host(ich).In(SMBHSTSTS), 0xFF);
    std::vector<u8> out;
    u8 count = 0;
    EXPECT_TRUE(ScriptedHost(*machine, 0x0C00, Family::Ich).Read(kSlave, 0x10, out, count));
    EXPECT_EQ(out, (std::vector<u8> {0x11, 0x22}));

    // With SMBHSTCFG.HST_EN clear a start is ignored: no bus traffic.
    cfgWrite(0x40, 1, 0);
    machine->ClearTrace();
    ScriptedHost off(*machine, 0x0C00, Family::Ich);
    off.Out(SMBHSTADD, kSlave | 1);
    off.Out(SMBHSTCNT, 0x54);
    EXPECT_EQ(off.In(SMBHSTSTS) & 0x9F, 0);
    EXPECT_TRUE(BusEvents().empty());
    cfgWrite(0x40, 1, 1);
    cfgWrite(0x20, 2, kIchBase);
    EXPECT_EQ(ReadOk(ich, 0x10, 2), (std::vector<u8> {0x11, 0x22}));
}

TEST_F(SmbusHostTest, AmdHostsAreFoundAndMovedThroughTheAcpiMmioBlock) {
    u16 decode = 0;
    ASSERT_TRUE(machine->MemRead(0xFED80300, &decode, 2, 2));  // a word read of byte-wide registers
    EXPECT_EQ(decode, 0x0B30);
    EXPECT_EQ(decode & 0xFF00, kAmdBase);     // GetBase
    EXPECT_EQ(decode & 0xFF20, kAmdAsfBase);  // GetBase2
    const HostCase asf {Family::Amd, kAmdAsfBase, u16(DeviceKind::SmbusAmd)};
    EXPECT_EQ(ReadOk(asf, 0x10, 2), (std::vector<u8> {0x11, 0x22}));  // the same bus here

    // A dword read-modify-write of the register (bit 16 set) keeps the decode.
    u32 pm = 0;
    ASSERT_TRUE(machine->MemRead(0xFED80300, &pm, 4, 4));
    pm |= 0x10000;
    ASSERT_TRUE(machine->MemWrite(0xFED80300, &pm, 4, 4));
    EXPECT_EQ(ReadOk(kHosts[2], 0x10, 2), (std::vector<u8> {0x11, 0x22}));

    // Another base, and the ASF host switched off.
    u16 moved = 0x0C10;
    ASSERT_TRUE(machine->MemWrite(0xFED80300, &moved, 2, 2));
    EXPECT_EQ(Host(kHosts[2]).In(SMBHSTCNT), 0xFF);
    EXPECT_EQ(ReadOk({Family::Amd, 0x0C00, 0}, 0x10, 2), (std::vector<u8> {0x11, 0x22}));
    EXPECT_EQ(ScriptedHost(*machine, 0x0C20, Family::Amd).In(SMBHSTCNT), 0xFF);
}

TEST_F(SmbusHostTest, ErrorsEndTheTransferWithTheStatusBitsOfTheirKind) {
    struct Case {
        const char* what;
        bool hostFault;  // a fault of the host (at its base), else of the bus (at the slave)
        u16 code;        // 0: no fault
        u64 value;
        u32 skip;
        bool read;
        u8 address;
        u8 errorBits;
    } cases[] = {
        {"no answer", false, 0, 0, 0, true, 0xC0, SMBHSTSTS_DEV_ERR},
        {"NAK at the 4th byte", false, SMBUS_FAULT_NAK, 0, 3, false, kSlave, SMBHSTSTS_DEV_ERR},
        {"bus error", false, SMBUS_FAULT_BUS_ERROR, 0, 0, true, kSlave, SMBHSTSTS_BUS_ERR},
        {"host error", true, HOST_FAULT_ERROR, SMBHSTSTS_FAILED, 0, true, kSlave, SMBHSTSTS_FAILED},
    };
    for (const HostCase& h : kHosts) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(FamilyName(h.family)) + ": " + c.what);
            if (c.code && c.hostFault) AddFault(h.kind, c.code, h.base, 1, c.value, c.skip);
            if (c.code && !c.hostFault) AddFault(u16(DeviceKind::Smbus), c.code, kSlave, 1, c.value, c.skip);
            std::vector<u8> out;
            u8 count = 2;
            ScriptedHost host = Host(h);
            machine->ClearTrace();
            bool ok = c.read ? host.Read(c.address, 0x10, out, count) : host.Write(c.address, 0x10, {9, 9, 9});
            EXPECT_FALSE(ok);
            bool seen = false;
            for (const auto& e : machine->Trace())
                seen = seen || (e.op == Op::PortRead && e.address == h.base && (e.value & c.errorBits));
            EXPECT_TRUE(seen);
            EXPECT_EQ(host.In(SMBHSTSTS) & 0x9F, 0);  // cleared by the closing ClearStatus
            EXPECT_EQ(ReadOk(h, 0x10, 2), (std::vector<u8> {0x11, 0x22}));  // the register is unchanged
        }
    }
}

TEST_F(SmbusHostTest, CountsOfZeroAndAboveTheBufferReachTheCountRegister) {
    for (const HostCase& h : kHosts) {
        SCOPED_TRACE(FamilyName(h.family));
        EXPECT_EQ(ReadOk(h, 0x99, 0), std::vector<u8> {});  // a register never written
        // 40 announced: the ICH goes on byte by byte; the buffer hosts hold
        // the first 32 and report 40, which the reader refuses.
        ScriptedHost host = Host(h);
        std::vector<u8> out;
        u8 count = 32;
        EXPECT_EQ(host.Read(kSlave, 0x28, out, count), h.family == Family::Ich);
        EXPECT_EQ(count, 40);
        if (h.family == Family::Ich) {
            EXPECT_EQ(out, Counting(40));
        } else {
            if (h.family == Family::Pch) host.Out(SMBAUXCTL, SMBAUXCTL_E32B);  // the base script's restore hid it
            host.In(SMBHSTCNT);
            std::vector<u8> buffer;
            for (int i = 0; i < 32; ++i) buffer.push_back(host.In(SMBBLKDAT));
            EXPECT_EQ(buffer, Counting(32));
        }
        // The wrong-count fault: the host takes the count it is given.
        AddFault(u16(DeviceKind::Smbus), SMBUS_FAULT_WRONG_COUNT, kSlave, 1, 3);
        EXPECT_EQ(ReadOk(h, 0x10, 3), (std::vector<u8> {0x11, 0x22, 0xFF}));
    }
}

TEST_F(SmbusHostTest, AStepEndsAfterItsStatusReadsAndHostFaultsHoldTheStatus) {
    for (const HostCase& h : kHosts) {
        SCOPED_TRACE(FamilyName(h.family));
        ScriptedHost host = Host(h);
        {
            Machine::Guard g(*machine);
            DeviceContext ctx(*machine, h.kind, 0);
            std::string error;
            ASSERT_TRUE(FindDeviceModel(h.kind)->Set(ctx, {"busy-reads", "5"}, error)) << error;
            EXPECT_FALSE(FindDeviceModel(h.kind)->Set(ctx, {"busy-reads"}, error));
        }
        host.Out(SMBHSTADD, kSlave | 1);
        host.Out(SMBHSTCMD, 0x10);
        if (h.family == Family::Pch) host.Out(SMBAUXCTL, SMBAUXCTL_E32B);
        host.Out(SMBHSTCNT, 0x54);
        host.Out(SMBHSTCNT, 0x54);  // a start while busy is ignored
        const u8 done = h.family == Family::Ich ? SMBHSTSTS_BYTE_DONE : SMBHSTSTS_INTR;
        for (int i = 1; i <= 5; ++i) {
            u8 s = host.In(SMBHSTSTS);
            EXPECT_EQ(s & (SMBHSTSTS_HOST_BUSY | done), i < 5 ? SMBHSTSTS_HOST_BUSY : (h.family == Family::Ich ? 0x81 : 0x02))
                << "status read " << i;
        }
        host.Out(SMBHSTCNT, SMBHSTCNT_KILL);  // ends a byte-by-byte transfer with FAILED
        host.Out(SMBHSTCNT, 0);
        host.ClearStatus();
        if (h.family == Family::Pch) host.Out(SMBAUXCTL, 0);

        // busy: the next three status reads show HOST_BUSY; always: it is stuck.
        AddFault(h.kind, HOST_FAULT_BUSY, h.base, 3);
        EXPECT_EQ(host.ClearStatus(3), SMBHSTSTS_HOST_BUSY);
        EXPECT_EQ(host.ClearStatus(1), 0);
        AddFault(h.kind, HOST_FAULT_BUSY, h.base, -1);
        std::vector<u8> out;
        u8 count = 2;
        EXPECT_FALSE(host.Read(kSlave, 0x10, out, count));
        machine->ClearFaults();
        if (h.family != Family::Amd) {
            AddFault(h.kind, HOST_FAULT_INUSE, h.base, 1);
            host.Out(SMBHSTSTS, SMBHSTSTS_INUSE_STS);
            EXPECT_EQ(host.In(SMBHSTSTS) & SMBHSTSTS_INUSE_STS, SMBHSTSTS_INUSE_STS);  // held by another agent
            host.Out(SMBHSTSTS, SMBHSTSTS_INUSE_STS);
            EXPECT_EQ(host.In(SMBHSTSTS) & SMBHSTSTS_INUSE_STS, 0);
        }
    }
}

}  // namespace
}  // namespace sim::testing
