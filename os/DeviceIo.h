#pragma once
// Kernel drivers, their devices and DeviceIoControl; and the instructions a
// program of the 9x family runs on the hardware itself (IN/OUT, CPUID).
//
// How os/ reaches a driver without depending on it: a driver registers a
// KernelDriver object here under its name, from a static object in its own
// library (iodriver/). Static libraries drop unreferenced objects, so every
// program that needs the driver links that library whole
// ($<LINK_LIBRARY:WHOLE_ARCHIVE,iodriver>, done once by driver/). The service
// manager (os/Services.h) starts a driver by the image its service names;
// CreateFile("\\.\<name>") opens the device while that service runs.
#include <memory>
#include <string>
#include <vector>

#include "base/Types.h"
#include "os/Files.h"
#include "os/Handle.h"

namespace os {

// One open device of one process.
class DeviceObject : public KernelObject {
public:
    // One request. On success sets *bytesReturned and returns true; on
    // failure sets the thread's last error, leaves `out` untouched and
    // returns false.
    virtual bool Control(u32 code, const void* in, u32 inSize, void* out, u32 outSize,
                         u32* bytesReturned) = 0;
};

class KernelDriver {
public:
    virtual ~KernelDriver() = default;
    // The service and device name, e.g. "KvrDrv202".
    virtual const char* Name() const = 0;
    // Whether `image` is this driver's image for the running system:
    // ERROR_SUCCESS, ERROR_BAD_EXE_FORMAT for an image that is not its own,
    // ERROR_EXE_MACHINE_TYPE_MISMATCH for its image of another architecture.
    virtual u32 CheckImage(const u8* image, size_t size) const = 0;
    // Brings the device up (a service start, or a 9x device load); an error code.
    virtual u32 Start() = 0;
    // Takes the device down (a service stop).
    virtual void Stop() = 0;
    // This process's view of the running device; null with *error set.
    virtual std::shared_ptr<DeviceObject> Open(u32* error) = 0;
};

// Registers a driver (kept for the process's life); returns true so that a
// static initialiser can call it.
bool RegisterKernelDriver(KernelDriver* driver);
KernelDriver* FindKernelDriver(const std::string& name);
// The registered driver that calls `image` its own, with the check's code in
// *error (ERROR_BAD_EXE_FORMAT when no driver knows the image).
KernelDriver* FindDriverForImage(const u8* image, size_t size, u32* error);

// Opens "\\.\<name>" (CreateFile hands device paths here): a serial port
// "COM<n>" (os/Serial.h), a running service's device by its name, or on the
// 9x family a virtual device driver by the path of its file, loaded for this
// handle.
Handle OpenDevice(const std::string& name, u32 access, u32 flags);

bool DeviceIoControl(Handle device, u32 code, const void* in, u32 inSize, void* out, u32 outSize,
                     u32* bytesReturned, void* overlapped = nullptr);

// ---- the hardware as a program sees it without a driver ----
class Hardware {
public:
    virtual ~Hardware() = default;
    // IN and OUT of 1, 2 or 4 bytes; false when the hardware is absent.
    virtual bool PortIn(u16 port, u8 width, u32& value) = 0;
    virtual bool PortOut(u16 port, u8 width, u32 value) = 0;
    // CPUID of one leaf and sub-leaf; false when the processor answers nothing.
    virtual bool Cpuid(u32 leaf, u32 subleaf, u32 regs[4]) = 0;
    // Active logical processors of each processor group; false when unknown.
    virtual bool ProcessorGroups(std::vector<u32>& perGroup) = 0;
};

// Registered like a driver (the machine's own code, iodriver/ here).
bool RegisterHardware(Hardware* hardware);
// The registered hardware, or null.
Hardware* GetHardware();

// The port instructions. Without hardware a read gives all ones and false.
bool PortIn(u16 port, u8 width, u32& value);
bool PortOut(u16 port, u8 width, u32 value);
// The CPUID instruction; without hardware (or an answer) the registers are 0
// and the result false.
bool Cpuid(u32 leaf, u32 subleaf, u32 regs[4]);

}  // namespace os
