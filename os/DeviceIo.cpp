/*
 * Keeps the process's registry of kernel drivers and the one hardware object, and routes device
 * opens, control requests and port and CPUID instructions to them. OpenDevice picks the route from
 * the name: a path loads a driver for that handle only, a serial port name goes to the serial
 * layer, and any other name must belong to a registered driver whose service is running. Every
 * opened device becomes a handle object, and DeviceIoControl finds it again through that handle.
 */
#include "os/DeviceIo.h"

#include <mutex>

#include "os/Error.h"
#include "os/Serial.h"
#include "os/Services.h"

namespace os {
namespace {

// One mutex guards both the driver list and the hardware pointer. Drivers are stored by pointer
// and are never removed.
struct Registry {
    std::mutex lock;
    std::vector<KernelDriver*> drivers;
    Hardware* hardware = nullptr;
};

// A function-local static is built on its first call, so a driver's static initialiser in another
// library can register before or after this file's own statics are set up.
Registry& Kernel() {
    static Registry registry;
    return registry;
}

// A device loaded from its file for one handle (the 9x family's virtual
// device drivers): it goes down with the handle.
class LoadedDevice : public DeviceObject {
public:
    LoadedDevice(KernelDriver* driver, std::shared_ptr<DeviceObject> device)
        : driver_(driver), device_(std::move(device)) {}
    // The device view is released before its driver is stopped, so the driver never goes down
    // under a live device.
    ~LoadedDevice() override {
        device_.reset();
        driver_->Stop();
    }
    bool Control(u32 code, const void* in, u32 inSize, void* out, u32 outSize,
                 u32* bytesReturned) override {
        return device_->Control(code, in, inSize, out, outSize, bytesReturned);
    }

private:
    KernelDriver* driver_;
    std::shared_ptr<DeviceObject> device_;
};

// Reads at most 16 << 20 bytes (16 MiB). A failure after Start stops the driver again, so a failed
// load leaves nothing running.
Handle LoadDeviceFile(const std::string& path) {
    std::vector<u8> image;
    if (!ReadWholeFile(path, image, 16u << 20)) return InvalidHandle;
    u32 error = ERROR_SUCCESS;
    KernelDriver* driver = FindDriverForImage(image.data(), image.size(), &error);
    if (!driver) {
        SetLastError(error);
        return InvalidHandle;
    }
    if (u32 code = driver->Start(); code != ERROR_SUCCESS) {
        SetLastError(code);
        return InvalidHandle;
    }
    auto device = driver->Open(&error);
    if (!device) {
        driver->Stop();
        SetLastError(error);
        return InvalidHandle;
    }
    return InsertObject(std::make_shared<LoadedDevice>(driver, std::move(device)));
}

}  // namespace

bool RegisterKernelDriver(KernelDriver* driver) {
    auto& kernel = Kernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    // Registering the same pointer twice keeps one entry.
    for (KernelDriver* known : kernel.drivers) {
        if (known == driver) return true;
    }
    kernel.drivers.push_back(driver);
    return true;
}

KernelDriver* FindKernelDriver(const std::string& name) {
    auto& kernel = Kernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    for (KernelDriver* driver : kernel.drivers) {
        if (name == driver->Name()) return driver;
    }
    return nullptr;
}

// The first driver that accepts the image wins. Otherwise the last code other than
// ERROR_BAD_EXE_FORMAT is reported. For example, one driver answers
// ERROR_EXE_MACHINE_TYPE_MISMATCH and the rest reject the image: *error is the mismatch. The lock
// is held during each CheckImage call.
KernelDriver* FindDriverForImage(const u8* image, size_t size, u32* error) {
    auto& kernel = Kernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    u32 code = ERROR_BAD_EXE_FORMAT;
    for (KernelDriver* driver : kernel.drivers) {
        u32 check = driver->CheckImage(image, size);
        if (check == ERROR_SUCCESS) {
            if (error) *error = ERROR_SUCCESS;
            return driver;
        }
        if (check != ERROR_BAD_EXE_FORMAT) code = check;
    }
    if (error) *error = code;
    return nullptr;
}

Handle OpenDevice(const std::string& name, u32 access, u32 flags) {
    // Any '/' makes the name a file path, ahead of the serial and service checks.
    if (name.find('/') != std::string::npos) return LoadDeviceFile(name);
    if (IsSerialPortName(name)) return OpenSerialPort(name, access);
    KernelDriver* driver = FindKernelDriver(name);
    if (!driver || !IsDeviceRunning(name)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return InvalidHandle;
    }
    u32 error = ERROR_SUCCESS;
    auto device = driver->Open(&error);
    if (!device) {
        SetLastError(error);
        return InvalidHandle;
    }
    return InsertObject(std::move(device));
}

bool DeviceIoControl(Handle device, u32 code, const void* in, u32 inSize, void* out, u32 outSize,
                     u32* bytesReturned, void* overlapped) {
    // Cleared first so that every failure reports 0 bytes. The driver's count is copied out only
    // on success.
    if (bytesReturned) *bytesReturned = 0;
    // The cast gives null for a handle whose object is not a device, which is reported as an
    // invalid handle.
    auto object = std::dynamic_pointer_cast<DeviceObject>(ReferenceObject(device));
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // A null buffer is accepted only with size 0.
    if ((inSize && !in) || (outSize && !out)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    u32 returned = 0;
    bool ok = object->Control(code, in, inSize, out, outSize, &returned);
    if (ok && bytesReturned) *bytesReturned = returned;
    return ok;
}

bool RegisterHardware(Hardware* hardware) {
    auto& kernel = Kernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    // Replaces any earlier registration; null unregisters.
    kernel.hardware = hardware;
    return true;
}

Hardware* GetHardware() {
    auto& kernel = Kernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    return kernel.hardware;
}

bool PortIn(u16 port, u8 width, u32& value) {
    // All ones is what a read from an absent port returns.
    value = 0xFFFFFFFF;
    Hardware* hardware = GetHardware();
    return hardware && hardware->PortIn(port, width, value);
}

bool PortOut(u16 port, u8 width, u32 value) {
    Hardware* hardware = GetHardware();
    return hardware && hardware->PortOut(port, width, value);
}

bool Cpuid(u32 leaf, u32 subleaf, u32 regs[4]) {
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    Hardware* hardware = GetHardware();
    return hardware && hardware->Cpuid(leaf, subleaf, regs);
}

}  // namespace os
