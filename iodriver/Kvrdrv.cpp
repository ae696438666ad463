/*
 * Gives each inner code its record size, assembles a request key from key text and key part, and
 * reads the key text from the settings file. It also validates driver images by header fields and
 * an FNV-1a body sum, and maps the host platform to an image architecture.
 */
#include "iodriver/Kvrdrv.h"

#include <cstring>
#include <sstream>
#include <vector>

#include "iodriver/Driverconfig.h"
#include "iodriver/Driverimage.h"
#include "os/Files.h"
#include "os/Sysroot.h"
#include "os/Version.h"

u32 KvrRecordSize(u32 innerCode) {
    switch (innerCode) {
    case IOCTL_RW_READ_PORT_BYTE:
    case IOCTL_RW_WRITE_PORT_BYTE:
    case IOCTL_RW_READ_PORT_WORD:
    case IOCTL_RW_WRITE_PORT_WORD:
    case IOCTL_RW_READ_PORT_DWORD:
    case IOCTL_RW_WRITE_PORT_DWORD: return sizeof(RwPortRequest);
    case IOCTL_RW_READ_PCI_BYTE:
    case IOCTL_RW_WRITE_PCI_BYTE:
    case IOCTL_RW_READ_PCI_WORD:
    case IOCTL_RW_WRITE_PCI_WORD:
    case IOCTL_RW_READ_PCI_DWORD:
    case IOCTL_RW_WRITE_PCI_DWORD: return sizeof(RwPciRequest);
    case IOCTL_RW_READ_MEMORY:
    case IOCTL_RW_WRITE_MEMORY:
    case IOCTL_RW_GET_BIOS_INFO:
    case IOCTL_RW_SET_MEMORY_BLOCK: return sizeof(RwMemoryRequest);
    case IOCTL_RW_GET_TOP_OF_MEMORY: return sizeof(RwTopOfMemoryRequest);
    case IOCTL_RW_READ_MSR:
    case IOCTL_RW_WRITE_MSR: return sizeof(CpuRegs);
    default: return 0;
    }
}

// The whole text is copied first, then bytes 13-28 are overwritten by the key part, leaving text
// characters 0-12 and 29-31.
void KvrBuildKey(const char keyText[DriverKeyTextLength], const u8 keyPart[EnvelopeKeyPartLength],
                 u8 key[32]) {
    std::memcpy(key, keyText, DriverKeyTextLength);
    std::memcpy(key + DriverKeyPartAt, keyPart, EnvelopeKeyPartLength);
}

// ---- settings file ----

std::string KvrConfigPath() { return os::SysPath("Windows/System32/drivers/KvrDrv202.conf"); }

std::string KvrKeyText() {
    std::vector<u8> data;
    // A missing or unreadable file, or one over the 64 KiB limit passed here, yields the default.
    if (!os::ReadWholeFile(KvrConfigPath(), data, 1u << 16)) return KvrDefaultKeyText;
    std::istringstream in(std::string(data.begin(), data.end()));
    std::string line, key = KvrDefaultKeyText;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("KeyText=", 0) != 0) continue;
        std::string value = line.substr(8);
        bool printable = value.size() == DriverKeyTextLength;
        for (char c : value) printable = printable && c >= 0x20 && c < 0x7F;
        // A later valid line overrides an earlier one. An invalid value, such as "KeyText=abc" of
        // length 3, keeps whatever was chosen before.
        if (printable) key = value;
    }
    return key;
}

// ---- images ----

namespace {
constexpr char kImageMagic[8] = {'N', 'V', 'K', 'D', 'R', 'V', '\r', '\n'};

u32 ReadU32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
}  // namespace

u32 KvrImageSum(const u8* data, size_t size) {
    u32 sum = 2166136261u;
    // Each byte is XORed in, then multiplied by the FNV prime, starting from the FNV offset basis.
    for (size_t i = 0; i < size; ++i) sum = (sum ^ data[i]) * 16777619u;
    return sum;
}

bool KvrParseImage(const u8* image, size_t size, KvrImageInfo& info) {
    if (!image || size < KvrImageHeaderSize || std::memcmp(image, kImageMagic, 8) != 0) return false;
    // The 17th byte stays zero, so a name filling all 16 bytes still terminates.
    char name[17] = {};
    std::memcpy(name, image + 24, 16);
    if (std::strcmp(name, KvrDriverName) != 0) return false;
    u32 bodySize = ReadU32(image + 16);
    // The body must fill the rest exactly: no trailing bytes, none missing.
    if (bodySize != size - KvrImageHeaderSize) return false;
    if (KvrImageSum(image + KvrImageHeaderSize, bodySize) != ReadU32(image + 20)) return false;
    info.Version = ReadU32(image + 8);
    info.Arch = static_cast<KvrImageArch>(ReadU32(image + 12));
    info.BodySize = bodySize;
    return true;
}

KvrImageArch KvrNativeArch() {
    os::VersionConfig config = os::CurrentVersionConfig();
    if (config.Version.PlatformId == os::VER_PLATFORM_WIN32_WINDOWS) return KvrImageArch::Vxd;
    switch (config.NativeArchitecture) {
    case os::PROCESSOR_ARCHITECTURE_INTEL: return KvrImageArch::X86;
    case os::PROCESSOR_ARCHITECTURE_IA64: return KvrImageArch::Ia64;
    case os::PROCESSOR_ARCHITECTURE_AMD64: return KvrImageArch::X64;
    default: return KvrImageArch::None;
    }
}
