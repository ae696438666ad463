// The machine's state file: creation, opening, the lock, and the device
// model bookkeeping (claims, owners, state blocks).
#include "sim/Machine.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/futex.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

#include "os/Files.h"
#include "os/Sysroot.h"
#include "sim/Device.h"
#include "sim/Internal.h"
#include "sim/State.h"

namespace sim {

// The shared state lives in a file mapping and its tables are shifted and copied with memmove and
// memcpy, which is only well defined for trivially copyable types; these two element types are
// checked here.
static_assert(std::is_trivially_copyable_v<TraceEntry>);
static_assert(std::is_trivially_copyable_v<PciFunctionState>);

using detail::Text;

// Grants the creation code of Create.cpp access to the private members.
class MachineAccess {
public:
    // Builds a Machine over a file that is already open and mapped. From here the Machine owns
    // both the descriptor and the mapping, and its destructor releases them. SharedState is taken
    // to start at offset 0 of the mapping.
    static std::unique_ptr<Machine> Wrap(int fd, void* map, size_t size, const std::string& folder) {
        std::unique_ptr<Machine> m(new Machine());
        m->folder_ = folder;
        m->fd_ = fd;
        m->map_ = map;
        m->mapSize_ = size;
        m->state_ = static_cast<SharedState*>(map);
        return m;
    }
    // Only the recorded folder changes; the descriptor and the mapping stay as they are.
    static void MoveTo(Machine& m, const std::string& folder) { m.folder_ = folder; }
};

std::unique_ptr<Machine> WrapMapping(int fd, void* map, size_t size, const std::string& folder) {
    return MachineAccess::Wrap(fd, map, size, folder);
}

void MoveMachine(Machine& m, const std::string& folder) { MachineAccess::MoveTo(m, folder); }

namespace {

// Callers that want no reason pass null for why.
void SetWhy(std::string* why, const std::string& text) {
    if (why) *why = text;
}

// Checks every count and offset a request relies on, so a damaged file
// cannot make an access run outside the mapping.
bool Validate(const SharedState& s, std::string& why) {
    // Each range test checks the size against totalSize first and then compares the offset with
    // totalSize minus size, so no sum can overflow. For example, with totalSize 0x10000 and
    // deviceAreaSize 0x1000, deviceAreaOffset may be at most 0xF000. The device area must also
    // start after the fixed SharedState, and the RAM area must start after the device area.
    const StateHeader& h = s.header;
    if (h.deviceAreaOffset < sizeof(SharedState) || h.deviceAreaSize > h.totalSize ||
        h.deviceAreaOffset > h.totalSize - h.deviceAreaSize || h.ramOffset < h.deviceAreaOffset + h.deviceAreaSize ||
        h.ramSize > h.totalSize || h.ramOffset > h.totalSize - h.ramSize) {
        why = "the layout offsets are out of range";
        return false;
    }
    // groupCount must be at least 1, and traceHead must be strictly below kTraceSize because it
    // indexes the ring.
    if (s.pciCount > kMaxPciFunctions || s.regionCount > kMaxRegions || s.claimCount > kMaxClaims ||
        s.portCount > kMaxPortLatches || s.msrCount > kMaxMsrs || s.cpuidCount > kMaxCpuidLeaves ||
        s.traceHead >= kTraceSize || s.traceCount > kTraceSize || s.deviceStateCount > kMaxDeviceStates ||
        s.groupCount == 0 || s.groupCount > kMaxGroups || s.deviceAreaUsed > h.deviceAreaSize) {
        why = "a table count is out of range";
        return false;
    }
    for (u32 i = 0; i < s.regionCount; ++i) {
        const RegionState& r = s.regions[i];
        auto kind = static_cast<MemKind>(r.kind);
        // A length of 0 would make length - 1 wrap around. base + length - 1 < base catches a
        // region that runs past the top of the 64-bit address space.
        if (r.length == 0 || r.base + r.length - 1 < r.base) {
            why = "a memory region is malformed";
            return false;
        }
        // Only RAM and ROM regions keep bytes at dataOffset inside the RAM area, so only they are
        // bounded by ramSize.
        if ((kind == MemKind::Ram || kind == MemKind::Rom) &&
            (r.length > h.ramSize || r.dataOffset > h.ramSize - r.length)) {
            why = "a memory region lies outside the RAM area";
            return false;
        }
    }
    // Block offsets are relative to the device area. Requiring the model's current StateVersion
    // keeps a block whose layout has changed from being read as if it had the new layout.
    for (u32 i = 0; i < s.deviceStateCount; ++i) {
        const DeviceStateEntry& e = s.deviceStates[i];
        if (e.size > h.deviceAreaSize || e.offset > h.deviceAreaSize - e.size) {
            why = "a device state block lies outside the device area";
            return false;
        }
        const DeviceModel* model = FindDeviceModel(e.device);
        if (!model) {
            why = "it holds the state of a device model this program does not know (kind " +
                  std::to_string(e.device) + "): recreate the machine with `boardsim create`";
            return false;
        }
        if (e.version != model->StateVersion()) {
            why = std::string("the state of [") + model->Name() + "] has layout version " + std::to_string(e.version) +
                  "; this program needs version " + std::to_string(model->StateVersion()) +
                  ": recreate the machine with `boardsim create`";
            return false;
        }
    }
    // The whole fixed slave table is scanned, but only entries marked used must name a bus inside
    // the table.
    for (const SmbusSlaveState& sl : s.smbusSlaves) {
        if (sl.used && sl.bus >= kMaxSmbusBuses) {
            why = "an SMBus slave names a bus beyond the table";
            return false;
        }
    }
    return true;
}

}  // namespace

std::string Machine::StatePath() { return os::MachineFolder() + "/state.bin"; }

// lstat does not follow a symlink, so a symlink at the state path does not count as an existing
// machine.
bool Machine::Exists() {
    struct stat st {};
    return ::lstat(StatePath().c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The checks run from cheapest to costliest. The header is read with pread before anything is
// mapped, then the magic, layout version and fixed size are checked, then the file's size is
// compared with totalSize. Only after that is the whole file mapped and validated. Each early
// failure closes the descriptor itself.
std::unique_ptr<Machine> Machine::Open(std::string* why) {
    if (!os::SysRootIsSafe(why)) return nullptr;
    const std::string path = StatePath();
    int fd = os::OpenRegularFile(path, O_RDWR);
    if (fd < 0) {
        SetWhy(why, errno == ENOENT ? "no simulated machine in " + os::SysRoot() + " (create one with `boardsim create`)"
                    : errno == ELOOP ? path + " or a folder on its way is a symlink; recreate the machine with "
                                              "`boardsim create`"
                                     : "cannot open " + path + ": " + std::strerror(errno));
        return nullptr;
    }
    struct stat st {};
    StateHeader h {};
    if (::fstat(fd, &st) != 0 || ::pread(fd, &h, sizeof h, 0) != ssize_t(sizeof h)) {
        SetWhy(why, path + " is not a machine state file");
        ::close(fd);
        return nullptr;
    }
    if (h.magic != kStateMagic) {
        SetWhy(why, path + " is not a machine state file");
        ::close(fd);
        return nullptr;
    }
    if (h.version != kLayoutVersion || h.fixedSize != sizeof(SharedState)) {
        SetWhy(why, path + " has state layout version " + std::to_string(h.version) + " (size " +
                        std::to_string(h.fixedSize) + "); this program needs version " +
                        std::to_string(kLayoutVersion) + " (size " + std::to_string(sizeof(SharedState)) +
                        "): recreate the machine with `boardsim create`");
        ::close(fd);
        return nullptr;
    }
    // Rejecting a totalSize below sizeof(SharedState) guarantees that the mapping covers every
    // fixed table Validate reads.
    if (u64(st.st_size) != h.totalSize || h.totalSize < sizeof(SharedState)) {
        SetWhy(why, path + " is truncated or damaged");
        ::close(fd);
        return nullptr;
    }
    void* map = ::mmap(nullptr, h.totalSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        SetWhy(why, "cannot map " + path + ": " + std::strerror(errno));
        ::close(fd);
        return nullptr;
    }
    // The Machine now owns the descriptor and the mapping, so the failure return below releases
    // both through ~Machine.
    auto m = MachineAccess::Wrap(fd, map, h.totalSize, os::MachineFolder());
    std::string bad;
    if (!Validate(*m->state_, bad)) {
        SetWhy(why, path + " is damaged: " + bad);
        return nullptr;
    }
    return m;
}

Machine::~Machine() {
    if (map_) ::munmap(map_, mapSize_);
    if (fd_ >= 0) ::close(fd_);
}

// ---- lock ----

namespace {

// This is atomic because SetLockWaitForTesting may change it while another thread is inside
// WaitForLock.
std::atomic<u32> lockWaitMs{Machine::LockWaitMs};
constexpr u32 kLockSliceMs = 50;  // how often a waiter looks at the holder

// The lock word of a robust mutex holds the owner's thread ID (the kernel's
// robust-futex protocol), with the waiters and owner-died flags above it.
int* LockWord(pthread_mutex_t* mu) { return &mu->__data.__lock; }

// Signal 0 sends nothing. Success, or EPERM (the ID exists but belongs to another user), counts as
// a live thread.
bool ThreadExists(pid_t tid) { return ::kill(tid, 0) == 0 || errno == EPERM; }

std::string ProcessName(pid_t tid) {
    std::vector<u8> comm;
    // Reads at most 256 bytes of the comm file and strips the trailing newline. It returns "?"
    // when the file cannot be read.
    if (!os::ReadWholeFile("/proc/" + std::to_string(tid) + "/comm", comm, 256)) return "?";
    std::string name(comm.begin(), comm.end());
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    return name;
}

// A lock word that names a thread which no longer exists (the state file was
// copied while a process held the lock, then put back) is marked as the
// kernel marks the lock of a thread that dies holding it: owner died, the
// waiters flag kept. The next lock call then takes it over as a dead
// holder's lock. One compare-and-swap, so of several waiters one marks it.
void MarkOwnerDied(pthread_mutex_t* mu, int word) {
    // The swap succeeds only if the lock word still holds the value the caller read. If the holder
    // has since released the lock, or another waiter already marked it, nothing happens. On
    // success every waiter is woken so that they retry and one of them gets EOWNERDEAD.
    int expected = word;
    const int died = (word & FUTEX_WAITERS) | FUTEX_OWNER_DIED;
    if (__atomic_compare_exchange_n(LockWord(mu), &expected, died, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
        ::syscall(SYS_futex, LockWord(mu), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// Because ms % 1000 adds less than one second, a single carry is enough. For example, a tv_nsec of
// 950000000 plus 50 ms becomes 1000000000 and is then normalised to one more second and 0 ns.
timespec MonotonicIn(u32 ms) {
    timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += ms / 1000;
    t.tv_nsec += long(ms % 1000) * 1000000;
    if (t.tv_nsec >= 1000000000) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000;
    }
    return t;
}

// Waits for a lock another thread holds, in slices; between them a holder
// that no longer exists is marked dead. The lock call's result, or a
// MachineLockError when a live holder keeps it past the bound.
int WaitForLock(pthread_mutex_t* mu) {
    // The bound is read once per wait. waited counts the slices that timed out. With a bound of
    // 10000 ms, the throw comes at the timeout where waited is 9950, the 200th slice.
    const u32 bound = lockWaitMs.load();
    for (u32 waited = 0;; waited += kLockSliceMs) {
        const timespec until = MonotonicIn(kLockSliceMs);
        const int rc = ::pthread_mutex_clocklock(mu, CLOCK_MONOTONIC, &until);
        // 0, EOWNERDEAD or any other error ends the wait and goes back to the Guard unchanged.
        if (rc != ETIMEDOUT) return rc;
        const int word = __atomic_load_n(LockWord(mu), __ATOMIC_SEQ_CST);
        // A holder of 0 means the lock was free at the instant of the load, so the loop simply
        // retries. The continue after marking still runs the loop's increment, so that slice
        // counts toward the bound.
        const pid_t holder = word & FUTEX_TID_MASK;
        if (holder != 0 && !ThreadExists(holder)) {
            MarkOwnerDied(mu, word);
            continue;
        }
        if (waited + kLockSliceMs >= bound) {
            const std::string id = std::to_string(holder);
            throw MachineLockError("the simulated machine " + Machine::StatePath() + " has been held by process " + id +
                                   " (" + ProcessName(holder) + ") for more than " + std::to_string(bound / 1000) +
                                   " s; end that process if it hangs (kill " + id +
                                   "), or recreate the machine with `boardsim create`");
        }
    }
}

}  // namespace

void Machine::SetLockWaitForTesting(u32 ms) { lockWaitMs = ms; }

namespace {

// This is the kernel thread ID, the same value a robust mutex writes into its lock word and the
// value lockHolder_ is compared with.
pid_t ThisThread() {
    thread_local pid_t tid = 0;  // constant-initialised: no guard on each use
    if (tid == 0) tid = static_cast<pid_t>(::syscall(SYS_gettid));
    return tid;
}

}  // namespace

// The Guard is re-entrant per thread. Only a thread itself ever stores its own ID in lockHolder_,
// so a relaxed load that sees self proves this thread already holds the mutex, and only the depth
// goes up.
Machine::Guard::Guard(const Machine& m) : m_(m) {
    const pid_t self = ThisThread();
    if (m_.lockHolder_.load(std::memory_order_relaxed) == self) {
        ++m_.lockDepth_;
        return;
    }
    pthread_mutex_t* mu = &m_.state_->mutex;
    // The uncontended case takes the lock without a timed wait; only EBUSY takes the slow path.
    int rc = pthread_mutex_trylock(mu);
    if (rc == EBUSY) rc = WaitForLock(mu);
    // pthread_mutex_consistent must run before the next unlock. Otherwise the robust mutex becomes
    // permanently unusable (ENOTRECOVERABLE). lockRecoveries counts each such takeover.
    if (rc == EOWNERDEAD) {
        // A process died holding the lock; the state is plain data and each
        // request leaves it whole at every step that matters, so carry on.
        pthread_mutex_consistent(mu);
        m_.state_->lockRecoveries++;
    } else if (rc != 0) {
        throw std::runtime_error(std::string("simulated machine lock failed: ") + std::strerror(rc) +
                                 " (recreate the machine with `boardsim create`)");
    }
    m_.lockHolder_.store(self, std::memory_order_relaxed);
    m_.lockDepth_ = 1;
}

// Only the outermost Guard unlocks. The holder is cleared before the unlock so that no other
// thread can take the lock while lockHolder_ still names this one.
Machine::Guard::~Guard() {
    if (--m_.lockDepth_ > 0) return;
    m_.lockHolder_.store(0, std::memory_order_relaxed);
    pthread_mutex_unlock(&m_.state_->mutex);
}

// ---- description ----

BoardInfo Machine::Board() const {
    // Every accessor holds the lock only while it copies values out, so nothing it returns points
    // into the mapping.
    Guard g(*this);
    BoardInfo b;
    b.profile = Text(state_->profile);
    b.name = Text(state_->boardName);
    b.maker = Text(state_->maker);
    b.cpuVendor = Text(state_->cpuVendor);
    b.subsystemVendor = state_->subsystemVendor;
    return b;
}

std::vector<PciFunctionInfo> Machine::PciFunctions() const {
    Guard g(*this);
    std::vector<PciFunctionInfo> out;
    for (u32 i = 0; i < state_->pciCount; ++i) {
        const PciFunctionState& f = state_->pci[i];
        out.push_back({f.bus, f.dev, f.fn, f.express != 0, f.device, f.instance});
    }
    return out;
}

std::vector<MemRegionInfo> Machine::MemRegions() const {
    Guard g(*this);
    std::vector<MemRegionInfo> out;
    for (u32 i = 0; i < state_->regionCount; ++i) {
        const RegionState& r = state_->regions[i];
        out.push_back({r.base, r.length, static_cast<MemKind>(r.kind), r.needsUnlock != 0, r.unlocked != 0,
                       r.device, r.instance, r.block});
    }
    return out;
}

std::vector<IoClaim> Machine::Claims() const {
    Guard g(*this);
    std::vector<IoClaim> out;
    for (u32 i = 0; i < state_->claimCount; ++i) {
        const ClaimState& c = state_->claims[i];
        out.push_back({c.mmio != 0, c.base, c.length, c.device, c.instance, c.block, c.width});
    }
    return out;
}

u32 Machine::BoardCheckCount() const {
    Guard g(*this);
    return state_->boardCheckCount;
}

u32 Machine::BoardCheckVendor() const {
    Guard g(*this);
    return state_->boardCheckVendor;
}

std::vector<std::pair<u16, u16>> Machine::DeviceInstances() const {
    Guard g(*this);
    std::vector<std::pair<u16, u16>> out;
    for (u32 i = 0; i < state_->deviceStateCount; ++i)
        out.push_back({state_->deviceStates[i].device, state_->deviceStates[i].instance});
    return out;
}

u32 Machine::LockRecoveries() const {
    Guard g(*this);
    return state_->lockRecoveries;
}

void Machine::SetBiosInfo(const u8 (*record)[64]) {
    Guard g(*this);
    // Null clears the flag and leaves the old record's bytes in place.
    state_->hasBiosInfo = record != nullptr;
    if (record) std::memcpy(state_->biosInfo, *record, sizeof state_->biosInfo);
}

void Machine::SetTopOfMemory(u32 top) {
    Guard g(*this);
    state_->topOfMemory = top;
}

// ---- device models ----

static bool ValidClaimWidth(u8 width) { return width == 1 || width == 2 || width == 4 || width == 8; }

// Port space is 16 bits, and the end is computed in u32. A claim of 0x10 ports at base 0xFFF0
// fits, but 0x11 ports are rejected. Overlap is tested on half-open ranges against port claims
// only, and claims are appended unsorted.
bool Machine::ClaimPorts(u16 base, u16 length, u16 device, u16 instance, u16 block, u8 width) {
    Guard g(*this);
    SharedState& s = *state_;
    if (length == 0 || u32(base) + length > 0x10000 || s.claimCount >= kMaxClaims || !ValidClaimWidth(width))
        return false;
    for (u32 i = 0; i < s.claimCount; ++i) {
        const ClaimState& c = s.claims[i];
        if (!c.mmio && base < c.base + c.length && c.base < u64(base) + length) return false;
    }
    ClaimState& c = s.claims[s.claimCount++];
    c = ClaimState {};
    c.base = base;
    c.length = length;
    c.device = device;
    c.instance = instance;
    c.block = block;
    c.width = width;
    return true;
}

// Regions are kept sorted by base and never overlap. The scan checks every region up to and
// including the first one that starts above base. A later region could only overlap if that first
// one did, because the new range starts below it. Overlap is tested against every kind of region,
// including RAM and ROM.
bool Machine::MapMmio(u64 base, u64 length, u16 device, u16 instance, u16 block, u8 width) {
    Guard g(*this);
    SharedState& s = *state_;
    // Both table capacities are checked before anything is written, so the call adds a region and
    // a claim together or neither.
    if (length == 0 || base + length - 1 < base || s.regionCount >= kMaxRegions || s.claimCount >= kMaxClaims ||
        !ValidClaimWidth(width))
        return false;
    u32 at = 0;
    for (; at < s.regionCount; ++at) {
        const RegionState& r = s.regions[at];
        if (base <= r.base + r.length - 1 && r.base <= base + length - 1) return false;
        if (r.base > base) break;
    }
    // This shifts the tail up one slot to make room at the sorted position. The capacity check
    // above leaves space for it.
    std::memmove(&s.regions[at + 1], &s.regions[at], (s.regionCount - at) * sizeof(RegionState));
    RegionState& r = s.regions[at];
    r = RegionState {};
    r.base = base;
    r.length = length;
    r.kind = u8(MemKind::Mmio);
    r.device = device;
    r.instance = instance;
    r.block = block;
    r.width = width;
    s.regionCount++;
    ClaimState& c = s.claims[s.claimCount++];
    c = ClaimState {};
    c.mmio = 1;
    c.base = base;
    c.length = length;
    c.device = device;
    c.instance = instance;
    c.block = block;
    c.width = width;
    return true;
}

// Removes the first claim of the given kind whose base matches. For MMIO it also removes the MMIO
// region at that base, undoing MapMmio. The result reports only whether a claim was found.
bool Machine::ReleaseClaim(bool mmio, u64 base) {
    Guard g(*this);
    SharedState& s = *state_;
    bool found = false;
    for (u32 i = 0; i < s.claimCount; ++i) {
        if ((s.claims[i].mmio != 0) == mmio && s.claims[i].base == base) {
            std::memmove(&s.claims[i], &s.claims[i + 1], (s.claimCount - i - 1) * sizeof(ClaimState));
            s.claimCount--;
            found = true;
            break;
        }
    }
    if (found && mmio) {
        for (u32 i = 0; i < s.regionCount; ++i) {
            if (s.regions[i].kind == u8(MemKind::Mmio) && s.regions[i].base == base) {
                std::memmove(&s.regions[i], &s.regions[i + 1], (s.regionCount - i - 1) * sizeof(RegionState));
                s.regionCount--;
                break;
            }
        }
    }
    return found;
}

bool Machine::SetPciOwner(u8 bus, u8 dev, u8 fn, u16 device, u16 instance) {
    Guard g(*this);
    PciFunctionState* f = detail::FindPci(*state_, bus, dev, fn);
    if (!f) return false;
    f->device = device;
    f->instance = instance;
    return true;
}

// A size that differs from the recorded one gives null rather than the block, so a model cannot
// read a block of another layout as its own.
void* Machine::DeviceState(u16 device, u16 instance, u32 size) {
    Guard g(*this);
    SharedState& s = *state_;
    for (u32 i = 0; i < s.deviceStateCount; ++i) {
        const DeviceStateEntry& e = s.deviceStates[i];
        if (e.device == device && e.instance == instance)
            return e.size == size ? detail::DeviceArea(s) + e.offset : nullptr;
    }
    return nullptr;
}

// Returns null for a duplicate device and instance, for a device with no known model, or when the
// table or the area is full. Each block starts on a 64-byte boundary; for example, 100 bytes used
// puts the next block at offset 128.
void* Machine::AllocDeviceState(u16 device, u16 instance, u32 size) {
    Guard g(*this);
    SharedState& s = *state_;
    for (u32 i = 0; i < s.deviceStateCount; ++i)
        if (s.deviceStates[i].device == device && s.deviceStates[i].instance == instance) return nullptr;
    const DeviceModel* model = FindDeviceModel(device);
    if (!model) return nullptr;
    u64 offset = (s.deviceAreaUsed + 63) & ~u64(63);
    // Checking size against the area first and then comparing the offset with the area minus size
    // cannot overflow.
    if (s.deviceStateCount >= kMaxDeviceStates || size > s.header.deviceAreaSize ||
        offset > s.header.deviceAreaSize - size)
        return nullptr;
    DeviceStateEntry& e = s.deviceStates[s.deviceStateCount++];
    e.device = device;
    e.instance = instance;
    e.size = size;
    e.offset = offset;
    // The model's current version is recorded so that a later Open accepts this block in Validate.
    e.version = model->StateVersion();
    s.deviceAreaUsed = offset + size;
    u8* p = detail::DeviceArea(s) + offset;
    std::memset(p, 0, size);
    return p;
}

namespace detail {

// These offsets are trusted here because Open has already checked them against the file's size in
// Validate.
u8* RamBase(SharedState& s) { return reinterpret_cast<u8*>(&s) + s.header.ramOffset; }
u8* DeviceArea(SharedState& s) { return reinterpret_cast<u8*>(&s) + s.header.deviceAreaOffset; }

}  // namespace detail
}  // namespace sim
