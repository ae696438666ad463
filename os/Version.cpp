/*
 * Answers the version and system information queries from one VersionConfig. That config is the
 * test override if one is set, else SysPath("version.conf") applied line by line on top of the
 * defaults. Nothing is cached: each query calls CurrentVersionConfig, which reads the file again.
 * The Find functions give pointers to this file's internal implementations, or null when the
 * config's matching Has flag is false.
 */
#include "os/Version.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <mutex>
#include <optional>
#include <vector>

#include "os/DeviceIo.h"
#include "os/Files.h"
#include "os/Sysroot.h"

namespace os {
namespace {

std::mutex overrideLock;
// Set and cleared only by the testing functions, always under overrideLock.
std::optional<VersionConfig> overrideConfig;

std::string Trim(const std::string& s) {
    const char* blanks = " \t\r\n";
    size_t b = s.find_first_not_of(blanks);
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

// Base 0 takes "0x" hex and also treats a leading 0 as octal, so "010" is 8. A leading '-' is
// rejected because strtoull would wrap it into a large value. Trailing text and values above 32
// bits are rejected as well.
bool ParseU32(const std::string& text, u32& out) {
    if (text.empty() || text[0] == '-') return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull) return false;
    out = static_cast<u32>(v);
    return true;
}

// Applies one key=value line; unknown keys and bad numbers change nothing.
void ApplyLine(VersionConfig& c, const std::string& key, const std::string& value) {
    if (key == "csd") {
        // csd is taken as text, not as a number. It is cut to 127 bytes, and an empty value clears
        // it.
        c.Version.CsdVersion = value.substr(0, 127);
        return;
    }
    u32 n = 0;
    if (!ParseU32(value, n)) return;
    // Narrower fields keep only their low bits; for example, sp_major=70000 stores 4464. Flags are
    // true for any non-zero value.
    if (key == "query_fails") c.QueryFails = n != 0;
    else if (key == "major") c.Version.MajorVersion = n;
    else if (key == "minor") c.Version.MinorVersion = n;
    else if (key == "build") c.Version.BuildNumber = n;
    else if (key == "platform") c.Version.PlatformId = n;
    else if (key == "sp_major") c.Version.ServicePackMajor = static_cast<u16>(n);
    else if (key == "sp_minor") c.Version.ServicePackMinor = static_cast<u16>(n);
    else if (key == "suite") c.Version.SuiteMask = static_cast<u16>(n);
    else if (key == "product_type") c.Version.ProductType = static_cast<u8>(n);
    else if (key == "native_arch") c.NativeArchitecture = static_cast<u16>(n);
    else if (key == "process_arch") c.ProcessArchitecture = static_cast<u16>(n);
    else if (key == "processors") c.ProcessorCount = n;
    else if (key == "product_info") c.ProductInfo = n;
    else if (key == "server_r2") c.ServerR2 = n != 0;
    else if (key == "has_native_system_info") c.HasGetNativeSystemInfo = n != 0;
    else if (key == "has_product_info") c.HasGetProductInfo = n != 0;
    else if (key == "has_is_wow64_process") c.HasIsWow64Process = n != 0;
}

VersionConfig ReadConfigFile() {
    VersionConfig c = DefaultVersionConfig();
    std::vector<u8> data;
    // A missing or unreadable file leaves the defaults in place.
    if (!ReadWholeFile(SysPath("version.conf"), data, 1u << 16)) return c;
    std::istringstream in(std::string(data.begin(), data.end()));
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Later lines override earlier ones for the same key. For example, " build = 22631 " sets
        // BuildNumber to 22631.
        ApplyLine(c, Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
    }
    return c;
}

// Reports the native architecture, whereas GetSystemInfo reports the process's.
void NativeSystemInfo(SystemInfo& out) {
    const VersionConfig c = CurrentVersionConfig();
    out.ProcessorArchitecture = c.NativeArchitecture;
    out.NumberOfProcessors = ProcessorCountOf(c);
}

bool ProductInfo(u32 major, u32 minor, u32 spMajor, u32 spMinor, u32* productType) {
    // The version arguments are ignored; the configured ProductInfo is always reported.
    if (!productType) return false;
    *productType = CurrentVersionConfig().ProductInfo;
    return true;
}

bool Wow64Process(bool* wow64) {
    if (!wow64) return false;
    const VersionConfig c = CurrentVersionConfig();
    *wow64 = c.ProcessArchitecture == PROCESSOR_ARCHITECTURE_INTEL &&
             c.NativeArchitecture != PROCESSOR_ARCHITECTURE_INTEL;
    return true;
}

}  // namespace

// Only the fields set here differ from VersionConfig's member defaults.
VersionConfig DefaultVersionConfig() {
    VersionConfig c;
    c.Version.MajorVersion = 10;
    c.Version.MinorVersion = 0;
    c.Version.BuildNumber = 19045;
    c.Version.PlatformId = VER_PLATFORM_WIN32_NT;
    c.Version.ProductType = VER_NT_WORKSTATION;
    c.Version.SuiteMask = 0x0100;  // single user
    return c;
}

u32 ProcessorCountOf(const VersionConfig& c) {
    if (c.ProcessorCount != 0) return c.ProcessorCount;
    std::vector<u32> groups;
    Hardware* hardware = GetHardware();
    // The u64 sum cannot overflow from u32 counts. A total of 0 or above 0xFFFF falls back to
    // DefaultProcessorCount.
    if (!hardware || !hardware->ProcessorGroups(groups)) return DefaultProcessorCount;
    u64 total = 0;
    for (u32 count : groups) total += count;
    return total == 0 || total > 0xFFFF ? DefaultProcessorCount : static_cast<u32>(total);
}

VersionConfig CurrentVersionConfig() {
    {
        std::lock_guard<std::mutex> lock(overrideLock);
        // The override is copied while the lock is held. The file is read outside the lock, on
        // every call.
        if (overrideConfig) return *overrideConfig;
    }
    return ReadConfigFile();
}

bool GetVersionEx(VersionRecord& out) {
    const VersionConfig c = CurrentVersionConfig();
    if (c.QueryFails) return false;
    // On failure `out` is left untouched.
    out = c.Version;
    return true;
}

void GetSystemInfo(SystemInfo& out) {
    const VersionConfig c = CurrentVersionConfig();
    out.ProcessorArchitecture = c.ProcessArchitecture;
    out.NumberOfProcessors = ProcessorCountOf(c);
}

int GetSystemMetricsServerR2() { return CurrentVersionConfig().ServerR2 ? 1 : 0; }

GetNativeSystemInfoFn FindGetNativeSystemInfo() {
    // The flag is read from the current config each time, so the answer can change between calls.
    return CurrentVersionConfig().HasGetNativeSystemInfo ? &NativeSystemInfo : nullptr;
}

GetProductInfoFn FindGetProductInfo() {
    return CurrentVersionConfig().HasGetProductInfo ? &ProductInfo : nullptr;
}

IsWow64ProcessFn FindIsWow64Process() {
    return CurrentVersionConfig().HasIsWow64Process ? &Wow64Process : nullptr;
}

void SetVersionConfigForTesting(const VersionConfig& config) {
    std::lock_guard<std::mutex> lock(overrideLock);
    // A copy is stored, so later changes to the caller's config have no effect.
    overrideConfig = config;
}

void ResetVersionConfigForTesting() {
    std::lock_guard<std::mutex> lock(overrideLock);
    overrideConfig.reset();
}

}  // namespace os
