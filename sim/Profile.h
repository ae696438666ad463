#pragma once
// Board profiles: the text files (sim/profiles/*.profile) a machine is built from.
//
// Format: one statement per line, "key arg arg ..."; "#" starts a comment;
// sections open with "[name]" or "[name arg]". Numbers are decimal or 0x hex.
//
//   [board]       name TEXT | maker TEXT | subsystem-vendor N
//                 audio-driver-version TEXT | audio-driver-name TEXT
//                 (the audio driver package's uninstall entry in the registry)
//   [processor]   vendor WORD | groups N [N ...]   (processors per group)
//   [memory]      unmapped ones|fail | top-of-memory N
//                 ram|rom BASE LENGTH [locked]   (locked: fails until set-memory-block)
//                 hole|fail|ecam BASE LENGTH
//                 bytes ADDRESS HH HH ... (initial RAM/ROM bytes, hex pairs)
//                 dword ADDRESS VALUE | text ADDRESS TEXT
//   [pci BB:DD.F] express | id VENDOR DEVICE | class CODE [REVISION]
//                 header TYPE | subsystem VENDOR DEVICE | bar INDEX VALUE SIZE
//                 byte|word|dword OFFSET VALUE
//                 writable OFFSET LENGTH [MASK] | readonly OFFSET LENGTH
//   [msr]         msr MSR VALUE [step N | cpu N] [ro]
//   [cpuid]       vendor TEXT12 | brand TEXT | leaf LEAF [sub N] EAX EBX ECX EDX
//   [ports]       byte PORT VALUE [MASK]
//   [bios-info]   bytes HH HH ... (64 in all) | checksum INDEX
//   [<device model name> ARG]  handed to that model (sim/Device.h)
//
// Absent sections take defaults: one group of 4 processors, no CPUID table,
// no BIOS information record, unmapped memory reading all ones.
#include <array>
#include <string>
#include <vector>

#include "base/Types.h"
#include "sim/Machine.h"

namespace sim {

// The registry key (under HKEY_LOCAL_MACHINE) of the audio driver package's
// uninstall entry, with its "DisplayVersion" and "DisplayName" values.
inline constexpr const char* kAudioDriverUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{F132AF7F-7BCA-4EDE-8A7C-958108FE7DBC}";

struct ProfileLine {
    int line = 0;
    std::string key;
    std::vector<std::string> args;
    std::string rest;  // the text after the key, as written (for names)
};

struct ProfileSection {
    int line = 0;
    std::string name;
    std::string arg;
    std::vector<ProfileLine> lines;
};

struct PciFunctionSpec {
    int line = 0;
    u8 bus = 0, dev = 0, fn = 0;
    bool express = false;
    std::array<u8, 4096> config{};
    std::array<u8, 4096> wmask{};
};

struct MemRegionSpec {
    int line = 0;
    u64 base = 0, length = 0;
    MemKind kind = MemKind::Ram;
    bool needsUnlock = false;
};

struct MemBytesSpec {
    int line = 0;
    u64 address = 0;
    std::vector<u8> bytes;
};

struct MsrSpec {
    i64 cpu = -1;  // -1: every processor
    u32 msr = 0;
    u64 value = 0;
    u64 step = 0;  // value + cpu * step
    bool readOnly = false;
};

struct CpuidSpec {
    u32 leaf = 0;
    u32 subleaf = 0xFFFFFFFF;  // any
    CpuidRegs regs;
};

struct PortSpec {
    u16 port = 0;
    u8 value = 0;
    u8 wmask = 0xFF;
};

// A number as profiles write it: decimal or 0x hex; false when malformed or
// beyond 64 bits.
bool ParseProfileNumber(const std::string& text, u64& out);
// For device models reading their section: a number (decimal or 0x hex)
// argument `index` of a line, at most `max`; false with "line N: ..." in
// `error` when it is missing, malformed or too large.
bool SectionNumber(const ProfileLine& line, size_t index, u64 max, const char* what, u64& out, std::string& error);

struct Profile {
    std::string name;    // file name without ".profile"
    std::string source;  // path or label it was read from

    std::string boardName;
    std::string maker;
    // The installed audio driver package; an empty text writes no value.
    std::string audioDriverVersion;
    std::string audioDriverName;
    u16 subsystemVendor = 0;
    std::string cpuVendor = "unknown";
    std::vector<u32> groups{4};

    u32 topOfMemory = 0;
    bool unmappedFails = false;
    std::vector<MemRegionSpec> memory;
    std::vector<MemBytesSpec> memoryBytes;
    std::vector<PciFunctionSpec> pci;
    std::vector<MsrSpec> msrs;
    bool hasCpuid = false;
    std::vector<CpuidSpec> cpuid;
    std::vector<PortSpec> ports;
    bool hasBiosInfo = false;
    std::array<u8, 64> biosInfo{};
    std::vector<ProfileSection> devices;  // sections of device models

    // Parses profile text; on error `error` is "<source>:<line>: <why>".
    static bool Parse(const std::string& text, const std::string& source, Profile& out, std::string& error);
    // Reads a profile by file path (anything with a '/' or ending ".profile")
    // or by name from the profile folders.
    static bool Load(const std::string& nameOrPath, Profile& out, std::string& error);
    static std::string DefaultName();            // "bracken-velo"
    static std::vector<std::string> Folders();   // where names are looked up
    static std::vector<std::string> Available(); // names found there, sorted
};

}  // namespace sim
