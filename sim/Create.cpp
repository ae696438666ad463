// Building a machine's state file from a profile.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/Error.h"
#include "os/Files.h"
#include "os/Registry.h"
#include "os/Sysroot.h"
#include "sim/Device.h"
#include "sim/Internal.h"
#include "sim/Machine.h"
#include "sim/Profile.h"
#include "sim/State.h"

namespace sim {

std::unique_ptr<Machine> WrapMapping(int fd, void* map, size_t size, const std::string& folder);  // Machine.cpp
void MoveMachine(Machine& m, const std::string& folder);                                         // Machine.cpp

namespace {

constexpr u64 kPage = 4096;

u64 RoundUp(u64 v, u64 to) { return (v + to - 1) / to * to; }

bool HasData(MemKind k) { return k == MemKind::Ram || k == MemKind::Rom; }

bool Fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

// Regions sorted by base; overlaps refused; RAM data laid out page by page.
bool PlanMemory(const Profile& p, std::vector<MemRegionSpec>& regions, u64& ramSize, std::string* why) {
    regions = p.memory;
    std::sort(regions.begin(), regions.end(), [](auto& a, auto& b) { return a.base < b.base; });
    if (regions.size() > kMaxRegions) return Fail(why, "too many memory regions");
    ramSize = 0;
    for (size_t i = 0; i < regions.size(); ++i) {
        const auto& r = regions[i];
        if (i > 0 && regions[i - 1].base + regions[i - 1].length - 1 >= r.base)
            return Fail(why, "memory regions overlap at " + std::to_string(r.base));
        if (HasData(r.kind)) ramSize += RoundUp(r.length, kPage);
    }
    if (ramSize > kMaxRamTotal) return Fail(why, "RAM and ROM regions exceed 4 GB in all");
    return true;
}

// The audio driver package of the board's system: its uninstall entry, as
// the profile names it. Every new machine replaces the entry of the last.
// The audio driver package's uninstall entry goes into the new machine's
// hive, so it comes and goes with the board.
bool InstallAudioDriverEntry(Machine& m, const Profile& p) {
    const std::pair<const char*, const std::string*> values[] = {
        {"DisplayVersion", &p.audioDriverVersion},
        {"DisplayName", &p.audioDriverName},
    };
    for (const auto& [name, text] : values) {
        if (text->empty()) continue;
        std::vector<u8> data(text->begin(), text->end());
        data.push_back(0);
        if (os::WriteHardwareHive(os::HardwareHivePath(m.Folder()), kAudioDriverUninstallKey, name, os::REG_SZ,
                                  data) != os::ERROR_SUCCESS)
            return false;
    }
    return true;
}

bool Populate(Machine& m, const Profile& p, const std::vector<MemRegionSpec>& regions, std::string* why) {
    SharedState& s = m.Shared();
    detail::CopyText(s.profile, p.name);
    detail::CopyText(s.boardName, p.boardName);
    detail::CopyText(s.maker, p.maker);
    detail::CopyText(s.cpuVendor, p.cpuVendor);
    s.subsystemVendor = p.subsystemVendor;

    if (p.groups.empty() || p.groups.size() > kMaxGroups) return Fail(why, "bad processor group count");
    u32 total = 0;
    s.groupCount = u32(p.groups.size());
    for (size_t g = 0; g < p.groups.size(); ++g) {
        s.perGroup[g] = p.groups[g];
        total += p.groups[g];
    }
    if (total == 0 || total > kMaxProcessors) return Fail(why, "bad processor count");

    for (NetState& n : s.nets) n.level = 1;  // pulled up, nobody driving

    s.topOfMemory = p.topOfMemory;
    s.unmappedFails = p.unmappedFails;
    s.hasBiosInfo = p.hasBiosInfo;
    std::memcpy(s.biosInfo, p.biosInfo.data(), sizeof s.biosInfo);

    u64 dataOffset = 0;
    for (const auto& r : regions) {
        RegionState& st = s.regions[s.regionCount++];
        st.base = r.base;
        st.length = r.length;
        st.kind = u8(r.kind);
        st.needsUnlock = r.needsUnlock;
        if (HasData(r.kind)) {
            st.dataOffset = dataOffset;
            dataOffset += RoundUp(r.length, kPage);
        }
    }
    for (const auto& b : p.memoryBytes) {
        if (!m.PokeMemory(b.address, b.bytes.data(), u32(b.bytes.size())))
            return Fail(why, p.source + ":" + std::to_string(b.line) + ": initial bytes lie outside RAM/ROM");
    }

    if (p.pci.size() > kMaxPciFunctions) return Fail(why, "too many PCI functions");
    for (const auto& f : p.pci) {
        PciFunctionState& st = s.pci[s.pciCount++];
        st.bus = f.bus;
        st.dev = f.dev;
        st.fn = f.fn;
        st.express = f.express;
        std::memcpy(st.config, f.config.data(), sizeof st.config);
        std::memcpy(st.wmask, f.wmask.data(), sizeof st.wmask);
    }

    for (const auto& e : p.msrs) {
        for (u32 cpu = 0; cpu < total; ++cpu) {
            if (e.cpu >= 0 && u32(e.cpu) != cpu) continue;
            if (!detail::InsertMsr(s, cpu, e.msr, e.value + e.step * cpu, e.readOnly))
                return Fail(why, "too many MSRs (" + std::to_string(kMaxMsrs) + " per machine)");
        }
    }

    s.hasCpuid = p.hasCpuid;
    if (p.cpuid.size() > kMaxCpuidLeaves) return Fail(why, "too many CPUID leaves");
    for (const auto& c : p.cpuid)
        s.cpuid[s.cpuidCount++] = CpuidState {c.leaf, c.subleaf, c.regs.eax, c.regs.ebx, c.regs.ecx, c.regs.edx};

    if (p.ports.size() > kMaxPortLatches) return Fail(why, "too many latch ports");
    for (const auto& port : p.ports) s.ports[s.portCount++] = PortLatch {port.port, port.value, port.wmask};

    if (!InstallAudioDriverEntry(m, p)) return Fail(why, "cannot write the audio driver's registry entry");

    // Device models build their own state last: they may claim ranges and own
    // PCI functions declared above. Once all are built, each is connected to
    // what the others provide (a slave to its bus), whatever the section order.
    struct Built {
        DeviceModel* model;
        u16 instance;
        int line;
    };
    std::vector<Built> built;
    std::vector<std::pair<std::string, u16>> instances;
    for (const auto& sec : p.devices) {
        DeviceModel* model = FindDeviceModel(sec.name);
        if (!model) return Fail(why, p.source + ":" + std::to_string(sec.line) + ": unknown device [" + sec.name + "]");
        u16 instance = 0;
        for (auto& [n, c] : instances)
            if (n == sec.name) instance = ++c;
        if (instance == 0) instances.push_back({sec.name, 0});
        std::string error;
        if (!model->Create(m, sec, instance, error))
            return Fail(why, p.source + ":" + std::to_string(sec.line) + ": " + error);
        built.push_back({model, instance, sec.line});
    }
    for (const Built& b : built) {
        std::string error;
        if (!b.model->Connect(m, b.instance, error))
            return Fail(why, p.source + ":" + std::to_string(b.line) + ": " + error);
    }
    return true;
}

}  // namespace

namespace {

// ---- the machine folder ----

constexpr const char* kBuildPrefix = "machine.new-";  // a machine being built
constexpr const char* kOldPrefix = "machine.old-";    // one being replaced
constexpr u32 kCreateLockWaitMs = 60000;

// Holds the sysroot's machine.lock while machines are created or looked for,
// so that creates take turns. A holder that dies lets go of it; one that
// keeps it longer than the wait ends the wait with a message.
class CreateLock {
public:
    explicit CreateLock(std::string* why) {
        const std::string path = os::SysPath("machine.lock");
        fd_ = os::OpenRegularFile(path, O_RDWR | O_CREAT);
        if (fd_ < 0) {
            Fail(why, "cannot open " + path + ": " + std::strerror(errno));
            return;
        }
        for (u32 waited = 0; ::flock(fd_, LOCK_EX | LOCK_NB) != 0; waited += 20) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= kCreateLockWaitMs) {
                Fail(why, "another process has been creating the machine in " + os::SysRoot() +
                              " for more than a minute (it holds " + path + "); try again when it has finished");
                ::close(fd_);
                fd_ = -1;
                return;
            }
            ::usleep(20000);
        }
    }
    ~CreateLock() {
        if (fd_ >= 0) ::close(fd_);  // closing lets go of the lock
    }
    CreateLock(const CreateLock&) = delete;
    CreateLock& operator=(const CreateLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Removes what creates that were killed left behind (the lock is held, so no
// other create is running).
void RemoveLeftovers() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(os::SysRoot(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kBuildPrefix, 0) == 0 || name.rfind(kOldPrefix, 0) == 0) os::RemoveFolderTree(entry.path().string());
    }
}

// A new, empty, owner-only folder in the sysroot named prefix + a unique
// part; its name in `name`.
bool MakeUniqueFolder(int root, const char* prefix, std::string& name) {
    static std::atomic<u32> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        if (::mkdirat(root, name.c_str(), 0700) == 0) return ::fchmodat(root, name.c_str(), 0700, 0) == 0;
        if (errno != EEXIST) return false;
    }
    return false;
}

// Makes the machine built in folder `built` the current one in one step:
// the two folders trade names, and the old machine's folder is removed.
bool MakeCurrent(int root, const std::string& built, std::string* why) {
    if (::renameat2(root, built.c_str(), root, "machine", RENAME_EXCHANGE) == 0) {
        os::RemoveFolderTree(os::SysPath(built));
        return true;
    }
    if (errno == ENOENT && ::renameat(root, built.c_str(), root, "machine") == 0) return true;
    if (errno == EINVAL) {
        // A file system that cannot exchange: two renames. A create killed
        // between them leaves no machine; the next create removes the rest.
        std::string old;
        if (MakeUniqueFolder(root, kOldPrefix, old) && ::renameat(root, "machine", root, old.c_str()) == 0 &&
            ::renameat(root, built.c_str(), root, "machine") == 0) {
            os::RemoveFolderTree(os::SysPath(old));
            return true;
        }
    }
    return Fail(why, "cannot put the new machine in place at " + os::MachineFolder() + ": " + std::strerror(errno));
}

// The state file in `folder`, sized and mapped, with its header and lock set
// up; null (and *why) on failure.
std::unique_ptr<Machine> NewStateFile(const std::string& folder, u64 ramSize, std::string* why) {
    const std::string path = folder + "/state.bin";
    int fd = os::OpenRegularFile(path, O_RDWR | O_CREAT | O_EXCL);
    if (fd < 0) {
        Fail(why, "cannot create " + path + ": " + std::strerror(errno));
        return nullptr;
    }
    const u64 deviceOffset = RoundUp(sizeof(SharedState), kPage);
    const u64 ramOffset = deviceOffset + kDeviceAreaSize;
    const u64 total = ramOffset + ramSize;
    void* map = MAP_FAILED;
    if (::ftruncate(fd, off_t(total)) == 0)  // sparse: pages are allocated when written
        map = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        Fail(why, "cannot size or map " + path + ": " + std::strerror(errno));
        ::close(fd);
        return nullptr;
    }

    auto* s = static_cast<SharedState*>(map);
    s->header.fixedSize = sizeof(SharedState);
    s->header.totalSize = total;
    s->header.deviceAreaOffset = deviceOffset;
    s->header.deviceAreaSize = kDeviceAreaSize;
    s->header.ramOffset = ramOffset;
    s->header.ramSize = ramSize;
    s->header.version = kLayoutVersion;

    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    int rc = pthread_mutex_init(&s->mutex, &attr);
    pthread_mutexattr_destroy(&attr);

    auto m = WrapMapping(fd, map, total, folder);
    if (rc != 0) {
        Fail(why, std::string("cannot set up the machine lock: ") + std::strerror(rc));
        return nullptr;
    }
    return m;
}

// Builds the machine whole in a folder of its own beside the current one,
// then swaps it in. The create lock is held.
std::unique_ptr<Machine> CreateLocked(const Profile& profile, std::string* why) {
    std::vector<MemRegionSpec> regions;
    u64 ramSize = 0;
    if (!PlanMemory(profile, regions, ramSize, why)) return nullptr;
    RemoveLeftovers();

    const int root = os::OpenFolder(os::SysRoot(), false);
    std::string built;
    if (root < 0 || !MakeUniqueFolder(root, kBuildPrefix, built)) {
        Fail(why, "cannot make a folder for the new machine in " + os::SysRoot() + ": " + std::strerror(errno));
        if (root >= 0) ::close(root);
        return nullptr;
    }
    auto m = NewStateFile(os::SysPath(built), ramSize, why);
    bool ok = m && Populate(*m, profile, regions, why);
    if (ok) {
        m->Shared().header.magic = kStateMagic;  // last: a half-built file is never taken for a machine
        ok = MakeCurrent(root, built, why);
    }
    ::close(root);
    if (!ok) {
        os::RemoveFolderTree(os::SysPath(built));
        return nullptr;
    }
    MoveMachine(*m, os::MachineFolder());
    return m;
}

}  // namespace

std::unique_ptr<Machine> Machine::Create(const Profile& profile, std::string* why) {
    if (!os::SysRootIsSafe(why)) return nullptr;
    CreateLock lock(why);
    if (!lock.Held()) return nullptr;
    return CreateLocked(profile, why);
}

std::unique_ptr<Machine> Machine::OpenOrCreate(const Profile& profile, std::string* why) {
    if (!os::SysRootIsSafe(why)) return nullptr;
    CreateLock lock(why);
    if (!lock.Held()) return nullptr;
    auto m = Open();
    return m ? std::move(m) : CreateLocked(profile, why);
}

}  // namespace sim
