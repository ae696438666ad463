#pragma once
// The Windows version record and system information that version detection
// reads: the version query, the native and the process's own system
// information, the product type query, the server-R2 metric and the WOW64
// query. The three functions that a program looks up by name may be missing.
//
// The values come from SysPath("version.conf") when it exists (key=value
// lines, see below), else from the default: a 64-bit Windows 10 workstation,
// build 19045, Professional, a 64-bit process on the machine's processors
// (all groups; 8 when no machine answers). Tests replace the whole
// configuration in-process with SetVersionConfigForTesting.
//
// version.conf keys (numbers decimal or 0x-hex; unknown keys and bad lines
// are ignored): query_fails, major, minor, build, platform, csd, sp_major,
// sp_minor, suite, product_type, native_arch, process_arch, processors,
// product_info, server_r2, has_native_system_info, has_product_info,
// has_is_wow64_process.
#include <string>

#include "base/Types.h"

namespace os {

inline constexpr u32 VER_PLATFORM_WIN32s = 0;
inline constexpr u32 VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr u32 VER_PLATFORM_WIN32_NT = 2;

inline constexpr u8 VER_NT_WORKSTATION = 1;
inline constexpr u8 VER_NT_DOMAIN_CONTROLLER = 2;
inline constexpr u8 VER_NT_SERVER = 3;

inline constexpr u16 VER_SUITE_SMALLBUSINESS = 0x0001;
inline constexpr u16 VER_SUITE_ENTERPRISE = 0x0002;
inline constexpr u16 VER_SUITE_DATACENTER = 0x0080;
inline constexpr u16 VER_SUITE_PERSONAL = 0x0200;
inline constexpr u16 VER_SUITE_BLADE = 0x0400;
inline constexpr u16 VER_SUITE_STORAGE_SERVER = 0x2000;
inline constexpr u16 VER_SUITE_COMPUTE_SERVER = 0x4000;
inline constexpr u16 VER_SUITE_WH_SERVER = 0x8000;

inline constexpr u16 PROCESSOR_ARCHITECTURE_INTEL = 0;
inline constexpr u16 PROCESSOR_ARCHITECTURE_IA64 = 6;
inline constexpr u16 PROCESSOR_ARCHITECTURE_AMD64 = 9;
inline constexpr u16 PROCESSOR_ARCHITECTURE_ARM64 = 12;

// What the version query fills.
struct VersionRecord {
    u32 MajorVersion = 0;
    u32 MinorVersion = 0;
    u32 BuildNumber = 0;
    u32 PlatformId = 0;
    std::string CsdVersion;  // service-pack text, at most 127 characters
    u16 ServicePackMajor = 0;
    u16 ServicePackMinor = 0;
    u16 SuiteMask = 0;
    u8 ProductType = 0;
};

// What the system information queries fill.
struct SystemInfo {
    u16 ProcessorArchitecture = 0;
    u32 NumberOfProcessors = 0;
};

// Everything the layer answers, in one record.
struct VersionConfig {
    bool QueryFails = false;
    VersionRecord Version;
    u16 NativeArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    u16 ProcessArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    u32 ProcessorCount = 0;  // 0: the machine's (see ProcessorCountOf)
    u32 ProductInfo = 0x30;  // the product type GetProductInfo reports
    bool ServerR2 = false;   // the SM_SERVERR2 metric
    bool HasGetNativeSystemInfo = true;
    bool HasGetProductInfo = true;
    bool HasIsWow64Process = true;
};

// The default described above.
VersionConfig DefaultVersionConfig();
// The processors the system reports: the configured count, else those of the
// machine's groups, else DefaultProcessorCount. Asked at query time, never
// while the driver registry is locked.
constexpr u32 DefaultProcessorCount = 8;
u32 ProcessorCountOf(const VersionConfig& config);
// The configuration in force (test override, else version.conf, else default).
VersionConfig CurrentVersionConfig();

// The version query: false (record untouched) when the query fails.
bool GetVersionEx(VersionRecord& out);
// The process's own view: under WOW64 the process architecture.
void GetSystemInfo(SystemInfo& out);
// GetSystemMetrics(SM_SERVERR2): non-zero on a Server 2003 R2.
int GetSystemMetricsServerR2();

// The functions looked up by name; each lookup gives null when the system
// lacks the function.
using GetNativeSystemInfoFn = void (*)(SystemInfo& out);
using GetProductInfoFn = bool (*)(u32 major, u32 minor, u32 spMajor, u32 spMinor, u32* productType);
using IsWow64ProcessFn = bool (*)(bool* wow64);
GetNativeSystemInfoFn FindGetNativeSystemInfo();
GetProductInfoFn FindGetProductInfo();
IsWow64ProcessFn FindIsWow64Process();

// Tests: answer from `config` until ResetVersionConfigForTesting.
void SetVersionConfigForTesting(const VersionConfig& config);
void ResetVersionConfigForTesting();

}  // namespace os
