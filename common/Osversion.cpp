/*
 * Builds a readable Windows name in the fixed Name buffer and a Flags word, filled once by the
 * constructor through Detect. Detect appends "Microsoft ", then one family routine chosen by
 * platform and major version adds the product and sets the version code. After that come the
 * service pack, build and bitness. Family routines assign Flags outright, so the architecture bits
 * must be ORed in only after them. Instance shares one object per process through double-checked
 * locking.
 */
#include "common/Osversion.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

std::mutex instanceLock;
std::atomic<TOsVersion*> instance{nullptr};

struct EditionRow {
    u32 ProductType;
    const char* Text;
};

// Product types of the product-info query and the edition words they add.
constexpr EditionRow Editions[] = {
    {1, "Ultimate Edition"},
    {2, "Home Basic Edition"},
    {3, "Home Premium Edition"},
    {4, "Enterprise Edition"},
    {6, "Business Edition"},
    {7, "Standard Edition"},
    {8, "Datacenter Edition"},
    {9, "Small Business Server"},
    {10, "Enterprise Edition"},
    {11, "Starter Edition"},
    {12, "Datacenter Edition (core installation)"},
    {13, "Standard Edition (core installation)"},
    {14, "Enterprise Edition (core installation)"},
    {15, "Enterprise Edition for Itanium-based Systems"},
    {17, "Web Server Edition"},
    {18, "Cluster Server Edition"},
    {25, "Small Business Server Premium Edition"},
    {48, "Professional"},
};

}  // namespace

bool IsWow64() {
    bool wow64 = false;
    // The WOW64 query is looked up at run time; where the system lacks it the answer is false.
    if (os::IsWow64ProcessFn query = os::FindIsWow64Process()) query(&wow64);
    return wow64;
}

TOsVersion* TOsVersion::Instance() {
    if (TOsVersion* existing = instance.load(std::memory_order_acquire)) return existing;
    std::lock_guard<std::mutex> lock(instanceLock);
    // This release store and the acquire load above let a thread on the fast path see only a fully
    // detected object.
    if (!instance.load(std::memory_order_relaxed)) instance.store(new TOsVersion(), std::memory_order_release);
    return instance.load(std::memory_order_relaxed);
}

void TOsVersion::ResetForTesting() {
    std::lock_guard<std::mutex> lock(instanceLock);
    delete instance.exchange(nullptr);
}

// Flags and ProcessorCount start at 0 and Name empty, which is what remains when Detect fails.
TOsVersion::TOsVersion() : ProcessorCount(0), Flags(0) {
    std::memset(Name, 0, sizeof Name);
    Detect();
}

// Appends with a bounded copy: the name stops at 255 characters.
void TOsVersion::Append(const char* text) {
    const size_t used = std::strlen(Name);
    // Room excludes the terminator: with 250 characters used only 5 more are copied, so " (build
    // 19045)" would keep " (bui".
    const size_t room = sizeof Name - 1 - used;
    std::strncat(Name, text, room);
}

bool TOsVersion::Detect() {
    os::SystemInfo info;
    VersionInfo = os::VersionRecord();
    // On failure nothing else is filled: the name stays empty and the OS code 0, below the 9x
    // code.
    if (!os::GetVersionEx(VersionInfo)) return false;

    // The native query is preferred when the system offers it; otherwise the plain one fills the
    // same record.
    if (os::GetNativeSystemInfoFn native = os::FindGetNativeSystemInfo()) native(info);
    else os::GetSystemInfo(info);
    ProcessorCount = info.NumberOfProcessors;

    Append("Microsoft ");
    const u32 major = VersionInfo.MajorVersion;
    switch (VersionInfo.PlatformId) {
    case os::VER_PLATFORM_WIN32s:
        Append("Windows ");
        break;
    case os::VER_PLATFORM_WIN32_WINDOWS:
        if (major == 4) DetectWin9x();
        break;
    case os::VER_PLATFORM_WIN32_NT:
        // NT majors other than 5, 6 and 10 add no product words and leave the code 0.
        if (major == 5) DetectNt5(info.ProcessorArchitecture);
        else if (major == 6) DetectNt6();
        else if (major == 10) DetectNt10();
        break;
    default:
        break;
    }

    if (!VersionInfo.CsdVersion.empty()) {
        Append(" ");
        Append(VersionInfo.CsdVersion.c_str());
    }
    char build[80];
    std::snprintf(build, sizeof build, " (build %d)", static_cast<int>(VersionInfo.BuildNumber));
    Append(build);

    // Bitness is appended only from major 5 on; an architecture not listed adds no suffix.
    if (major >= 5) {
        switch (info.ProcessorArchitecture) {
        case os::PROCESSOR_ARCHITECTURE_AMD64:
            Flags |= OsFlagX64;
            Append(", 64-bit");
            break;
        case os::PROCESSOR_ARCHITECTURE_IA64:
            Flags |= OsFlagIA64;
            Append(", 64-bit");
            break;
        case os::PROCESSOR_ARCHITECTURE_INTEL:
            Append(", 32-bit");
            break;
        default:
            break;
        }
    }
    return true;
}

void TOsVersion::DetectWin9x() {
    Flags = OsCodeWin9x;
    // Only the first character of the service-pack text picks the variant: 'B' or 'C' marks OSR2
    // on minor 0, and 'A' marks SE on minor 10.
    const char sp = VersionInfo.CsdVersion.empty() ? '\0' : VersionInfo.CsdVersion[0];
    switch (VersionInfo.MinorVersion) {
    case 0:
        Append(sp == 'B' || sp == 'C' ? "Windows 95 OSR2 " : "Windows 95 ");
        break;
    case 10:
        Append(sp == 'A' ? "Windows 98 SE " : "Windows 98 ");
        break;
    case 90:
        Append("Windows Me ");
        break;
    default:
        break;
    }
}

void TOsVersion::DetectNt5(u16 architecture) {
    Flags = OsCodeNt5;
    const u16 suite = VersionInfo.SuiteMask;
    const bool workstation = VersionInfo.ProductType == os::VER_NT_WORKSTATION;
    switch (VersionInfo.MinorVersion) {
    case 0:
        Append("Windows 2000 ");
        // Suite bits are tested in order, so a server with both Datacenter and Enterprise bits is
        // named Datacenter.
        if (workstation) Append("Professional");
        else if (suite & os::VER_SUITE_DATACENTER) Append("Datacenter Server");
        else if (suite & os::VER_SUITE_ENTERPRISE) Append("Advanced Server");
        else Append("Server");
        break;
    case 1:
        Append("Windows XP ");
        Append(suite & os::VER_SUITE_PERSONAL ? "Home Edition" : "Professional");
        break;
    case 2:
        // The R2 metric wins over every suite bit, and a workstation stops after this first part,
        // never getting an edition.
        if (os::GetSystemMetricsServerR2() != 0) {
            Append("Windows Server 2003 R2, ");
        } else if (suite & os::VER_SUITE_STORAGE_SERVER) {
            Append("Windows Storage Server 2003");
        } else if (suite & os::VER_SUITE_WH_SERVER) {
            Append("Windows Home Server");
        } else if (workstation && architecture == os::PROCESSOR_ARCHITECTURE_AMD64) {
            Append("Windows XP Professional x64 Edition");
            Flags |= OsFlagX64;
        } else {
            Append("Windows Server 2003, ");
        }
        if (workstation) break;
        if (architecture == os::PROCESSOR_ARCHITECTURE_IA64) {
            Flags |= OsFlagIA64;
            if (suite & os::VER_SUITE_DATACENTER) Append("Datacenter Edition for Itanium-based Systems");
            else if (suite & os::VER_SUITE_ENTERPRISE) Append("Enterprise Edition for Itanium-based Systems");
        } else if (architecture == os::PROCESSOR_ARCHITECTURE_AMD64) {
            Flags |= OsFlagX64;
            if (suite & os::VER_SUITE_DATACENTER) Append("Datacenter x64 Edition");
            else if (suite & os::VER_SUITE_ENTERPRISE) Append("Enterprise x64 Edition");
            else Append("Standard x64 Edition");
        } else {
            // Compute Cluster is tested before Datacenter, so it wins when both bits are set.
            if (suite & os::VER_SUITE_COMPUTE_SERVER) Append("Compute Cluster Edition");
            else if (suite & os::VER_SUITE_DATACENTER) Append("Datacenter Edition");
            else if (suite & os::VER_SUITE_ENTERPRISE) Append("Enterprise Edition");
            else if (suite & os::VER_SUITE_BLADE) Append("Web Edition");
            else Append("Standard Edition");
        }
        break;
    default:
        break;
    }
}

void TOsVersion::DetectNt6() {
    const bool workstation = VersionInfo.ProductType == os::VER_NT_WORKSTATION;
    switch (VersionInfo.MinorVersion) {
    case 0:
        // From Vista on every code keeps the 0x40 bit, so GetFlags(OsCodeVista) is nonzero for
        // every code this routine or DetectNt10 sets.
        Flags = OsCodeVista;
        Append(workstation ? "Windows Vista " : "Windows Server 2008 ");
        break;
    case 1:
        Flags = OsCodeWin7;
        Append(workstation ? "Windows 7 " : "Windows Server 2008 R2 ");
        break;
    case 2:
        Flags = OsCodeWin8;
        Append("Windows 8 ");
        break;
    case 3:
        Flags = OsCodeWin81;
        Append("Windows 8.1 ");
        break;
    default:
        break;
    }
    DetectEdition();
}

void TOsVersion::DetectNt10() {
    if (VersionInfo.MinorVersion == 0) {
        Flags = OsCodeWin10;
        // A 10.0 server keeps the Windows 10 code but gets no product words, only the edition.
        if (VersionInfo.ProductType == os::VER_NT_WORKSTATION) {
            // Example: build 22000 or higher is named Windows 11 and replaces the code; build
            // 19045 stays Windows 10.
            if (VersionInfo.BuildNumber >= Windows11FirstBuild) {
                Flags = OsCodeWin11;
                Append("Windows 11 ");
            } else {
                Append("Windows 10 ");
            }
        }
    }
    DetectEdition();
}

void TOsVersion::DetectEdition() {
    os::GetProductInfoFn productInfo = os::FindGetProductInfo();
    if (!productInfo) return;
    u32 type = 0;
    // A type not in Editions, including 0 when the query leaves it unset, appends nothing; types 4
    // and 10 give the same words.
    productInfo(VersionInfo.MajorVersion, VersionInfo.MinorVersion, 0, 0, &type);
    for (const auto& row : Editions) {
        if (row.ProductType == type) {
            Append(row.Text);
            return;
        }
    }
}
