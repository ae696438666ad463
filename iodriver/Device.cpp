/*
 * KvrDevice serves two outer codes: a plain board check, and a sealed envelope that SecureRequest
 * checks, decrypts with an AES-256 key built for that request, and unpacks into an inner code and
 * a 32-byte record. Execute hands that record to the anonymous-namespace helpers, which check its
 * fields, act on the shared sim::Machine and return a Windows error code. Control's paths turn any
 * error into a false return with the thread's last error set through Fail. They write the output
 * buffer and byte count only after the request has fully succeeded.
 */
#include "iodriver/Device.h"

#include <cstring>
#include <vector>

#include "iodriver/Kvrdrv.h"
#include "os/Error.h"
#include "os/Threads.h"
#include "sim/Machine.h"

namespace iodriver {
namespace {

// The largest memory block one request may move.
constexpr u32 kMaxMemoryBlock = 1u << 20;

u32 ReadU32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

bool Fail(u32 code) {
    os::SetLastError(code);
    return false;
}

// Port and PCI codes come in six: read and write of a byte, a word, a dword.
struct Access {
    bool Write;
    u8 Width;  // bytes
    u32 Mask;
};
// Consecutive function numbers differ by 4 in a control code, so index runs 0 to 5; its low bit
// means write and index>>1 picks the width. IOCTL_RW_WRITE_PORT_WORD gives index 3: write, width
// 2, mask 0xFFFF. Width 4 spells its mask out because 1u << 32 is undefined.
Access AccessOf(u32 code, u32 firstCode) {
    u32 index = (code - firstCode) / 4;
    u8 width = static_cast<u8>(1u << (index >> 1));
    return {(index & 1) != 0, width, width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1};
}

u32 PortRequest(sim::Machine& m, u32 code, RwPortRequest& r) {
    // A port above 16 bits is refused rather than silently cut by the u16 cast.
    if (r.Port > 0xFFFF) return os::ERROR_INVALID_PARAMETER;
    Access a = AccessOf(code, IOCTL_RW_READ_PORT_BYTE);
    u16 port = static_cast<u16>(r.Port);
    if (a.Write) {
        return m.PortWrite(port, a.Width, r.Value & a.Mask) ? os::ERROR_SUCCESS : os::ERROR_GEN_FAILURE;
    }
    u32 value = 0;
    if (!m.PortRead(port, a.Width, value)) return os::ERROR_GEN_FAILURE;
    r.Value = value;
    return os::ERROR_SUCCESS;
}

u32 PciRequest(sim::Machine& m, u32 code, RwPciRequest& r) {
    // Bus may be any u8 value; device, function and offset are held to 0-31, 0-7 and 0-0xFFF.
    if (r.Device > 31 || r.Function > 7 || r.Offset > 0xFFF) return os::ERROR_INVALID_PARAMETER;
    Access a = AccessOf(code, IOCTL_RW_READ_PCI_BYTE);
    if (a.Write) {
        return m.PciWrite(r.Bus, r.Device, r.Function, r.Offset, a.Width, r.Value & a.Mask)
                   ? os::ERROR_SUCCESS
                   : os::ERROR_GEN_FAILURE;
    }
    u32 value = 0;
    if (!m.PciRead(r.Bus, r.Device, r.Function, r.Offset, a.Width, value)) return os::ERROR_GEN_FAILURE;
    r.Value = value;
    return os::ERROR_SUCCESS;
}

// The caller's buffer of a memory request, checked for its length.
u8* BufferOf(const RwMemoryRequest& r) {
    return reinterpret_cast<u8*>(static_cast<uintptr_t>(r.BufferAddress));
}

u32 MemoryRequest(sim::Machine& m, u32 code, RwMemoryRequest& r) {
    // Width 0, 1 or 2 selects 1, 2 or 4 bytes. An empty block, a block over 1 MiB or a null buffer
    // address is refused before anything is touched.
    if (r.Width > 2 || r.Length == 0 || r.Length > kMaxMemoryBlock || r.BufferAddress == 0) {
        return os::ERROR_INVALID_PARAMETER;
    }
    u8 width = static_cast<u8>(1u << r.Width);
    // The length must be whole units and the physical range must not wrap. Width 2 with length 6
    // gives 6 % 4 = 2 and is refused.
    if (r.Length % width != 0 || r.PhysicalAddress + r.Length < r.PhysicalAddress) {
        return os::ERROR_INVALID_PARAMETER;
    }
    if (code == IOCTL_RW_WRITE_MEMORY) {
        return m.MemWrite(r.PhysicalAddress, BufferOf(r), r.Length, width) ? os::ERROR_SUCCESS
                                                                            : os::ERROR_GEN_FAILURE;
    }
    // Read into a block of our own (kept for the thread's next request): the
    // caller's buffer changes only on success.
    thread_local std::vector<u8> data;
    // resize keeps earlier capacity, so one thread's repeated reads reuse a single allocation.
    data.resize(r.Length);
    if (!m.MemRead(r.PhysicalAddress, data.data(), r.Length, width)) return os::ERROR_GEN_FAILURE;
    std::memcpy(BufferOf(r), data.data(), r.Length);
    return os::ERROR_SUCCESS;
}

}  // namespace

KvrDevice::KvrDevice(std::shared_ptr<sim::Machine> machine, std::string keyText)
    : machine_(std::move(machine)), keyText_(std::move(keyText)), aes_(os::OpenAesProvider()) {}

KvrDevice::~KvrDevice() { os::SecureZero(keyText_.data(), keyText_.size()); }

// An inner code sent bare, such as IOCTL_RW_READ_PORT_BYTE, falls through to
// ERROR_INVALID_FUNCTION.
bool KvrDevice::Control(u32 code, const void* in, u32 inSize, void* out, u32 outSize,
                        u32* bytesReturned) {
    if (code == IOCTL_RW_SECURE_REQUEST) {
        return SecureRequest(static_cast<const u8*>(in), inSize, out, outSize, bytesReturned);
    }
    if (code == IOCTL_RW_SET_NOCHKMB) return BoardCheck(in, inSize, out, outSize, bytesReturned);
    return Fail(os::ERROR_INVALID_FUNCTION);
}

bool KvrDevice::BoardCheck(const void* in, u32 inSize, void* out, u32 outSize, u32* bytesReturned) {
    // The input must be exactly one record. The output may be larger, but only its first 8 bytes
    // are written: the request echoed back.
    if (inSize != sizeof(RwBoardCheckRequest) || !in) return Fail(os::ERROR_INVALID_PARAMETER);
    if (outSize < sizeof(RwBoardCheckRequest) || !out) return Fail(os::ERROR_INSUFFICIENT_BUFFER);
    RwBoardCheckRequest request;
    std::memcpy(&request, in, sizeof request);
    if (!machine_->BoardCheck(request.VendorId)) return Fail(os::ERROR_GEN_FAILURE);
    std::memcpy(out, &request, sizeof request);
    *bytesReturned = sizeof request;
    return true;
}

bool KvrDevice::SecureRequest(const u8* envelope, u32 inSize, void* out, u32 outSize,
                              u32* bytesReturned) {
    if (inSize != EnvelopeSize || !envelope) return Fail(os::ERROR_INVALID_PARAMETER);
    if (ReadU32(envelope + EnvelopeIvLengthAt) != EnvelopeIvLength ||
        ReadU32(envelope + EnvelopeCipherLengthAt) != EnvelopeCipherLength) {
        return Fail(os::ERROR_INVALID_PARAMETER);
    }
    if (!aes_ || keyText_.size() != DriverKeyTextLength) return Fail(os::ERROR_GEN_FAILURE);

    u8 key[32];
    KvrBuildKey(keyText_.data(), envelope + EnvelopeKeyPartAt, key);
    u8 plain[EnvelopeCipherLength];
    u32 plainLength = 0;
    // The ciphertext is the 48 bytes just before offset 98, bytes 50 to 97. A wrong key or broken
    // padding shows up as a failed status.
    u32 status = aes_->Decrypt(key, sizeof key, envelope + EnvelopeIvAt, EnvelopeIvLength,
                               envelope + EnvelopeCipherEnd - EnvelopeCipherLength,
                               EnvelopeCipherLength, plain, sizeof plain, &plainLength);
    os::SecureZero(key, sizeof key);
    // Its destructor clears the plaintext on every return from here on, failures included.
    struct Wipe {
        u8* p;
        ~Wipe() { os::SecureZero(p, EnvelopeCipherLength); }
    } wipe{plain};
    if (!os::NtSuccess(status)) return Fail(os::ERROR_ACCESS_DENIED);
    if (plainLength != DriverRequestSize) return Fail(os::ERROR_INVALID_DATA);

    u32 innerCode = ReadU32(plain);
    u32 recordSize = KvrRecordSize(innerCode);
    if (recordSize == 0) return Fail(os::ERROR_INVALID_FUNCTION);
    // The size is checked before Execute, so a reply that would not fit leaves the machine
    // unchanged.
    if (outSize < recordSize || !out) return Fail(os::ERROR_INSUFFICIENT_BUFFER);

    // Plaintext bytes 4 to 7 are skipped. The payload goes into an 8-aligned buffer because
    // Execute reads it as records with u64 fields.
    alignas(8) u8 record[DriverRequestPayloadSize];
    std::memcpy(record, plain + 8, DriverRequestPayloadSize);
    if (u32 error = Execute(innerCode, record); error != os::ERROR_SUCCESS) return Fail(error);
    std::memcpy(out, record, recordSize);
    *bytesReturned = recordSize;
    return true;
}

u32 KvrDevice::Execute(u32 code, u8* record) {
    sim::Machine& m = *machine_;
    switch (code) {
    case IOCTL_RW_READ_PORT_BYTE:
    case IOCTL_RW_WRITE_PORT_BYTE:
    case IOCTL_RW_READ_PORT_WORD:
    case IOCTL_RW_WRITE_PORT_WORD:
    case IOCTL_RW_READ_PORT_DWORD:
    case IOCTL_RW_WRITE_PORT_DWORD:
        return PortRequest(m, code, *reinterpret_cast<RwPortRequest*>(record));
    case IOCTL_RW_READ_PCI_BYTE:
    case IOCTL_RW_WRITE_PCI_BYTE:
    case IOCTL_RW_READ_PCI_WORD:
    case IOCTL_RW_WRITE_PCI_WORD:
    case IOCTL_RW_READ_PCI_DWORD:
    case IOCTL_RW_WRITE_PCI_DWORD:
        return PciRequest(m, code, *reinterpret_cast<RwPciRequest*>(record));
    case IOCTL_RW_READ_MEMORY:
    case IOCTL_RW_WRITE_MEMORY:
        return MemoryRequest(m, code, *reinterpret_cast<RwMemoryRequest*>(record));
    case IOCTL_RW_SET_MEMORY_BLOCK: {
        auto& r = *reinterpret_cast<RwMemoryRequest*>(record);
        return m.SetMemoryBlock(r.PhysicalAddress, r.Length) ? os::ERROR_SUCCESS : os::ERROR_GEN_FAILURE;
    }
    case IOCTL_RW_GET_TOP_OF_MEMORY: {
        u32 top = 0;
        if (!m.TopOfMemoryBelow4G(top)) return os::ERROR_GEN_FAILURE;
        reinterpret_cast<RwTopOfMemoryRequest*>(record)->TopOfMemory = top;
        return os::ERROR_SUCCESS;
    }
    case IOCTL_RW_READ_MSR: {
        auto& regs = *reinterpret_cast<CpuRegs*>(record);
        u64 value = 0;
        if (!m.MsrRead(os::GetCurrentProcessorNumber(), regs.Ecx, value)) return os::ERROR_GEN_FAILURE;
        // The value is split as EDX:EAX, so 0x0000000100000508 gives Eax 0x508 and Edx 1.
        regs.Eax = static_cast<u32>(value);
        regs.Edx = static_cast<u32>(value >> 32);
        return os::ERROR_SUCCESS;
    }
    case IOCTL_RW_WRITE_MSR: {
        auto& regs = *reinterpret_cast<CpuRegs*>(record);
        u64 value = u64(regs.Edx) << 32 | regs.Eax;
        return m.MsrWrite(os::GetCurrentProcessorNumber(), regs.Ecx, value) ? os::ERROR_SUCCESS
                                                                            : os::ERROR_GEN_FAILURE;
    }
    case IOCTL_RW_GET_BIOS_INFO: {
        auto& r = *reinterpret_cast<RwMemoryRequest*>(record);
        // Length is held to 1-64, the size of info, which the machine fills before the copy to the
        // caller.
        if (r.Length == 0 || r.Length > 64 || r.BufferAddress == 0) return os::ERROR_INVALID_PARAMETER;
        u8 info[64];
        if (!m.BiosInfo(info, r.Length)) return os::ERROR_GEN_FAILURE;
        std::memcpy(BufferOf(r), info, r.Length);
        return os::ERROR_SUCCESS;
    }
    default: return os::ERROR_INVALID_FUNCTION;
    }
}

}  // namespace iodriver
