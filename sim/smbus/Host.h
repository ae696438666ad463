#pragma once
// The register file and transfer engine of an Intel-style SMBus host
// controller, shared by the PCH, ICH and AMD host models: eight byte-wide
// registers at fixed offsets from an I/O base, and block transfers carried
// out on an SMBus bus (sim/Smbus.h).
//
// A block transfer starts when SMBHSTCNT is written with START and the block
// command. A host with its block buffer on (always on the AMD host; on the
// Intel hosts when SMBAUXCTL.E32B is set) moves the whole block at once:
// SMBBLKDAT reads and writes walk a 32-byte buffer whose index a read of
// SMBHSTCNT resets. Otherwise the host moves one byte per step: it raises
// BYTE_DONE after each byte (the count of a read comes with the first byte
// in SMBHSTDAT0), and software clearing BYTE_DONE lets it move the next one
// (SMBBLKDAT holds that byte); clearing it after the last byte ends the
// transfer with INTR.
//
// Time: every step ends after a number of status reads (`busy-reads`, 2 by
// default), never by wall-clock time; HOST_BUSY reads set until then. The
// bytes themselves move when the step starts, and the bus advances the clock
// by their time on the wire.
//
// Host faults (Op::Device rules for the host model's kind, address = the
// host's I/O base):
//   busy    each status read that fires shows HOST_BUSY (count: how many;
//           always: a stuck busy bit)
//   in-use  each status read that fires shows INUSE_STS held by another agent
//   error   the next transfer ends at once with the rule's value as error
//           bits (FAILED when the value is 0), without touching the bus
#include <string>
#include <vector>

#include "base/Types.h"
#include "sim/Device.h"

namespace sim::smbus {

// Registers, offsets from the I/O base.
constexpr u8 SMBHSTSTS = 0x00;
constexpr u8 SMBHSTCNT = 0x02;
constexpr u8 SMBHSTCMD = 0x03;
constexpr u8 SMBHSTADD = 0x04;
constexpr u8 SMBHSTDAT0 = 0x05;
constexpr u8 SMBHSTDAT1 = 0x06;
constexpr u8 SMBBLKDAT = 0x07;
constexpr u8 SMBPEC = 0x08;
constexpr u8 SMBAUXCTL = 0x0D;
constexpr u8 kHostRegisterSpan = 0x20;  // the I/O range one host decodes

// SMBHSTSTS: write 1 to clear, except HOST_BUSY.
constexpr u8 SMBHSTSTS_BYTE_DONE = 0x80;
constexpr u8 SMBHSTSTS_INUSE_STS = 0x40;
constexpr u8 SMBHSTSTS_SMBALERT_STS = 0x20;
constexpr u8 SMBHSTSTS_FAILED = 0x10;
constexpr u8 SMBHSTSTS_BUS_ERR = 0x08;
constexpr u8 SMBHSTSTS_DEV_ERR = 0x04;
constexpr u8 SMBHSTSTS_INTR = 0x02;
constexpr u8 SMBHSTSTS_HOST_BUSY = 0x01;
constexpr u8 SMBHSTSTS_ERRORS = SMBHSTSTS_FAILED | SMBHSTSTS_BUS_ERR | SMBHSTSTS_DEV_ERR;

// SMBHSTCNT.
constexpr u8 SMBHSTCNT_INTREN = 0x01;
constexpr u8 SMBHSTCNT_KILL = 0x02;
constexpr u8 SMBHSTCNT_CMD_MASK = 0x1C;
constexpr u8 SMBHSTCNT_LAST_BYTE = 0x20;
constexpr u8 SMBHSTCNT_START = 0x40;
constexpr u8 SMB_BLOCK_DATA = 0x14;  // the block protocol in SMBHSTCNT_CMD_MASK

// SMBAUXCTL.
constexpr u8 SMBAUXCTL_CRC = 0x01;
constexpr u8 SMBAUXCTL_E32B = 0x02;

constexpr u8 kBlockBufferSize = 32;

// What a host can do.
constexpr u8 HOST_BLOCK_BUFFER = 0x01;  // the block buffer is always on
constexpr u8 HOST_E32B = 0x02;          // SMBAUXCTL.E32B switches it on
constexpr u8 HOST_INUSE = 0x04;         // SMBHSTSTS has INUSE_STS

// Fault codes of the host models.
constexpr u16 HOST_FAULT_BUSY = 1;
constexpr u16 HOST_FAULT_INUSE = 2;
constexpr u16 HOST_FAULT_ERROR = 3;

constexpr u32 kDefaultBusyReads = 2;

// One host's registers and transfer (plain data in the model's state).
struct HostRegs {
    u8 hstSts, hstCnt, hstCmd, hstAdd, hstDat0, hstDat1, blkDat, auxCtl;
    u8 pec;
    u8 features;    // HOST_*
    u8 bus;         // the SMBus bus it drives
    u8 phase;       // what the running transfer waits for (Host.cpp)
    u8 pendingSts;  // status bits the running step sets when it ends
    u8 blockIndex;  // next byte of the block buffer
    u8 count;       // a byte-by-byte transfer: its bytes, and those moved
    u8 moved;
    u32 readsLeft;  // status reads until the running step ends
    u32 busyReads;  // status reads a step takes
    u8 block[kBlockBufferSize];
};

void ResetHost(HostRegs& r, u8 features, u8 bus, u32 busyReads);

// One byte-wide register access. `base` names the host in fault rules;
// `enabled` is false while the host is switched off (a start is ignored).
u8 HostRead(DeviceContext& ctx, HostRegs& r, u16 base, u8 offset);
void HostWrite(DeviceContext& ctx, HostRegs& r, u16 base, u8 offset, u8 value, bool enabled);

// `boardsim show` lines (keys after `prefix`) and `boardsim set` items.
void DescribeHost(const HostRegs& r, const std::string& prefix, Description& out);
// The line listing the slaves on a bus.
void DescribeSlaves(const DeviceContext& ctx, u8 bus, Description& out);
bool SetHost(HostRegs& r, const std::vector<std::string>& args, std::string& error);
std::vector<NamedCode> HostFaultCodes();
// Their rules are consulted at the host's base, a 16-bit port (which the
// software may move, so no other base is refused).
FaultRefusal HostCheckFault(const Fault& rule);

std::string HexText(u64 value, int digits = 2);

}  // namespace sim::smbus
