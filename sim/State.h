#pragma once
// The layout of the machine's state file. Plain data only (no pointers): the
// file is mapped by several processes at different addresses.
//
// File: [SharedState][device state area][RAM data]. Offsets in the header.
// Any change to these structs must raise kLayoutVersion; the header also
// records sizeof(SharedState), so a file of another build is refused.
#include <pthread.h>

#include "base/Types.h"
#include "sim/Machine.h"

namespace sim {

constexpr u32 kStateMagic = 0x4D53564E;  // "NVSM"
constexpr u32 kLayoutVersion = 3;

constexpr u32 kMaxGroups = 16;
constexpr u32 kMaxProcessors = 1024;
constexpr u32 kMaxPciFunctions = 64;
constexpr u32 kMaxRegions = 64;
constexpr u32 kMaxClaims = 64;
constexpr u32 kMaxPortLatches = 128;
constexpr u32 kMaxMsrs = 16384;
constexpr u32 kMaxCpuidLeaves = 128;
constexpr u32 kMaxFaults = 32;
constexpr u32 kTraceSize = 8192;
constexpr u32 kMaxTraceKeep = 8;
constexpr u32 kMaxDeviceStates = 64;
constexpr u32 kMaxSmbusBuses = 8;
constexpr u32 kMaxSmbusSlaves = 32;
constexpr u64 kDeviceAreaSize = 8u << 20;  // sparse: untouched pages cost nothing
constexpr u64 kMaxRamTotal = 1ull << 32;   // sum of RAM/ROM region sizes
constexpr u32 kAnySubleaf = 0xFFFFFFFF;
constexpr u64 kAccessNs = 1000;            // virtual time of one request

struct StateHeader {
    u32 magic;
    u32 version;
    u64 fixedSize;        // sizeof(SharedState) of the build that made it
    u64 totalSize;        // file size
    u64 deviceAreaOffset;
    u64 deviceAreaSize;
    u64 ramOffset;
    u64 ramSize;
};

struct PciFunctionState {
    u8 bus, dev, fn, express;
    u16 device, instance;  // owning device model
    u8 config[4096];
    u8 wmask[4096];        // bit set: the bit is writable
};

struct RegionState {
    u64 base, length;
    u8 kind;               // MemKind
    u8 needsUnlock, unlocked;
    u8 width;              // Mmio: the widest access its registers take
    u16 device, instance, block, pad2;
    u64 dataOffset;        // RAM/ROM: offset of its bytes in the RAM area
};

struct ClaimState {
    u8 mmio, width, pad[4];
    u16 device, instance, block;
    u64 base, length;
};

struct PortLatch {
    u16 port;
    u8 value, wmask;
};

struct MsrState {           // sorted by (msr, cpu)
    u32 msr, cpu;
    u64 value;
    u8 readOnly, pad[7];
};

struct CpuidState {
    u32 leaf, subleaf;      // subleaf kAnySubleaf: any
    u32 eax, ebx, ecx, edx;
};

struct FaultState {
    u8 used, op, pad[2];
    i32 count;
    u16 device, code;
    u32 hits;
    u64 first, last;
    u32 skip, pad2;
    u64 value;
};

struct DeviceStateEntry {
    u16 device, instance;
    u32 size;
    u64 offset;             // within the device area
    u32 version;            // the model's state layout version
    u32 pad;
};

// An SMBus bus: whether a host drives it, and the transfer on it (sim/Smbus.h).
struct SmbusBusState {
    u8 driven;              // some host model drives the bus
    u8 active;              // a start has been sent and no stop yet
    u8 selected;            // ... and a slave acknowledged it
    u8 address;             // 8-bit address of that transfer
};

// A net of the ICP link (sim/Nets.h): its two drivers, its level, its listener.
struct NetState {
    u8 hostDrives, hostLevel;
    u8 deviceDrives, deviceLevel;
    u8 level;
    u8 stuckLow;            // a stuck-low rule held at the last drive
    u8 contended;           // both sides drive against each other
    u8 pad;
    u16 listener, listenerInstance;
    u32 changes, contentions;
};

// A slave model attached to a bus at an address (8-bit form).
struct SmbusSlaveState {
    u8 used, bus, address, pad;
    u16 device, instance;
};

struct SharedState {
    StateHeader header;
    pthread_mutex_t mutex;
    u32 lockRecoveries;     // times a dead holder's lock was taken over

    char profile[64];
    char boardName[96];
    char maker[64];
    char cpuVendor[16];
    u16 subsystemVendor;

    u64 clock;              // virtual ns
    u64 traceSeq;

    u32 groupCount;
    u32 perGroup[kMaxGroups];

    u32 topOfMemory;
    u8 unmappedFails;
    u8 hasBiosInfo;
    u8 biosInfo[64];
    u32 boardCheckCount;
    u32 boardCheckVendor;

    u32 cf8;                // the CF8 configuration address latch

    u32 pciCount;
    PciFunctionState pci[kMaxPciFunctions];
    u32 regionCount;        // sorted by base, never overlapping
    RegionState regions[kMaxRegions];
    u32 claimCount;
    ClaimState claims[kMaxClaims];
    u32 portCount;
    PortLatch ports[kMaxPortLatches];
    u32 msrCount;
    MsrState msrs[kMaxMsrs];
    u8 hasCpuid;
    u32 cpuidCount;
    CpuidState cpuid[kMaxCpuidLeaves];
    u32 faultRules;         // rules in use: none, and requests look at no rule
    FaultState faults[kMaxFaults];

    u32 traceHead;          // next slot
    u32 traceCount;
    u32 traceKeepCount;     // 0: every entry; else only the device kinds below
    u16 traceKeep[kMaxTraceKeep];
    TraceEntry trace[kTraceSize];

    u32 deviceStateCount;
    u64 deviceAreaUsed;
    DeviceStateEntry deviceStates[kMaxDeviceStates];

    SmbusBusState smbusBuses[kMaxSmbusBuses];
    SmbusSlaveState smbusSlaves[kMaxSmbusSlaves];

    NetState nets[3];       // RST, CLK, DAT
};

}  // namespace sim
