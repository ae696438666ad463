/*
 * Carries every hardware request of the library through one process-wide TReadWrite. It takes the
 * device handle from TLoadDriver and the configuration record from TRwConfig, and owns the OS
 * version, the cryptography object and the key text. A port or PCI access uses the port
 * instructions itself when DirectRoad() holds. When DriverRoad() holds it goes to the driver
 * through SendDriverRequest, which encrypts the request into a fixed-size envelope. Port and PCI
 * accesses reuse shared request records under the recursive RecordLock. Failed reads give all ones
 * of their width; MSR and top-of-memory failures give 0.
 */
#include "driver/Readwrite.h"

#include <cstring>
#include <iterator>

#include "common/Debugconsole.h"
#include "common/Osversion.h"
#include "common/Rwconfig.h"
#include "driver/Cryptmodule.h"
#include "driver/Loaddriver.h"
#include "iodriver/Driverconfig.h"
#include "os/DeviceIo.h"
#include "os/Error.h"
#include "os/Utf8.h"

namespace {

std::mutex instanceLock;
TReadWrite* instance = nullptr;

// Gives all ones in the low width bytes: 1 gives 0xFF, 2 gives 0xFFFF. 4 is written out because
// shifting a 32-bit 1 by 32 is undefined.
u32 OnesOf(u8 width) { return width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1; }

// Stores little-endian: 0x11223344 is written as 44 33 22 11.
void PutU32(u8* p, u32 value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(value >> (8 * i));
}

// Wipes the buffers of one request whatever way it ends.
struct RequestBuffers {
    u8 envelope[EnvelopeSize];
    u8 keyPart[EnvelopeKeyPartLength];
    u8 key[32];
    u8 iv[16];
    u8 cipher[EnvelopeCipherLength];
    DriverRequest plain;
    // Runs on every return of SendDriverRequest, so key, IV, plaintext and envelope never outlive
    // the call in this stack frame.
    ~RequestBuffers() { os::SecureZero(this, sizeof *this); }
};

}  // namespace

TReadWrite* TReadWrite::Instance() {
    std::lock_guard<std::mutex> guard(instanceLock);
    if (!instance) instance = new TReadWrite();
    return instance;
}

void TReadWrite::Release() {
    std::lock_guard<std::mutex> guard(instanceLock);
    delete instance;
    instance = nullptr;
}

TReadWrite::TReadWrite() {
    // PciExpressBase starts at all ones and CurrentCpu at 1, the first processor in the 1-based
    // numbering.
    PciExpressBase = 0xFFFFFFFF;
    CurrentCpu = 1;
    // Creates the loader here with no overwrite, stop or delete flags unless it already exists.
    // The handle may be invalid when no driver could be opened.
    Device = TLoadDriver::Instance(false, false, false)->GetHandle();
    OsVersion = new TOsVersion();
    OsCode = static_cast<int>(OsVersion->GetFlags(0xFFFF));
    RwConfig = TRwConfig::Instance();
    Cfg = RwConfig->GetCfg();
    Crypto = new TCryptography();
    KeyText = KvrKeyText();
}

TReadWrite::~TReadWrite() {
    // Releasing both singletons closes the driver device and drops the configuration, so a
    // TReadWrite built later loads them afresh.
    TRwConfig::Release();
    TLoadDriver::Release();
    delete OsVersion;
    delete Crypto;
    os::SecureZero(KeyText.data(), KeyText.size());
}

bool TReadWrite::SendDriverRequest(os::Handle device, u32 requestCode, const void* in, u32 inSize,
                                   void* out, u32 outSize, u32* bytesReturned, void* overlapped) {
    // A payload larger than the record's payload, or a size without a pointer, fails before any
    // random bytes are drawn. A size of 0 with a null pointer is accepted.
    if (inSize > DriverRequestPayloadSize || (inSize && !in)) {
        os::SetLastError(os::ERROR_INVALID_PARAMETER);
        return false;
    }
    RequestBuffers b;
    // The key text must have exactly DriverKeyTextLength characters for KvrBuildKey.
    if (KeyText.size() != DriverKeyTextLength) return false;
    // Random bytes for the key part and for every envelope byte that no field
    // covers (drawing all 104 and overwriting most would cost more).
    u8 filler[EnvelopeFillerLength];
    if (!os::NtSuccess(Crypto->GenerateRandom(b.keyPart, sizeof b.keyPart)) ||
        !os::NtSuccess(Crypto->GenerateRandom(filler, sizeof filler))) {
        return false;
    }
    // The filler bytes lie back to back, and each EnvelopeFiller run takes the next Length of
    // them. With runs (At 0, Length 4) and (At 20, Length 8), filler bytes 0-3 go to envelope
    // bytes 0-3 and bytes 4-11 to envelope bytes 20-27.
    for (u32 i = 0, used = 0; i < std::size(EnvelopeFiller); used += EnvelopeFiller[i++].Length) {
        std::memcpy(b.envelope + EnvelopeFiller[i].At, filler + used, EnvelopeFiller[i].Length);
    }
    os::SecureZero(filler, sizeof filler);
    // The request key comes from the key text and the fresh key part, which is also written into
    // the envelope below.
    KvrBuildKey(KeyText.data(), b.keyPart, b.key);

    // Zeroed first so payload bytes beyond inSize and any padding are defined before encryption.
    std::memset(&b.plain, 0, sizeof b.plain);
    b.plain.RequestCode = requestCode;
    if (inSize) std::memcpy(b.plain.Payload, in, inSize);

    u32 ivLength = 0, cipherLength = 0;
    // The whole DriverRequestSize record is encrypted, whatever inSize was.
    u32 status = Crypto->Encrypt(b.key, sizeof b.key, reinterpret_cast<const u8*>(&b.plain),
                                 DriverRequestSize, b.iv, &ivLength, b.cipher, sizeof b.cipher,
                                 &cipherLength);
    // Any other IV or cipher length would not fit the fixed envelope layout, so the request is
    // dropped.
    if (!os::NtSuccess(status) || ivLength != EnvelopeIvLength || cipherLength != EnvelopeCipherLength) {
        return false;
    }
    PutU32(b.envelope + EnvelopeIvLengthAt, ivLength);
    std::memcpy(b.envelope + EnvelopeIvAt, b.iv, ivLength);
    std::memcpy(b.envelope + EnvelopeKeyPartAt, b.keyPart, sizeof b.keyPart);
    // The cipher is placed so that it ends exactly at EnvelopeCipherEnd.
    std::memcpy(b.envelope + EnvelopeCipherEnd - cipherLength, b.cipher, cipherLength);
    PutU32(b.envelope + EnvelopeCipherLengthAt, cipherLength);
    // The driver's answer goes straight into out, and the result is the device call's own.
    return os::DeviceIoControl(device, IOCTL_RW_SECURE_REQUEST, b.envelope, EnvelopeSize, out, outSize,
                               bytesReturned, overlapped);
}

void TReadWrite::LogLastError(const char* label, u32 error) {
    // Keeps the system's text for the error, or an empty one when there is none, then strips its
    // trailing line breaks before logging.
    std::string text = os::HasMessageText(error) ? os::FormatMessageText(error) : std::string();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    TDebugConsole::Instance(false)->WriteStatus(os::WideFromUtf8(label), os::WideFromUtf8(text), 14);
}

// ---- ports ----

u32 TReadWrite::PortRead(u32 code, u16 port, u8 width) {
    if (DirectRoad()) {
        u32 value = 0;
        // A failed direct read gives all ones of the width, like every other failure of this
        // method.
        return os::PortIn(port, width, value) ? value & OnesOf(width) : OnesOf(width);
    }
    if (!DriverRoad()) return OnesOf(width);
    // PortRequest is shared and the driver answers into the same record, so the lock keeps one
    // caller's port and reply together.
    std::lock_guard<std::recursive_mutex> guard(RecordLock);
    PortRequest.Port = port;
    u32 returned = 0;
    if (!SendDriverRequest(Device, code, &PortRequest, sizeof PortRequest, &PortRequest,
                           sizeof PortRequest, &returned, nullptr)) {
        return OnesOf(width);
    }
    return PortRequest.Value & OnesOf(width);
}

bool TReadWrite::PortWrite(u32 code, u16 port, u8 width, u32 value) {
    if (DirectRoad()) return os::PortOut(port, width, value & OnesOf(width));
    if (!DriverRoad()) return false;
    std::lock_guard<std::recursive_mutex> guard(RecordLock);
    PortRequest.Port = port;
    // Bits above the width keep the record's previous value: Value 0x12345678, width 1 and value
    // 0xAB give 0x123456AB.
    PortRequest.Value = (PortRequest.Value & ~OnesOf(width)) | (value & OnesOf(width));
    u32 returned = 0;
    return SendDriverRequest(Device, code, &PortRequest, sizeof PortRequest, &PortRequest,
                             sizeof PortRequest, &returned, nullptr);
}

u8 TReadWrite::RawReadPortByte(u16 port) { return static_cast<u8>(PortRead(IOCTL_RW_READ_PORT_BYTE, port, 1)); }
u16 TReadWrite::RawReadPortWord(u16 port) { return static_cast<u16>(PortRead(IOCTL_RW_READ_PORT_WORD, port, 2)); }
u32 TReadWrite::RawReadPortDword(u16 port) { return PortRead(IOCTL_RW_READ_PORT_DWORD, port, 4); }
bool TReadWrite::RawWritePortByte(u16 port, u8 value) { return PortWrite(IOCTL_RW_WRITE_PORT_BYTE, port, 1, value); }
bool TReadWrite::RawWritePortWord(u16 port, u16 value) { return PortWrite(IOCTL_RW_WRITE_PORT_WORD, port, 2, value); }
bool TReadWrite::RawWritePortDword(u16 port, u32 value) { return PortWrite(IOCTL_RW_WRITE_PORT_DWORD, port, 4, value); }

// ---- PCI configuration ----

void TReadWrite::SetCf8Address(u8 bus, u8 device, u8 function, u16 offset) {
    // The lock is recursive because PciRead and PciWrite hold it and call GetCf8Address, which
    // takes it again and calls this.
    std::lock_guard<std::recursive_mutex> guard(RecordLock);
    // Offset bits 8-11 go to bits 24-27 and the low bits are dword-aligned. Bus 0, device 0x1F,
    // function 3 and offset 0x142 give 0x80000000 + 0x01000000 + 0xF800 + 0x300 + 0x40 =
    // 0x8100FB40.
    Cf8Address = 0x80000000u + (u32((offset >> 8) & 0xF) << 24) + (u32(bus) << 16) +
                 (u32(device) << 11) + (u32(function) << 8) + (offset & 0xFC);
    // The byte within the dword selects the data port: offset 0x142 gives 0xCFE.
    Cf8DataPort = static_cast<u16>(0xCFC + (offset & 3));
}

void TReadWrite::GetCf8Address(u8 bus, u8 device, u8 function, u16 offset, u32* address, u16* dataPort) {
    std::lock_guard<std::recursive_mutex> guard(RecordLock);
    SetCf8Address(bus, device, function, offset);
    // Either pointer may be null; the values are then kept only in the members.
    if (address) *address = Cf8Address;
    if (dataPort) *dataPort = Cf8DataPort;
}

u32 TReadWrite::PciRead(u32 code, u8 bus, u8 device, u8 function, u16 offset, u8 width) {
    // Held across the whole access, so the address written to 0xCF8 and the data access that
    // follows are not split by another caller that takes RecordLock.
    std::lock_guard<std::recursive_mutex> guard(RecordLock);
    if (DirectRoad()) {
        u32 address = 0, value = 0;
        u16 dataPort = 0;
        GetCf8Address(bus, device, function, offset, &address, &dataPort);
        // A failure of either step gives all ones.
        if (!os::PortOut(0xCF8, 4, address) || !os::PortIn(dataPort, width, value)) return OnesOf(width);
        return value & OnesOf(width);
    }
    if (!DriverRoad()) return OnesOf(width);
    PciRequest.Bus = bus;
    PciRequest.Device = device;
    PciRequest.Function = function;
    PciRequest.Offset = offset;
    u32 returned = 0;
    if (!SendDriverRequest(Device, code, &PciRequest, sizeof PciRequest, &PciRequest, sizeof PciRequest,
                           &returned, nullptr)) {
        return OnesOf(width);
    }
    return PciRequest.Value & OnesOf(width);
}

bool TReadWrite::PciWrite(u32 code, u8 bus, u8 device, u8 function, u16 offset, u8 width, u32 value) {
    std::lock_guard<std::recursive_mutex> guard(RecordLock);
    if (DirectRoad()) {
        u32 address = 0;
        u16 dataPort = 0;
        GetCf8Address(bus, device, function, offset, &address, &dataPort);
        return os::PortOut(0xCF8, 4, address) && os::PortOut(dataPort, width, value & OnesOf(width));
    }
    if (!DriverRoad()) return false;
    PciRequest.Bus = bus;
    PciRequest.Device = device;
    PciRequest.Function = function;
    PciRequest.Offset = offset;
    // The same merge as in PortWrite: bits above the width keep the record's last value.
    PciRequest.Value = (PciRequest.Value & ~OnesOf(width)) | (value & OnesOf(width));
    u32 returned = 0;
    return SendDriverRequest(Device, code, &PciRequest, sizeof PciRequest, &PciRequest,
                             sizeof PciRequest, &returned, nullptr);
}

u8 TReadWrite::RawReadPciByte(u8 b, u8 d, u8 f, u16 o) { return static_cast<u8>(PciRead(IOCTL_RW_READ_PCI_BYTE, b, d, f, o, 1)); }
u16 TReadWrite::RawReadPciWord(u8 b, u8 d, u8 f, u16 o) { return static_cast<u16>(PciRead(IOCTL_RW_READ_PCI_WORD, b, d, f, o, 2)); }
u32 TReadWrite::RawReadPciDword(u8 b, u8 d, u8 f, u16 o) { return PciRead(IOCTL_RW_READ_PCI_DWORD, b, d, f, o, 4); }
bool TReadWrite::RawWritePciByte(u8 b, u8 d, u8 f, u16 o, u8 v) { return PciWrite(IOCTL_RW_WRITE_PCI_BYTE, b, d, f, o, 1, v); }
bool TReadWrite::RawWritePciWord(u8 b, u8 d, u8 f, u16 o, u16 v) { return PciWrite(IOCTL_RW_WRITE_PCI_WORD, b, d, f, o, 2, v); }
bool TReadWrite::RawWritePciDword(u8 b, u8 d, u8 f, u16 o, u32 v) { return PciWrite(IOCTL_RW_WRITE_PCI_DWORD, b, d, f, o, 4, v); }

// Returns a copy of the record as the last request left it, with the driver's answer if it
// replied.
RwPortRequest TReadWrite::GetPortRequest() {
    std::lock_guard<std::recursive_mutex> guard(RecordLock);
    return PortRequest;
}

RwPciRequest TReadWrite::GetPciRequest() {
    std::lock_guard<std::recursive_mutex> guard(RecordLock);
    return PciRequest;
}

// ---- index/data pairs ----

u8 TReadWrite::ReadIndexedByte(u16 indexPort, u16 dataPort, u8 index) {
    // The lock keeps the index write and the data read together.
    std::lock_guard<std::recursive_mutex> guard(RecordLock);
    WritePortByte(indexPort, index);
    return ReadPortByte(dataPort);
}

u16 TReadWrite::ReadIndexedWord(u16 indexPort, u16 dataPort, u8 index) {
    std::lock_guard<std::recursive_mutex> guard(RecordLock);
    u16 value = 0;
    // The higher index is read first and ends up in the high byte. Index 0x10 reads 0xAB from
    // 0x11, then 0xCD from 0x10, giving 0xABCD. index + step wraps within 8 bits.
    for (int step = 1; step >= 0; --step) {
        WritePortByte(indexPort, static_cast<u8>(index + step));
        value = static_cast<u16>(value << 8 | ReadPortByte(dataPort));
    }
    return value;
}

u32 TReadWrite::ReadIndexedDword(u16 indexPort, u16 dataPort, u8 index) {
    std::lock_guard<std::recursive_mutex> guard(RecordLock);
    u32 value = 0;
    // Same order over four bytes: index + 3 gives the highest byte, index itself the lowest.
    for (int step = 3; step >= 0; --step) {
        WritePortByte(indexPort, static_cast<u8>(index + step));
        value = value << 8 | ReadPortByte(dataPort);
    }
    return value;
}

bool TReadWrite::WriteIndexedByte(u16 indexPort, u16 dataPort, u8 index, u8 value) {
    std::lock_guard<std::recursive_mutex> guard(RecordLock);
    bool selected = WritePortByte(indexPort, index);
    // The data byte is written even when selecting the index failed; true needs both.
    return WritePortByte(dataPort, value) && selected;
}

bool TReadWrite::WriteIndexedWord(u16 indexPort, u16 dataPort, u8 index, u16 value) {
    std::lock_guard<std::recursive_mutex> guard(RecordLock);
    bool ok = true;
    // Writes the low byte to index and the high byte to index + 1, the layout ReadIndexedWord
    // reads back. Writing goes on after a failure, and ok keeps it.
    for (int step = 0; step < 2; ++step) {
        ok = WritePortByte(indexPort, static_cast<u8>(index + step)) && ok;
        ok = WritePortByte(dataPort, static_cast<u8>(value)) && ok;
        value = static_cast<u16>(value >> 8);
    }
    return ok;
}

// ---- memory ----

bool TReadWrite::MemoryBlock(bool write, void* buffer, u32 length, u64 physicalAddress, u32 width) {
    // Memory has no direct route. The request is tried once. If it fails, the same record is sent
    // with IOCTL_RW_SET_MEMORY_BLOCK and the request is tried once more, with each failure logged.
    if (!DriverRoad()) return false;
    RwMemoryRequest request{};
    request.PhysicalAddress = physicalAddress;
    request.Length = length;
    request.Width = width;
    // The driver gets the caller's buffer by address, so it must stay valid for the call, which
    // runs without an overlapped structure.
    request.BufferAddress = reinterpret_cast<uintptr_t>(buffer);
    u32 code = write ? IOCTL_RW_WRITE_MEMORY : IOCTL_RW_READ_MEMORY;
    u32 returned = 0;
    if (SendDriverRequest(Device, code, &request, sizeof request, &request, sizeof request, &returned,
                          nullptr)) {
        return true;
    }
    if (!SendDriverRequest(Device, IOCTL_RW_SET_MEMORY_BLOCK, &request, sizeof request, &request,
                           sizeof request, &returned, nullptr)) {
        LogLastError(write ? "RW: Memory Set Write Block Error: " : "RW: Memory Set Read Block Error: ",
                     os::GetLastError());
        return false;
    }
    if (SendDriverRequest(Device, code, &request, sizeof request, &request, sizeof request, &returned,
                          nullptr)) {
        return true;
    }
    LogLastError(write ? "RW: Memory Write Block Error: " : "RW: Memory Read Block Error: ",
                 os::GetLastError());
    return false;
}

bool TReadWrite::RawReadMemoryBlock(void* buffer, u32 length, u64 physicalAddress, u32 width) {
    return MemoryBlock(false, buffer, length, physicalAddress, width);
}

bool TReadWrite::RawWriteMemoryBlock(const void* buffer, u32 length, u64 physicalAddress, u32 width) {
    // The driver only reads from the buffer of a write.
    return MemoryBlock(true, const_cast<void*>(buffer), length, physicalAddress, width);
}

u8 TReadWrite::RawReadMemoryByte(u64 a) {
    // Width codes 0, 1 and 2 go with lengths 1, 2 and 4 in all these helpers. A failed read
    // returns all ones.
    u8 value = 0xFF;
    return RawReadMemoryBlock(&value, 1, a, 0) ? value : 0xFF;
}
u16 TReadWrite::RawReadMemoryWord(u64 a) {
    u16 value = 0xFFFF;
    return RawReadMemoryBlock(&value, 2, a, 1) ? value : 0xFFFF;
}
u32 TReadWrite::RawReadMemoryDword(u64 a) {
    u32 value = 0xFFFFFFFF;
    return RawReadMemoryBlock(&value, 4, a, 2) ? value : 0xFFFFFFFF;
}
// The value parameter's own copy is the buffer the driver reads from.
bool TReadWrite::RawWriteMemoryByte(u8 v, u64 a) { return RawWriteMemoryBlock(&v, 1, a, 0); }
bool TReadWrite::RawWriteMemoryWord(u16 v, u64 a) { return RawWriteMemoryBlock(&v, 2, a, 1); }
bool TReadWrite::RawWriteMemoryDword(u32 v, u64 a) { return RawWriteMemoryBlock(&v, 4, a, 2); }

// ---- MSR, CPUID, top of memory, BIOS information, board check ----

bool TReadWrite::RawReadMsr(CpuRegs* regs) {
    // No MSR access below OS code 16. regs carries the request in and the result out; ReadMsrLocal
    // puts the MSR number in Ecx.
    if (OsCode < 16 || !regs) return false;
    u32 returned = 0;
    return SendDriverRequest(Device, IOCTL_RW_READ_MSR, regs, sizeof *regs, regs, sizeof *regs, &returned,
                             nullptr);
}

bool TReadWrite::RawWriteMsr(CpuRegs* regs) {
    if (OsCode < 16 || !regs) return false;
    u32 returned = 0;
    return SendDriverRequest(Device, IOCTL_RW_WRITE_MSR, regs, sizeof *regs, regs, sizeof *regs,
                             &returned, nullptr);
}

bool TReadWrite::RawCpuid(CpuRegs* regs) {
    u32 out[4];
    // Runs CPUID on the calling thread without the driver, with regs->Eax as the leaf and subleaf
    // 0, so it always returns true.
    os::Cpuid(regs->Eax, 0, out);
    regs->Eax = out[0], regs->Ebx = out[1], regs->Ecx = out[2], regs->Edx = out[3];
    return true;
}

u32 TReadWrite::GetTopOfMemBelow4GB() {
    // Returns 0 both without a driver and when the request fails.
    if (!DriverRoad()) return 0;
    RwTopOfMemoryRequest request{};
    u32 returned = 0;
    if (!SendDriverRequest(Device, IOCTL_RW_GET_TOP_OF_MEMORY, &request, sizeof request, &request,
                           sizeof request, &returned, nullptr)) {
        return 0;
    }
    return request.TopOfMemory;
}

bool TReadWrite::GetBiosInfo(void* buffer, u32 size) {
    if (!DriverRoad()) return false;
    RwMemoryRequest request{};
    // The driver fills the caller's buffer of size bytes, given by address as in MemoryBlock.
    request.Length = size;
    request.BufferAddress = reinterpret_cast<uintptr_t>(buffer);
    u32 returned = 0;
    if (SendDriverRequest(Device, IOCTL_RW_GET_BIOS_INFO, &request, sizeof request, &request,
                          sizeof request, &returned, nullptr)) {
        return true;
    }
    LogLastError("RW: GetBiosInfo Error: ", os::GetLastError());
    return false;
}

bool TReadWrite::SetNOCHKMB() {
    // With the direct route there is nothing to tell the driver.
    if (DirectRoad()) return true;
    if (!DriverRoad()) return false;
    RwBoardCheckRequest request{MakerPciVendorId, 0};
    u32 returned = 0;
    // Unlike the others, this request goes to the device as a plain record with MakerPciVendorId,
    // not through the encrypted envelope.
    if (os::DeviceIoControl(Device, IOCTL_RW_SET_NOCHKMB, &request, sizeof request, &request,
                            sizeof request, &returned)) {
        return true;
    }
    LogLastError("RW: SetNOCHKMB Error: ", os::GetLastError());
    return false;
}
