#pragma once
// TReadWrite: the driver request object through which all hardware access of
// the library goes: ports, index/data pairs, PCI and PCI Express
// configuration, physical memory, MSRs, CPUID, the top of memory and the BIOS
// information record. Every request but the board check travels to the
// driver in an encrypted envelope (SendDriverRequest).
//
// The OS code (TOsVersion::GetFlags(0xFFFF)) decides the road: above 16 the
// driver; exactly 16 (the 9x family) port and PCI accesses go to the
// machine's ports directly (CF8/CFC for PCI), memory, top of memory and BIOS
// information are refused, MSRs go to the driver; below 16 every hardware
// operation fails.
//
// Failure values: port and PCI reads all ones of their width, writes false;
// single memory reads all ones, block reads and writes false; PCI Express
// at offsets of 256 and above all ones or false; PCI search 0xFFFF, memory
// search 0xFFFFFFFF; 64-bit MSR reads 0.
//
// The port and PCI request records are shared by every caller; a lock of
// the object's own guards them (and keeps index/data sequences and the
// CF8/CFC pair whole). Memory, MSR and the other requests use records of
// their own and run unlocked on any thread.
#include <mutex>
#include <string>

#include "base/Types.h"
#include "iodriver/Kvrdrv.h"
#include "os/Handle.h"

class TOsVersion;
class TRwConfig;
struct RwCfg;
class TCryptography;

// The maker's PCI subsystem vendor ID: carried by the board-check request and
// looked for by the maker-board check.
inline constexpr u16 MakerPciVendorId = 0xC0DE;

// The value of "not found" of the memory search (and of a failed read there).
inline constexpr u64 MemoryNotFound = 0xFFFFFFFF;
// The longest pattern the memory search takes: its chunk.
inline constexpr u32 MemorySearchChunk = 4096;

class TReadWrite {
public:
    static TReadWrite* Instance();
    static void Release();

    TRwConfig* GetRwConfig() const { return RwConfig; }
    // True when the driver's device is open (the 9x family's direct road
    // needs it only for MSRs).
    bool DriverLoaded() const { return Device != os::InvalidHandle; }
    int GetOsCode() const { return OsCode; }

    // Encrypts the request into an envelope and sends it with one device I/O
    // control call. False (nothing sent, `out` untouched) for a record above
    // 32 bytes, a cipher or random failure; otherwise the call's result.
    bool SendDriverRequest(os::Handle device, u32 requestCode, const void* in, u32 inSize, void* out,
                           u32 outSize, u32* bytesReturned, void* overlapped);

    // ---- raw requests ----
    u8 RawReadPortByte(u16 port);
    u16 RawReadPortWord(u16 port);
    u32 RawReadPortDword(u16 port);
    bool RawWritePortByte(u16 port, u8 value);
    bool RawWritePortWord(u16 port, u16 value);
    bool RawWritePortDword(u16 port, u32 value);
    u8 RawReadPciByte(u8 bus, u8 device, u8 function, u16 offset);
    u16 RawReadPciWord(u8 bus, u8 device, u8 function, u16 offset);
    u32 RawReadPciDword(u8 bus, u8 device, u8 function, u16 offset);
    bool RawWritePciByte(u8 bus, u8 device, u8 function, u16 offset, u8 value);
    bool RawWritePciWord(u8 bus, u8 device, u8 function, u16 offset, u16 value);
    bool RawWritePciDword(u8 bus, u8 device, u8 function, u16 offset, u32 value);
    bool RawReadMemoryBlock(void* buffer, u32 length, u64 physicalAddress, u32 width);
    bool RawWriteMemoryBlock(const void* buffer, u32 length, u64 physicalAddress, u32 width);
    u8 RawReadMemoryByte(u64 physicalAddress);
    u16 RawReadMemoryWord(u64 physicalAddress);
    u32 RawReadMemoryDword(u64 physicalAddress);
    bool RawWriteMemoryByte(u8 value, u64 physicalAddress);
    bool RawWriteMemoryWord(u16 value, u64 physicalAddress);
    bool RawWriteMemoryDword(u32 value, u64 physicalAddress);
    bool RawReadMsr(CpuRegs* regs);
    bool RawWriteMsr(CpuRegs* regs);
    bool RawCpuid(CpuRegs* regs);
    u32 GetTopOfMemBelow4GB();
    bool GetBiosInfo(void* buffer, u32 size);
    bool SetNOCHKMB();
    void SetCf8Address(u8 bus, u8 device, u8 function, u16 offset);
    void GetCf8Address(u8 bus, u8 device, u8 function, u16 offset, u32* address, u16* dataPort);

    // ---- typed operations ----
    u8 ReadPortByte(u16 port) { return RawReadPortByte(port); }
    u16 ReadPortWord(u16 port) { return RawReadPortWord(port); }
    u32 ReadPortDword(u16 port) { return RawReadPortDword(port); }
    bool WritePortByte(u16 port, u8 value) { return RawWritePortByte(port, value); }
    bool WritePortWord(u16 port, u16 value) { return RawWritePortWord(port, value); }
    bool WritePortDword(u16 port, u32 value) { return RawWritePortDword(port, value); }
    u8 ReadIndexedByte(u16 indexPort, u16 dataPort, u8 index);
    u16 ReadIndexedWord(u16 indexPort, u16 dataPort, u8 index);
    u32 ReadIndexedDword(u16 indexPort, u16 dataPort, u8 index);
    bool WriteIndexedByte(u16 indexPort, u16 dataPort, u8 index, u8 value);
    bool WriteIndexedWord(u16 indexPort, u16 dataPort, u8 index, u16 value);
    u8 ReadPciByte(u8 bus, u8 device, u8 function, u16 offset) { return RawReadPciByte(bus, device, function, offset); }
    u16 ReadPciWord(u8 bus, u8 device, u8 function, u16 offset) { return RawReadPciWord(bus, device, function, offset); }
    u32 ReadPciDword(u8 bus, u8 device, u8 function, u16 offset) { return RawReadPciDword(bus, device, function, offset); }
    bool WritePciByte(u8 bus, u8 device, u8 function, u16 offset, u8 value) { return RawWritePciByte(bus, device, function, offset, value); }
    bool WritePciWord(u8 bus, u8 device, u8 function, u16 offset, u16 value) { return RawWritePciWord(bus, device, function, offset, value); }
    bool WritePciDword(u8 bus, u8 device, u8 function, u16 offset, u32 value) { return RawWritePciDword(bus, device, function, offset, value); }
    u8 ReadPciByteBdf(u16 bdf, u16 offset) { return ReadPciByte(Bus(bdf), Dev(bdf), Fn(bdf), offset); }
    u16 ReadPciWordBdf(u16 bdf, u16 offset) { return ReadPciWord(Bus(bdf), Dev(bdf), Fn(bdf), offset); }
    u32 ReadPciDwordBdf(u16 bdf, u16 offset) { return ReadPciDword(Bus(bdf), Dev(bdf), Fn(bdf), offset); }
    bool WritePciByteBdf(u16 bdf, u16 offset, u8 value) { return WritePciByte(Bus(bdf), Dev(bdf), Fn(bdf), offset, value); }
    bool WritePciWordBdf(u16 bdf, u16 offset, u16 value) { return WritePciWord(Bus(bdf), Dev(bdf), Fn(bdf), offset, value); }
    bool WritePciDwordBdf(u16 bdf, u16 offset, u32 value) { return WritePciDword(Bus(bdf), Dev(bdf), Fn(bdf), offset, value); }
    u8 ReadMemoryByte(u64 physicalAddress) { return RawReadMemoryByte(physicalAddress); }
    u16 ReadMemoryWord(u64 physicalAddress) { return RawReadMemoryWord(physicalAddress); }
    u32 ReadMemoryDword(u64 physicalAddress) { return RawReadMemoryDword(physicalAddress); }
    bool ReadMemoryBlock(void* buffer, u32 length, u64 physicalAddress, u32 width) { return RawReadMemoryBlock(buffer, length, physicalAddress, width); }
    bool WriteMemoryBlock(const void* buffer, u32 length, u64 physicalAddress, u32 width) { return RawWriteMemoryBlock(buffer, length, physicalAddress, width); }
    bool ReadMemory(void* buffer, u32 length, u64 physicalAddress) { return ReadMemoryBlock(buffer, length, physicalAddress, 0); }
    bool ReadMemory256(void* buffer, u64 physicalAddress) { return ReadMemory(buffer, 256, physicalAddress); }
    bool WriteMemoryByte(u8 value, u64 physicalAddress) { return RawWriteMemoryByte(value, physicalAddress); }
    bool WriteMemoryWord(u16 value, u64 physicalAddress) { return RawWriteMemoryWord(value, physicalAddress); }
    bool WriteMemoryDword(u32 value, u64 physicalAddress) { return RawWriteMemoryDword(value, physicalAddress); }
    bool ReadMsrRegs(CpuRegs* regs) { return RawReadMsr(regs); }
    bool WriteMsrRegs(CpuRegs* regs) { return RawWriteMsr(regs); }
    bool Cpuid(CpuRegs* regs) { return RawCpuid(regs); }

    // ---- PCI search, PCI Express, memory search ----
    u16 FindPciFunction(u32 id, u8 index, u8 byClass);
    bool MatchPciFunction(u8 bus, u8 device, u8 function, u32 id, u8 byClass);
    u16 FindPciDevice(u32 id, u8 index) { return FindPciFunction(id, index, 0); }
    u16 FindPciClass(u32 classCode, u8 index) { return FindPciFunction(classCode, index, 1); }
    bool SetPciExpressAddress(u8 bus, u8 device, u8 function, u16 offset);
    u8 ReadPciExpressByte(u8 bus, u8 device, u8 function, u16 offset);
    u16 ReadPciExpressWord(u8 bus, u8 device, u8 function, u16 offset);
    u32 ReadPciExpressDword(u8 bus, u8 device, u8 function, u16 offset);
    bool WritePciExpressByte(u8 bus, u8 device, u8 function, u16 offset, u8 value);
    bool WritePciExpressWord(u8 bus, u8 device, u8 function, u16 offset, u16 value);
    bool WritePciExpressDword(u8 bus, u8 device, u8 function, u16 offset, u32 value);
    u8 ReadPciExpressByteBdf(u16 bdf, u16 offset) { return ReadPciExpressByte(Bus(bdf), Dev(bdf), Fn(bdf), offset); }
    u16 ReadPciExpressWordBdf(u16 bdf, u16 offset) { return ReadPciExpressWord(Bus(bdf), Dev(bdf), Fn(bdf), offset); }
    u32 ReadPciExpressDwordBdf(u16 bdf, u16 offset) { return ReadPciExpressDword(Bus(bdf), Dev(bdf), Fn(bdf), offset); }
    bool WritePciExpressByteBdf(u16 bdf, u16 offset, u8 value) { return WritePciExpressByte(Bus(bdf), Dev(bdf), Fn(bdf), offset, value); }
    bool WritePciExpressWordBdf(u16 bdf, u16 offset, u16 value) { return WritePciExpressWord(Bus(bdf), Dev(bdf), Fn(bdf), offset, value); }
    bool WritePciExpressDwordBdf(u16 bdf, u16 offset, u32 value) { return WritePciExpressDword(Bus(bdf), Dev(bdf), Fn(bdf), offset, value); }
    // The n-th (0-based) match of the pattern in the range; MemoryNotFound
    // when there is none, a read fails, or the pattern is empty or longer than
    // MemorySearchChunk. Upwards the range is [start, start + size); downwards
    // [start - size, start), searched from the top down. On a match, `next`
    // and `remaining` describe the rest of the range in the search direction
    // (start and size of a call that continues the search): upwards from
    // match + 1, downwards below the match (next = match + patternLength - 1,
    // so its highest position tested is match - 1).
    u64 FindMemory(u32 size, u32 step, u64 start, u32 n, const u8* pattern, u32 patternLength,
                   bool backwards, u64* next, u32* remaining);

    // ---- processor selection and MSR reads ----
    // Records `cpu` (1-based) for MSR reads and pins the calling thread or the
    // process to it. False for 0 or a number above the processor count
    // (nothing recorded), on a one-processor machine (recorded), or when the
    // affinity is refused.
    bool SetCurrentCpu(u32 cpu, bool threadOnly);
    u32 GetCurrentCpu() const { return CurrentCpu; }
    // Puts back a processor number recorded before (after a change that failed).
    void RestoreCurrentCpu(u32 cpu) { CurrentCpu = cpu; }
    // The MSR on the current processor; 0 on failure.
    u64 ReadMsr(u32 msr);
    // The MSR on the processor that runs the calling thread; 0 on failure.
    u64 ReadMsrLocal(u32 msr);

    // The request records as the last request left them (tests).
    RwPortRequest GetPortRequest();
    RwPciRequest GetPciRequest();

private:
    TReadWrite();
    ~TReadWrite();
    TReadWrite(const TReadWrite&) = delete;
    TReadWrite& operator=(const TReadWrite&) = delete;

    static u8 Bus(u16 bdf) { return static_cast<u8>(bdf >> 8); }
    static u8 Dev(u16 bdf) { return static_cast<u8>((bdf >> 3) & 0x1F); }
    static u8 Fn(u16 bdf) { return static_cast<u8>(bdf & 7); }

    bool DriverRoad() const { return OsCode > 16; }
    bool DirectRoad() const { return OsCode == 16; }
    // One port or PCI request of `width` bytes; reads give all ones on failure.
    u32 PortRead(u32 code, u16 port, u8 width);
    bool PortWrite(u32 code, u16 port, u8 width, u32 value);
    u32 PciRead(u32 code, u8 bus, u8 device, u8 function, u16 offset, u8 width);
    bool PciWrite(u32 code, u8 bus, u8 device, u8 function, u16 offset, u8 width, u32 value);
    bool MemoryBlock(bool write, void* buffer, u32 length, u64 physicalAddress, u32 width);
    // The debug console's status line for the last error.
    void LogLastError(const char* label, u32 error);

    u32 PciExpressBase = 0xFFFFFFFF;
    TOsVersion* OsVersion = nullptr;
    os::Handle Device = os::InvalidHandle;
    int OsCode = 0;
    TRwConfig* RwConfig = nullptr;
    RwCfg* Cfg = nullptr;
    TCryptography* Crypto = nullptr;
    u32 Cf8Address = 0;
    u16 Cf8DataPort = 0;
    RwPortRequest PortRequest{};
    RwPciRequest PciRequest{};
    u32 CurrentCpu = 1;
    u32 PciExpressAddress = 0;
    u8 PciExpressLane = 0;
    std::string KeyText;
    // Guards the shared records above and keeps multi-step sequences whole.
    std::recursive_mutex RecordLock;
};
