#pragma once
// The simulated machine: the hardware behind the I/O driver stand-in.
//
// One machine per sysroot. Its state is plain data in one memory-mapped file
// (sysroot "machine/state.bin", mode 0600) guarded by a robust, process-shared,
// recursive mutex, so every process that opens it sees the same registers.
// Every request below takes the lock, is traced, advances the virtual clock
// and may be made to fail by a fault rule (see Fault).
//
// The machine folder ("machine") holds the state file and what the machine
// publishes (firmware tables, the Hardware registry hive). A new machine is
// built whole in a folder beside it and swapped in as one step, under the
// sysroot's "machine.lock"; a create that fails or is killed leaves the old
// machine as it was, and the next create removes what it left.
//
// No wait for the machine's lock is endless: a lock whose holder no longer
// exists (a state file copied while a process held it, then put back) is
// taken over after a short wait, and one held longer than LockWaitMs by a
// live process ends the wait with MachineLockError, which names the holder.
//
// Conventions:
//  - widths are in bytes: 1, 2 or 4 (memory accesses also take 8 for MMIO);
//  - processors are numbered 0..Total()-1, counting the groups in order;
//  - a PCI address in traces and fault ranges is the ECAM form
//    bus << 20 | device << 15 | function << 12 | offset (see PciAddress).
#include <atomic>
#include <cstddef>
#include <memory>
#include <sys/types.h>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/Types.h"

namespace sim {

struct Profile;       // sim/Profile.h
struct SharedState;   // sim/State.h
class DeviceModel;    // sim/Device.h

// What a request, trace entry or fault rule is about.
enum class Op : u8 {
    None = 0,
    PortRead, PortWrite,
    PciRead, PciWrite,
    MemRead, MemWrite,
    SetMemoryBlock,
    MsrRead, MsrWrite,
    Cpuid,
    TopOfMemory,
    BiosInfo,
    BoardCheck,
    Device,  // a device model's own event (see Machine::TraceDevice)
    Fault,   // a fault rule fired (see Fault)
};
const char* OpName(Op op);
bool OpFromName(const std::string& name, Op& op);

constexpr u64 PciAddress(u8 bus, u8 dev, u8 fn, u16 offset) {
    return (u64(bus) << 20) | (u64(dev & 0x1F) << 15) | (u64(fn & 7) << 12) | (offset & 0xFFF);
}

struct CpuidRegs {
    u32 eax = 0, ebx = 0, ecx = 0, edx = 0;
};

struct Topology {
    std::vector<u32> perGroup;  // logical processors in each group
    u32 Groups() const { return static_cast<u32>(perGroup.size()); }
    u32 Total() const;
    // Group and index within the group of processor `cpu`; false when beyond the machine.
    bool Locate(u32 cpu, u32& group, u32& index) const;
};

// One trace entry. Entries stand in access order: a request's own entry comes
// before the device events and fault entries it causes, for reads and writes
// alike (a read's value is filled in when the read is done).
struct TraceEntry {
    u64 seq = 0;      // running number, never reused while the machine lives
    u64 clock = 0;    // virtual time of the access, ns
    u64 address = 0;  // port, ECAM-form PCI address, physical address, MSR, CPUID leaf;
                      // device events and device faults: the model's own address
    u64 value = 0;    // value read or written (first bytes of a memory block);
                      // Op::Fault: the rule's value
    u32 length = 0;   // bytes of a memory block
    u16 cpu = 0;      // processor of an MSR access
    u16 device = 0;   // device kind of an Op::Device or device Op::Fault entry
    u16 instance = 0; // its instance (an SMBus bus event: the bus number)
    Op op = Op::None;
    u8 width = 0;
    u8 failed = 0;    // 1 when the request failed (fault or refused); a device event not acknowledged
    u8 code = 0;      // Op::Device: the model's event code; Op::Fault: the device fault code,
                      // or for a request rule the Op of the request it failed
};

// A fault rule: requests of `op` whose address lies in [first, last] fail.
// The first `skip` matches pass untouched; then the rule fires: count < 0
// fires always, count > 0 that many times, then the rule ends. Each firing
// leaves an Op::Fault trace entry.
// For Op::Device the rule names a device kind and a fault code of that model,
// which decides what firing means (a NAK, a stuck status bit, ...) and what
// `value` is for (a wrong count, the error bits to show, ...).
struct Fault {
    Op op = Op::None;
    u64 first = 0;
    u64 last = ~u64(0);
    i32 count = -1;
    u32 skip = 0;
    u64 value = 0;
    u16 device = 0;
    u16 code = 0;
    u32 hits = 0;  // how often it has fired (read back)
};

// Kinds of physical memory regions.
enum class MemKind : u8 {
    Ram = 1,   // data kept in the state file
    Rom,       // like RAM; writes are ignored (and succeed)
    Hole,      // reads all ones, writes ignored; the request succeeds
    Fail,      // every request touching it fails
    Mmio,      // a device model answers (see Machine::MapMmio)
    Ecam,      // PCI Express enhanced configuration onto the PCI functions
};
const char* MemKindName(MemKind kind);

struct MemRegionInfo {
    u64 base = 0;
    u64 length = 0;
    MemKind kind = MemKind::Ram;
    bool needsUnlock = false;  // fails until the set-memory-block request covers it
    bool unlocked = false;
    u16 device = 0;            // Mmio: device kind and instance
    u16 instance = 0;
    u16 block = 0;
};

struct PciFunctionInfo {
    u8 bus = 0, dev = 0, fn = 0;
    bool express = false;  // 4096-byte configuration space
    u16 device = 0;        // owning device model (0 none) and its instance
    u16 instance = 0;
};

// A range of I/O ports or MMIO claimed by a device model; handlers get the
// offset from `base` and the block number, so one model can own several
// register blocks. `width` is the widest access its registers take (1, 2, 4
// or 8): a wider access reaches the handler split into units of that width,
// in ascending address order (a byte-wide register file sees a dword access
// as four byte accesses).
struct IoClaim {
    bool mmio = false;
    u64 base = 0;
    u64 length = 0;
    u16 device = 0;
    u16 instance = 0;
    u16 block = 0;
    u8 width = 4;
};

struct BoardInfo {
    std::string profile;     // profile name the machine was created from
    std::string name;        // board name
    std::string maker;
    std::string cpuVendor;   // "intel", "amd", ...
    u16 subsystemVendor = 0; // the maker's PCI subsystem vendor ID
};

// The machine's lock stayed held by a live process for longer than the
// wait allows; the text names the process and what to do.
struct MachineLockError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Machine {
public:
    // Creates the machine of the current sysroot from a profile, replacing any
    // existing one (processes that still hold the old one keep the old file).
    // Null on failure, with the reason in *why.
    static std::unique_ptr<Machine> Create(const Profile& profile, std::string* why = nullptr);
    // Opens the machine of the current sysroot. Null (and *why) when there is
    // none, or when its file is damaged or of another layout version.
    static std::unique_ptr<Machine> Open(std::string* why = nullptr);
    // Opens the machine, or creates it from `profile` when there is none (or
    // it cannot be opened). Processes that do this at the same time agree on
    // one machine: the check and the creation run under a file lock.
    static std::unique_ptr<Machine> OpenOrCreate(const Profile& profile, std::string* why = nullptr);
    static bool Exists();
    static std::string StatePath();  // the state file of the current sysroot

    // The longest wait for the lock held by a live process (ms), and the
    // tests' way to shorten it.
    static constexpr u32 LockWaitMs = 10000;
    static void SetLockWaitForTesting(u32 ms);

    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Holds the machine's lock for several accesses in a row. The lock is
    // recursive: requests made while a Guard lives take it again.
    class Guard {
    public:
        explicit Guard(const Machine& m);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        const Machine& m_;
    };

    // ---- driver requests (each traced, faultable) ----
    // Unclaimed ports read all ones and ignore writes. CF8/CFC-CFF reach PCI
    // configuration space. False only when a fault fires.
    bool PortRead(u16 port, u8 width, u32& value);
    bool PortWrite(u16 port, u8 width, u32 value);
    // PCI configuration by bus/device/function/offset; an absent function
    // (or an offset beyond its space) reads all ones, writes are dropped.
    bool PciRead(u8 bus, u8 dev, u8 fn, u16 offset, u8 width, u32& value);
    bool PciWrite(u8 bus, u8 dev, u8 fn, u16 offset, u8 width, u32 value);
    // Physical memory in units of `width` bytes (1, 2, 4, 8; MMIO sees them).
    // False when any byte lies in a failing or still-locked range, or when the
    // length is not a multiple of the width; nothing is written then.
    bool MemRead(u64 address, void* buffer, u32 length, u8 width = 1);
    bool MemWrite(u64 address, const void* buffer, u32 length, u8 width = 1);
    // The set-memory-block request: unlocks every locked range that overlaps.
    bool SetMemoryBlock(u64 address, u32 length);
    // MSRs of one processor; false for an unknown MSR, a read-only MSR on
    // write, or a processor beyond the topology.
    bool MsrRead(u32 cpu, u32 msr, u64& value);
    bool MsrWrite(u32 cpu, u32 msr, u64 value);
    // CPUID of the board; false when the profile gave no table. A leaf missing
    // from the table answers zeros.
    bool Cpuid(u32 leaf, u32 subleaf, CpuidRegs& regs);
    bool HasCpuidTable() const;
    // The top of memory below 4 GB; false only on a fault.
    bool TopOfMemoryBelow4G(u32& top);
    // Copies `length` bytes of the 64-byte BIOS information record; false when
    // the board has none or length > 64.
    bool BiosInfo(void* buffer, u32 length);
    // The driver's board-check request carrying the maker's vendor ID:
    // recorded and accepted (true) unless a fault fires.
    bool BoardCheck(u32 vendorId);

    // ---- description ----
    BoardInfo Board() const;
    Topology GetTopology() const;
    std::vector<PciFunctionInfo> PciFunctions() const;
    std::vector<MemRegionInfo> MemRegions() const;
    std::vector<IoClaim> Claims() const;
    u32 BoardCheckCount() const;
    u32 BoardCheckVendor() const;
    // Device model instances that have a state block: (device kind, instance).
    std::vector<std::pair<u16, u16>> DeviceInstances() const;
    // How often the lock was taken over from a process that died holding it.
    u32 LockRecoveries() const;

    // ---- direct state access for tools, tests and device models ----
    // (no trace, no faults, no clock). Configuration writes here ignore the
    // write mask; memory pokes reach RAM/ROM only.
    bool PokePci(u8 bus, u8 dev, u8 fn, u16 offset, u8 width, u32 value);
    bool PeekPci(u8 bus, u8 dev, u8 fn, u16 offset, u8 width, u32& value) const;
    bool PokeMemory(u64 address, const void* data, u32 length);
    bool PeekMemory(u64 address, void* data, u32 length) const;
    bool SetMsr(u32 cpu, u32 msr, u64 value);  // adds the MSR when missing
    bool SetCpuid(u32 leaf, u32 subleaf, const CpuidRegs& regs);
    bool SetPortByte(u16 port, u8 value);      // a plain latch port
    void SetTopOfMemory(u32 top);
    void SetBiosInfo(const u8 (*record)[64]);  // null: the board has none

    // ---- faults ----
    bool AddFault(const Fault& fault);  // false when the table is full
    void ClearFaults();
    std::vector<Fault> Faults() const;
    // For device models: true (counted and traced) when an Op::Device rule for
    // this device kind and code fires at `address`; *value gets the rule's value.
    bool TakeDeviceFault(u16 device, u16 code, u64 address = 0, u64* value = nullptr);

    // ---- trace ----
    std::vector<TraceEntry> Trace() const;  // oldest first
    void ClearTrace();
    // From now on the trace keeps only the events and faults of these device
    // kinds (at most 8), so that a long run's few events of interest stay in
    // it; empty: every entry again. False when the list is too long.
    bool KeepInTrace(const std::vector<u16>& deviceKinds);
    std::vector<u16> KeptInTrace() const;
    void TraceDevice(u16 device, u8 code, u64 address, u64 value, u8 width = 1, u16 instance = 0,
                     bool failed = false);

    // ---- virtual clock (ns) ----
    // Both take no lock: the clock moves atomically.
    u64 Now() const;
    // Moves the clock on by `ns`; returns the new time.
    u64 Advance(u64 ns);

    // ---- device models ----
    // Claims a port range or an MMIO range for a device model. A port claim
    // takes precedence over CF8/CFC and latch ports; an MMIO claim adds a
    // region (false when it overlaps another region or a table is full).
    bool ClaimPorts(u16 base, u16 length, u16 device, u16 instance, u16 block, u8 width = 4);
    bool MapMmio(u64 base, u64 length, u16 device, u16 instance, u16 block, u8 width = 8);
    bool ReleaseClaim(bool mmio, u64 base);
    // Sets the owner of a PCI function, which then sees its config writes.
    bool SetPciOwner(u8 bus, u8 dev, u8 fn, u16 device, u16 instance);
    // A device model's state block in the shared file: allocated once per
    // (device, instance) with a fixed size, stamped with the model's state
    // layout version (a file whose blocks another build laid out is refused
    // when it is opened); null when missing or of another size, and on
    // allocation for a kind no model of this build has.
    void* DeviceState(u16 device, u16 instance, u32 size);
    void* AllocDeviceState(u16 device, u16 instance, u32 size);
    template <class T> T* State(u16 device, u16 instance = 0) {
        return static_cast<T*>(DeviceState(device, instance, sizeof(T)));
    }

    // The raw shared state (for device models inside sim/).
    SharedState& Shared() { return *state_; }
    const SharedState& Shared() const { return *state_; }

    // The folder of the machine's files: while the machine is being created
    // the folder it is built in, afterwards the sysroot's machine folder.
    const std::string& Folder() const { return folder_; }

private:
    Machine() = default;
    friend class MachineAccess;

    // The thread of this process that holds the lock through this object,
    // and how many Guards it holds: a nested Guard only counts, so that a
    // request's many steps cost one lock.
    mutable std::atomic<pid_t> lockHolder_{0};
    mutable u32 lockDepth_ = 0;

    std::string folder_;
    int fd_ = -1;
    void* map_ = nullptr;
    size_t mapSize_ = 0;
    SharedState* state_ = nullptr;
};

}  // namespace sim
