#pragma once
// The Windows version, edition, architecture and processor count, found once
// per object in its constructor. The OS code (GetFlags(0xFFFF)) is exactly 16
// on the Windows 9x family, above 16 on the NT family and below 16 when the
// family is not recognised or the version query failed.
#include "base/Types.h"
#include "os/Version.h"

// Bits of Flags beside the version code.
inline constexpr u32 OsFlagX64 = 0x01;
inline constexpr u32 OsFlagIA64 = 0x02;

// Version codes.
inline constexpr u32 OsCodeWin9x = 0x10;
inline constexpr u32 OsCodeNt5 = 0x20;
inline constexpr u32 OsCodeVista = 0x40;
inline constexpr u32 OsCodeWin7 = 0xC0;
inline constexpr u32 OsCodeWin8 = 0x1C0;
inline constexpr u32 OsCodeWin81 = 0x2C0;
inline constexpr u32 OsCodeWin10 = 0x4C0;
inline constexpr u32 OsCodeWin11 = 0x8C0;

// Windows 11 starts at this build of version 10.0.
inline constexpr u32 Windows11FirstBuild = 22000;

// True when the process runs under WOW64 (asked anew on every call).
bool IsWow64();

class TOsVersion {
public:
    // The process-wide object, created (and detected) on first use.
    static TOsVersion* Instance();
    // Tests: drop the process-wide object; the next Instance detects anew.
    static void ResetForTesting();

    TOsVersion();

    u32 GetFlags(u32 mask) const { return Flags & mask; }
    u32 GetProcessorCount() const { return ProcessorCount; }
    bool IsX64() const { return (Flags & OsFlagX64) != 0; }
    bool IsIA64() const { return (Flags & OsFlagIA64) != 0; }
    bool IsNotWow64() const { return !IsWow64(); }
    // The display name, e.g. "Microsoft Windows 10 Professional (build 19045), 64-bit".
    const char* GetName() const { return Name; }

    char Name[256];
    u32 ProcessorCount;
    u32 Flags;
    os::VersionRecord VersionInfo;

private:
    bool Detect();
    void DetectWin9x();
    void DetectNt5(u16 architecture);
    void DetectNt6();
    void DetectNt10();
    void DetectEdition();
    void Append(const char* text);
};
