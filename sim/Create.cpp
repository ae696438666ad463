// Building a machine's state file from a profile.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/Firmware.h"
#include "os/Sysroot.h"
#include "sim/Device.h"
#include "sim/Internal.h"
#include "sim/Machine.h"
#include "sim/Profile.h"
#include "sim/State.h"

namespace sim {

std::unique_ptr<Machine> WrapMapping(int fd, void* map, size_t size);  // Machine.cpp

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

    // The machine's firmware-table provider starts empty (never the host's
    // tables); the [firmware] device model publishes the board's.
    os::PublishSimulatedFirmware(os::FirmwareTables{});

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

std::unique_ptr<Machine> Machine::Create(const Profile& profile, std::string* why) {
    std::vector<MemRegionSpec> regions;
    u64 ramSize = 0;
    if (!PlanMemory(profile, regions, ramSize, why)) return nullptr;

    const std::string path = StatePath();
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::path(path).parent_path();
    std::filesystem::create_directories(dir, ec);
    ::chmod(dir.c_str(), 0700);

    std::string temp = path + ".new-XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        Fail(why, "cannot create " + temp + ": " + std::strerror(errno));
        return nullptr;
    }
    ::fchmod(fd, 0600);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);

    const u64 deviceOffset = RoundUp(sizeof(SharedState), kPage);
    const u64 ramOffset = deviceOffset + kDeviceAreaSize;
    const u64 total = ramOffset + ramSize;
    void* map = MAP_FAILED;
    if (::ftruncate(fd, off_t(total)) == 0)  // sparse: pages are allocated when written
        map = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        Fail(why, "cannot size or map " + temp + ": " + std::strerror(errno));
        ::close(fd);
        ::unlink(temp.c_str());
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

    auto m = WrapMapping(fd, map, total);
    if (rc != 0) {
        Fail(why, std::string("cannot set up the machine lock: ") + std::strerror(rc));
        ::unlink(temp.c_str());
        return nullptr;
    }
    if (!Populate(*m, profile, regions, why)) {
        ::unlink(temp.c_str());
        return nullptr;
    }
    s->header.magic = kStateMagic;  // last: a half-built file is never taken for a machine
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        Fail(why, "cannot put the machine in place at " + path + ": " + std::strerror(errno));
        ::unlink(temp.c_str());
        return nullptr;
    }
    return m;
}

std::unique_ptr<Machine> Machine::OpenOrCreate(const Profile& profile, std::string* why) {
    const std::string lockPath = os::SysPath("machine/create.lock");
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(lockPath).parent_path(), ec);
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        Fail(why, "cannot open " + lockPath + ": " + std::strerror(errno));
        return nullptr;
    }
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    auto m = Open();
    if (!m) m = Create(profile, why);
    ::close(fd);  // releases the lock
    return m;
}

}  // namespace sim
