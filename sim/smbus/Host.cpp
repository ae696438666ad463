// The Intel-style SMBus host: its registers, one handler per register, and
// the steps of a block transfer.
#include "sim/smbus/Host.h"

#include <cstdio>

#include "sim/Profile.h"
#include "sim/Smbus.h"

namespace sim::smbus {
namespace {

// What the running transfer waits for.
constexpr u8 PHASE_IDLE = 0;
constexpr u8 PHASE_RUNNING = 1;    // status reads until the transfer ends
constexpr u8 PHASE_BYTE_STEP = 2;  // status reads until BYTE_DONE (byte by byte)
constexpr u8 PHASE_BYTE_WAIT = 3;  // software to clear BYTE_DONE

// The buffer is on either by the host's fixed HOST_BLOCK_BUFFER capability or, on a host with
// HOST_E32B, while software has SMBAUXCTL.E32B set. Clearing E32B on such a host sends the next
// start through byte steps, and sends SMBBLKDAT accesses to the single blkDat byte.
bool BufferOn(const HostRegs& r) {
    return (r.features & HOST_BLOCK_BUFFER) || ((r.features & HOST_E32B) && (r.auxCtl & SMBAUXCTL_E32B));
}

// Maps a bus result to the one status bit its transfer ends with. Success gives INTR, a missing or
// refusing slave gives DEV_ERR, and a bus error gives BUS_ERR. Any other value falls through to
// FAILED.
u8 StatusOf(SmbusStatus st) {
    switch (st) {
    case SmbusStatus::Ok: return SMBHSTSTS_INTR;
    case SmbusStatus::NoAnswer:
    case SmbusStatus::Nak: return SMBHSTSTS_DEV_ERR;
    case SmbusStatus::BusError: return SMBHSTSTS_BUS_ERR;
    }
    return SMBHSTSTS_FAILED;
}

// The end of a step: a transfer's result, or in byte steps BYTE_DONE.
void EndStep(HostRegs& r) {
    // In byte steps a clean byte only raises BYTE_DONE and waits for software (see WriteStatus and
    // NextByte). An error bit in pendingSts ends the whole transfer instead, so a failed byte
    // never asks for the next one.
    if (r.phase == PHASE_BYTE_STEP && !(r.pendingSts & SMBHSTSTS_ERRORS)) {
        r.hstSts |= SMBHSTSTS_BYTE_DONE;
        r.phase = PHASE_BYTE_WAIT;
        return;
    }
    // The final end drops HOST_BUSY and any BYTE_DONE and adds the step's result. Other bits are
    // left as they were, such as INUSE_STS and earlier results software has not cleared.
    r.hstSts = u8((r.hstSts & ~(SMBHSTSTS_HOST_BUSY | SMBHSTSTS_BYTE_DONE)) | r.pendingSts);
    r.phase = PHASE_IDLE;
}

// Every step shows HOST_BUSY for busyReads status reads, even one that fails before touching the
// bus; ReadStatus counts readsLeft down. With busyReads 0 the step ends right here, so the status
// is already final when the write that started it returns.
void BeginStep(HostRegs& r, u8 phase, u8 pendingSts) {
    r.hstSts |= SMBHSTSTS_HOST_BUSY;
    r.phase = phase;
    r.pendingSts = pendingSts;
    r.readsLeft = r.busyReads;
    if (r.readsLeft == 0) EndStep(r);
}

// A whole block through the buffer.
void StartBufferTransfer(HostRegs& r, SmbusBus& bus, u8 address, bool read) {
    SmbusStatus st;
    if (read) {
        u8 count = 0;
        // A read fills the buffer with up to 32 bytes and reports the count. The count lands in
        // SMBHSTDAT0 only on success; on failure SMBHSTDAT0 keeps what software wrote.
        st = bus.BlockRead(address, r.hstCmd, r.block, kBlockBufferSize, count);
        if (st == SmbusStatus::Ok) r.hstDat0 = count;
    } else if (r.hstDat0 > kBlockBufferSize) {
        BeginStep(r, PHASE_RUNNING, SMBHSTSTS_DEV_ERR);  // more than the buffer holds
        return;
    } else {
        st = bus.BlockWrite(address, r.hstCmd, r.block, r.hstDat0);
    }
    BeginStep(r, PHASE_RUNNING, StatusOf(st));
}

// The first byte of a block moved byte by byte (a read's comes with its count).
void StartByteTransfer(HostRegs& r, SmbusBus& bus, u8 address, bool read) {
    // moved counts the bytes already on the wire and count is the total; NextByte compares the two
    // to choose between another byte and the stop.
    r.moved = 0;
    SmbusStatus st;
    if (read) {
        u8 count = 0;
        st = bus.BeginBlockRead(address, r.hstCmd, count);
        if (st == SmbusStatus::Ok) {
            r.hstDat0 = count;
            r.count = count;
            if (count > 0) {
                // The flag tells the bus whether this byte is the last one; with count 1 the first
                // byte is also the last.
                bus.ReadNext(count == 1, r.blkDat);
                r.moved = 1;
            }
        }
    } else {
        // A write takes its count from SMBHSTDAT0 and its first byte from SMBBLKDAT, so software
        // loads both before the start.
        r.count = r.hstDat0;
        st = bus.BeginBlockWrite(address, r.hstCmd, r.count);
        if (st == SmbusStatus::Ok && r.count > 0) {
            st = bus.WriteNext(r.blkDat);
            r.moved = 1;
        }
    }
    // Success queues no status bits, so EndStep raises BYTE_DONE; an error queues its bit and ends
    // the transfer. A zero count still passes through BYTE_DONE, and clearing it then goes
    // straight to the stop.
    BeginStep(r, PHASE_BYTE_STEP, st == SmbusStatus::Ok ? 0 : StatusOf(st));
}

// Software cleared BYTE_DONE: the next byte, or the end of the transfer.
void NextByte(DeviceContext& ctx, HostRegs& r) {
    SmbusBus bus = ctx.Smbus(r.bus);
    const bool read = r.hstAdd & 1;
    // After the last byte, clearing BYTE_DONE issues the stop and runs one more busy step that
    // ends with INTR. For count 3, bytes move at the start and after the first two clears, and the
    // third clear stops the transfer.
    if (r.moved >= r.count) {
        bus.Stop();
        BeginStep(r, PHASE_RUNNING, SMBHSTSTS_INTR);
        return;
    }
    SmbusStatus st = SmbusStatus::Ok;
    // The last-byte flag is set when moved+1 equals count, which for a count of 3 is the third
    // byte. The result of a read byte is not checked, so only a write byte can end the transfer
    // early.
    if (read) bus.ReadNext(r.moved + 1 == r.count, r.blkDat);
    else st = bus.WriteNext(r.blkDat);
    r.moved++;
    BeginStep(r, PHASE_BYTE_STEP, st == SmbusStatus::Ok ? 0 : StatusOf(st));
}

void Start(DeviceContext& ctx, HostRegs& r, u16 base) {
    u64 errorBits = 0;
    // An armed error fault ends the transfer after its busy reads without touching the bus. Only
    // the rule's FAILED, BUS_ERR and DEV_ERR bits are kept, and when none are set the result is
    // FAILED. A value of 0x0C gives BUS_ERR|DEV_ERR, and 0x02 gives FAILED.
    if (ctx.Fault(HOST_FAULT_ERROR, base, &errorBits)) {
        u8 bits = u8(errorBits) & SMBHSTSTS_ERRORS;
        BeginStep(r, PHASE_RUNNING, bits ? bits : SMBHSTSTS_FAILED);
        return;
    }
    if ((r.hstCnt & SMBHSTCNT_CMD_MASK) != SMB_BLOCK_DATA) {
        BeginStep(r, PHASE_RUNNING, SMBHSTSTS_DEV_ERR);  // this host carries block transfers only
        return;
    }
    SmbusBus bus = ctx.Smbus(r.bus);
    // Bit 0 of SMBHSTADD is the direction (1 reads); the remaining bits are the 8-bit form of the
    // slave address passed to the bus.
    const u8 address = r.hstAdd & 0xFE;
    const bool read = r.hstAdd & 1;
    if (BufferOn(r)) StartBufferTransfer(r, bus, address, read);
    else StartByteTransfer(r, bus, address, read);
}

// Abandons a transfer in any non-idle phase. The bus gets its stop, HOST_BUSY and BYTE_DONE drop,
// FAILED is set, and the pending result is discarded.
void Kill(DeviceContext& ctx, HostRegs& r) {
    ctx.Smbus(r.bus).Stop();
    r.hstSts = u8((r.hstSts & ~(SMBHSTSTS_HOST_BUSY | SMBHSTSTS_BYTE_DONE)) | SMBHSTSTS_FAILED);
    r.phase = PHASE_IDLE;
}

u8 ReadStatus(DeviceContext& ctx, HostRegs& r, u16 base) {
    // Only the two counting phases advance; a status read while idle or in BYTE_WAIT changes
    // nothing. The read that brings readsLeft to zero already returns the ended status: with
    // busyReads 2, the first read shows HOST_BUSY and the second shows the result.
    if ((r.phase == PHASE_RUNNING || r.phase == PHASE_BYTE_STEP) && r.readsLeft > 0 && --r.readsLeft == 0) EndStep(r);
    u8 v = r.hstSts;
    // Fault bits go into the returned value only, never into hstSts, so they vanish as soon as the
    // fault stops firing.
    if (ctx.Fault(HOST_FAULT_BUSY, base)) v |= SMBHSTSTS_HOST_BUSY;
    // The value returned holds INUSE_STS as it was before this read. After software clears it, the
    // first read sees it clear and every later read sees it set.
    if (r.features & HOST_INUSE) {
        if (ctx.Fault(HOST_FAULT_INUSE, base)) v |= SMBHSTSTS_INUSE_STS;
        r.hstSts |= SMBHSTSTS_INUSE_STS;  // a read takes the semaphore bit; software clears it
    }
    return v;
}

void WriteStatus(DeviceContext& ctx, HostRegs& r, u8 value) {
    // HOST_BUSY can't be cleared by software. Each other bit written as 1 is cleared, and bits
    // written as 0 are kept.
    const u8 clear = value & u8(~SMBHSTSTS_HOST_BUSY);
    r.hstSts &= u8(~clear);
    // Clearing BYTE_DONE while the host waits for it moves the next byte or ends the transfer; in
    // any other phase the write only clears the bit.
    if ((clear & SMBHSTSTS_BYTE_DONE) && r.phase == PHASE_BYTE_WAIT) NextByte(ctx, r);
}

const char* PhaseName(u8 phase) {
    switch (phase) {
    case PHASE_IDLE: return "idle";
    case PHASE_RUNNING: return "transfer running";
    case PHASE_BYTE_STEP: return "moving a byte";
    case PHASE_BYTE_WAIT: return "waiting for BYTE_DONE to be cleared";
    }
    return "?";
}

}  // namespace

// Produces uppercase hex with a 0x prefix, zero-padded to at least `digits`: (0x2A, 4) gives
// 0x002A. Wider values are not cut.
std::string HexText(u64 value, int digits) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return buf;
}

void ResetHost(HostRegs& r, u8 features, u8 bus, u32 busyReads) {
    // Zeroing the whole struct leaves the host idle with an empty buffer, index 0 and every
    // register clear.
    r = HostRegs {};
    r.features = features;
    r.bus = bus;
    r.busyReads = busyReads;
}

u8 HostRead(DeviceContext& ctx, HostRegs& r, u16 base, u8 offset) {
    switch (offset) {
    case SMBHSTSTS: return ReadStatus(ctx, r, base);
    case SMBHSTCNT:
        r.blockIndex = 0;  // a read of the control register rewinds the block buffer
        return r.hstCnt;
    case SMBHSTCMD: return r.hstCmd;
    case SMBHSTADD: return r.hstAdd;
    case SMBHSTDAT0: return r.hstDat0;
    case SMBHSTDAT1: return r.hstDat1;
    case SMBBLKDAT:
        if (!BufferOn(r)) return r.blkDat;
        // The index advances on each access and wraps modulo 32, so a 33rd read returns byte 0
        // again. Reads and writes share the index.
        return r.block[r.blockIndex++ % kBlockBufferSize];
    case SMBPEC: return r.pec;
    // On hosts without HOST_E32B, SMBAUXCTL reads as 0 and writes to it are dropped.
    case SMBAUXCTL: return (r.features & HOST_E32B) ? r.auxCtl : 0;
    }
    return 0;
}

void HostWrite(DeviceContext& ctx, HostRegs& r, u16 base, u8 offset, u8 value, bool enabled) {
    switch (offset) {
    case SMBHSTSTS: WriteStatus(ctx, r, value); return;
    case SMBHSTCNT:
        // START is never stored, so it reads back clear. The rest of the control byte is kept even
        // when the start is ignored.
        r.hstCnt = value & u8(~SMBHSTCNT_START);
        // While a transfer runs, KILL aborts it and any START is ignored. From idle, START begins
        // a transfer only while the host is enabled.
        if ((value & SMBHSTCNT_KILL) && r.phase != PHASE_IDLE) Kill(ctx, r);
        else if ((value & SMBHSTCNT_START) && r.phase == PHASE_IDLE && enabled) Start(ctx, r, base);
        return;
    case SMBHSTCMD: r.hstCmd = value; return;
    case SMBHSTADD: r.hstAdd = value; return;
    case SMBHSTDAT0: r.hstDat0 = value; return;
    case SMBHSTDAT1: r.hstDat1 = value; return;
    case SMBBLKDAT:
        if (BufferOn(r)) r.block[r.blockIndex++ % kBlockBufferSize] = value;
        else r.blkDat = value;
        return;
    case SMBPEC: r.pec = value; return;
    case SMBAUXCTL:
        // Only the E32B and CRC bits are kept.
        if (r.features & HOST_E32B) r.auxCtl = value & (SMBAUXCTL_E32B | SMBAUXCTL_CRC);
        return;
    }
}

void DescribeSlaves(const DeviceContext& ctx, u8 bus, Description& out) {
    std::string text;
    // Builds one comma-separated line giving each slave's address, model name and instance, such
    // as 0xA0 smbus-register-file#0. A device with no known model prints ?.
    for (const SmbusSlaveInfo& s : ctx.Smbus(bus).Slaves()) {
        DeviceModel* model = FindDeviceModel(s.device);
        text += (text.empty() ? "" : ", ") + HexText(s.address) + " " + (model ? model->Name() : "?") + "#" +
                std::to_string(s.instance);
    }
    out.emplace_back("slaves on bus " + std::to_string(bus), text.empty() ? "none" : text);
}

void DescribeHost(const HostRegs& r, const std::string& prefix, Description& out) {
    out.emplace_back(prefix + "bus", std::to_string(r.bus));
    out.emplace_back(prefix + "mode", BufferOn(r) ? "32-byte block buffer" : "byte by byte");
    out.emplace_back(prefix + "state", PhaseName(r.phase));
    out.emplace_back(prefix + "SMBHSTSTS", HexText(r.hstSts));
    out.emplace_back(prefix + "SMBHSTCNT", HexText(r.hstCnt));
    out.emplace_back(prefix + "SMBHSTCMD", HexText(r.hstCmd));
    out.emplace_back(prefix + "SMBHSTADD", HexText(r.hstAdd));
    out.emplace_back(prefix + "SMBHSTDAT0", HexText(r.hstDat0));
    out.emplace_back(prefix + "SMBHSTDAT1", HexText(r.hstDat1));
    if (r.features & HOST_E32B) out.emplace_back(prefix + "SMBAUXCTL", HexText(r.auxCtl));
    out.emplace_back(prefix + "busy reads", std::to_string(r.busyReads));
}

bool SetHost(HostRegs& r, const std::vector<std::string>& args, std::string& error) {
    u64 n = 0;
    // Accepts exactly `busy-reads N` with N at most 65535. With N 0, every step ends as soon as it
    // begins.
    if (args.size() != 2 || args[0] != "busy-reads" || !ParseProfileNumber(args[1], n) || n > 0xFFFF) {
        error = "takes: busy-reads N (status reads a transfer step takes, at most 65535)";
        return false;
    }
    r.busyReads = u32(n);
    return true;
}

std::vector<NamedCode> HostFaultCodes() {
    return {{HOST_FAULT_BUSY, "busy", "status reads show HOST_BUSY (--count N, or always: stuck)"},
            {HOST_FAULT_INUSE, "in-use", "status reads show INUSE_STS held"},
            {HOST_FAULT_ERROR, "error", "the next transfer ends with --value as error bits (FAILED when 0)"}};
}

FaultRefusal HostCheckFault(const Fault& rule) {
    // Any base up to 0xFFFF is accepted, since software may move the BAR there; only larger values
    // are refused, as the address part of the rule.
    if (rule.first <= 0xFFFF) return {};
    return {FaultRefusal::Part::Address, "the host's I/O base, a port: at most 0xFFFF"};
}

}  // namespace sim::smbus
