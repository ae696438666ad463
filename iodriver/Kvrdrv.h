#pragma once
// The public interface of the I/O driver KvrDrv202: its name, its device
// I/O control codes, the request records and the encrypted request envelope.
// The program side (driver/) and the driver (iodriver/) both build on it.
// All integers are little-endian.
#include <cstddef>

#include "base/Types.h"

inline constexpr const char* KvrDriverName = "KvrDrv202";

// A device I/O control code: device type 0x22, buffered, read and write access.
constexpr u32 KvrControlCode(u32 function) { return (0x22u << 16) | (3u << 14) | (function << 2); }

inline constexpr u32 IOCTL_RW_READ_PORT_BYTE = KvrControlCode(0xA00);
inline constexpr u32 IOCTL_RW_WRITE_PORT_BYTE = KvrControlCode(0xA01);
inline constexpr u32 IOCTL_RW_READ_PORT_WORD = KvrControlCode(0xA02);
inline constexpr u32 IOCTL_RW_WRITE_PORT_WORD = KvrControlCode(0xA03);
inline constexpr u32 IOCTL_RW_READ_PORT_DWORD = KvrControlCode(0xA04);
inline constexpr u32 IOCTL_RW_WRITE_PORT_DWORD = KvrControlCode(0xA05);
inline constexpr u32 IOCTL_RW_READ_PCI_BYTE = KvrControlCode(0xA08);
inline constexpr u32 IOCTL_RW_WRITE_PCI_BYTE = KvrControlCode(0xA09);
inline constexpr u32 IOCTL_RW_READ_PCI_WORD = KvrControlCode(0xA0A);
inline constexpr u32 IOCTL_RW_WRITE_PCI_WORD = KvrControlCode(0xA0B);
inline constexpr u32 IOCTL_RW_READ_PCI_DWORD = KvrControlCode(0xA0C);
inline constexpr u32 IOCTL_RW_WRITE_PCI_DWORD = KvrControlCode(0xA0D);
inline constexpr u32 IOCTL_RW_READ_MEMORY = KvrControlCode(0xA10);
inline constexpr u32 IOCTL_RW_WRITE_MEMORY = KvrControlCode(0xA11);
inline constexpr u32 IOCTL_RW_GET_TOP_OF_MEMORY = KvrControlCode(0xA1F);
inline constexpr u32 IOCTL_RW_READ_MSR = KvrControlCode(0xA23);
inline constexpr u32 IOCTL_RW_WRITE_MSR = KvrControlCode(0xA24);
inline constexpr u32 IOCTL_RW_GET_BIOS_INFO = KvrControlCode(0xA30);
inline constexpr u32 IOCTL_RW_SET_MEMORY_BLOCK = KvrControlCode(0xA32);
inline constexpr u32 IOCTL_RW_SECURE_REQUEST = KvrControlCode(0xB00);
inline constexpr u32 IOCTL_RW_SET_NOCHKMB = KvrControlCode(0xC00);
static_assert(IOCTL_RW_READ_PORT_BYTE == 0x22E800 && IOCTL_RW_SECURE_REQUEST == 0x22EC00 &&
              IOCTL_RW_SET_NOCHKMB == 0x22F000 && IOCTL_RW_GET_BIOS_INFO == 0x22E8C0);

// ---- request records ----
struct RwPortRequest {
    u32 Port;   // 16-bit port, zero-extended
    u32 Value;  // low byte, word or all of it
};

struct RwPciRequest {
    u8 Bus;
    u8 Device;
    u8 Function;
    u8 Reserved0;
    u16 Offset;
    u16 Reserved1;
    u32 Value;
};

struct RwMemoryRequest {
    u64 PhysicalAddress;
    u32 Length;         // bytes
    u32 Width;          // 0 bytes, 1 words, 2 dwords
    u64 BufferAddress;  // the caller's buffer, the whole pointer
};

struct RwTopOfMemoryRequest {
    u8 Reserved[28];
    u32 TopOfMemory;
};

struct CpuRegs {
    u32 Eax;
    u32 Ebx;
    u32 Ecx;
    u32 Edx;
};

// The buffer of the plain board-check request.
struct RwBoardCheckRequest {
    u32 VendorId;  // the maker's PCI subsystem vendor ID
    u32 Reserved;
};

static_assert(sizeof(RwPortRequest) == 8 && sizeof(RwPciRequest) == 12 &&
              sizeof(RwMemoryRequest) == 24 && sizeof(RwTopOfMemoryRequest) == 32 &&
              sizeof(CpuRegs) == 16 && sizeof(RwBoardCheckRequest) == 8);

// The size of the record of an inner request code; 0 for a code that is not
// an inner request.
u32 KvrRecordSize(u32 innerCode);

// ---- the envelope ----
// The plaintext: inner code, 4 bytes without meaning, the record (at most 32).
inline constexpr u32 DriverRequestSize = 40;
inline constexpr u32 DriverRequestPayloadSize = 32;
struct DriverRequest {
    u32 RequestCode;
    u32 Reserved;
    u8 Payload[DriverRequestPayloadSize];
};
static_assert(sizeof(DriverRequest) == DriverRequestSize);

// The 104 bytes of IOCTL_RW_SECURE_REQUEST's input; bytes no field covers
// are random.
inline constexpr u32 EnvelopeSize = 104;
inline constexpr u32 EnvelopeIvLengthAt = 2;
inline constexpr u32 EnvelopeIvAt = 6;
inline constexpr u32 EnvelopeKeyPartAt = 27;
inline constexpr u32 EnvelopeCipherEnd = 98;  // the ciphertext ends just before
inline constexpr u32 EnvelopeCipherLengthAt = 98;
inline constexpr u32 EnvelopeIvLength = 16;
inline constexpr u32 EnvelopeKeyPartLength = 16;
inline constexpr u32 EnvelopeCipherLength = 48;

// The envelope's bytes that no field covers, random in every request.
struct EnvelopeGap {
    u32 At;
    u32 Length;
};
inline constexpr EnvelopeGap EnvelopeFiller[] = {{0, 2}, {22, 5}, {43, 7}, {102, 2}};
inline constexpr u32 EnvelopeFillerLength = 16;

// The AES-256 key of one request: characters 0-12 of the key text, the 16
// bytes of the envelope's key part, characters 29-31 of the key text.
inline constexpr u32 DriverKeyTextLength = 32;
inline constexpr u32 DriverKeyPartAt = 13;
void KvrBuildKey(const char keyText[DriverKeyTextLength], const u8 keyPart[EnvelopeKeyPartLength],
                 u8 key[32]);
