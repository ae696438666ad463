/*
 * Puts the driver image that suits the running system on disk and opens its device, once per
 * process behind a mutex. The constructor picks a TDriverImage. InstallAndOpen then builds the
 * file and device paths, writes or keeps the file through PlaceImageFile, and opens the device. On
 * OS code 16 it opens the VxD path directly; above 16 it goes through the kernel service in
 * OpenThroughService. The OS code it stores also steers CloseDriver, which on destruction closes
 * the handle and, by the creation flags, stops and deletes the service.
 */
#include "driver/Loaddriver.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "common/Debugconsole.h"
#include "common/Osversion.h"
#include "driver/Driverimages.h"
#include "os/Error.h"
#include "os/Files.h"
#include "os/MessageBox.h"
#include "os/Services.h"
#include "os/Utf8.h"

namespace {

std::mutex instanceLock;
TLoadDriver* instance = nullptr;

// The OS code is the low 16 bits of the version flags. Below 16 no driver is used, 16 selects the
// VxD route and anything above it the .sys route.
int OsCodeOf(const TOsVersion& version) { return static_cast<int>(version.GetFlags(0xFFFF)); }

}  // namespace

const char* const TLoadDriver::LoadErrorText =
    "Driver cannot be loaded, re-install the program may fix the issue, if it happens again, report "
    "the problem with your system configuration as detail as possible.";

TDriverImage::TDriverImage() {
    TOsVersion* version = TOsVersion::Instance();
    int code = OsCodeOf(*version);
    // Data stays null and Size 0, which PlaceImageFile later treats as nothing to write.
    if (code < 16) return;
    if (code == 16) {
        Data = DriverImageVxd, Size = sizeof DriverImageVxd;
    } else if (version->IsIA64()) {
        Data = DriverImageIa64, Size = sizeof DriverImageIa64;
    } else if (version->IsX64()) {
        Data = DriverImageX64, Size = sizeof DriverImageX64;
    } else if (version->IsNotWow64()) {
        Data = DriverImageX86, Size = sizeof DriverImageX86;
    }
    // Otherwise a 32-bit process under WOW64 on a processor that is neither
    // x64 nor IA-64: no image fits.
}

// The flags count only on the first call; later calls return the existing loader and ignore them.
TLoadDriver* TLoadDriver::Instance(bool overwriteImage, bool stopOnFree, bool deleteOnFree) {
    std::lock_guard<std::mutex> guard(instanceLock);
    if (!instance) instance = new TLoadDriver(overwriteImage, stopOnFree, deleteOnFree);
    return instance;
}

// Deleting closes the device and, per the flags, stops or deletes the service; the next Instance
// loads everything afresh.
void TLoadDriver::Release() {
    std::lock_guard<std::mutex> guard(instanceLock);
    delete instance;
    instance = nullptr;
}

TLoadDriver::TLoadDriver(bool overwriteImage, bool stopOnFree, bool deleteOnFree)
    : OverwriteImage(overwriteImage), StopOnFree(stopOnFree), DeleteOnFree(deleteOnFree) {
    // Name comes from its default member initializer and is already set when the body runs. The
    // image must exist before InstallAndOpen reads it.
    Image = new TDriverImage();
    Device = InstallAndOpen(Name, Image->Data, Image->Size);
}

TLoadDriver::~TLoadDriver() {
    CloseDriver(Device);
    delete Image;
}

void TLoadDriver::BuildSysPaths(std::string& folder, std::string& devicePath, const std::string& name) {
    folder += "/drivers/" + name + ".sys";
    devicePath = std::string(os::DevicePathPrefix) + name;
}

void TLoadDriver::BuildVxdPaths(std::string& folder, std::string& devicePath, const std::string& name) {
    folder += "/" + name + ".vxd";
    // The device path is built from folder after the file name was appended, so for folder "S" and
    // name "n" it is the prefix followed by "S/n.vxd".
    devicePath = std::string(os::DevicePathPrefix) + folder;
}

bool TLoadDriver::WriteImageFile(const std::string& path, const u8* data, u32 size) {
    return os::WriteWholeFile(path, data, size);
}

void TLoadDriver::ShowLoadError() const { os::MessageBox(LoadErrorText, "Error", os::MB_ICONERROR); }

os::Handle TLoadDriver::InstallAndOpen(const std::string& name, const u8* image, u32 imageSize) {
    OsCode = OsCodeOf(*TOsVersion::Instance());
    // No paths, no file and no message box here: the loader simply has no device.
    if (OsCode < 16) return os::InvalidHandle;

    std::string filePath, devicePath;
    if (OsCode > 16) {
        // A 32-bit process under WOW64 puts the file in the Windows directory's SysWOW64 folder;
        // any other process uses the system directory.
        filePath = TOsVersion::Instance()->IsNotWow64() ? os::GetSystemDirectory()
                                                        : os::GetWindowsDirectory() + "/SysWOW64";
        BuildSysPaths(filePath, devicePath, name);
    } else {
        filePath = os::GetSystemDirectory();
        BuildVxdPaths(filePath, devicePath, name);
    }

    if (!PlaceImageFile(filePath, image, imageSize)) {
        ShowLoadError();
        return os::InvalidHandle;
    }

    os::Handle device = os::InvalidHandle;
    if (OsCode == 16) {
        // The VxD is opened through its own path, with no service involved.
        device = os::CreateFile(devicePath, 0, 0, 0, os::FILE_FLAG_DELETE_ON_CLOSE);
    } else {
        // A successful probe means the driver already runs. The probe handle is closed, and the
        // final handle comes from OpenThroughService.
        device = OpenDevice(devicePath);
        bool running = device != os::InvalidHandle;
        if (running) os::CloseHandle(device);
        device = OpenThroughService(name, filePath, devicePath, running);
    }
    // Both routes show the message only here; a failed PlaceImageFile showed it above and
    // returned.
    if (device == os::InvalidHandle) ShowLoadError();
    return device;
}

// The file stays when it holds exactly the image; a missing or different
// file is replaced. Another failure of the probe (no folder, no access)
// leaves the disk as it is and the service start decides. So does a
// different file that cannot be replaced: the driver that runs from it may
// still serve, and the failure is logged.
bool TLoadDriver::PlaceImageFile(const std::string& path, const u8* image, u32 imageSize) {
    // With no image there is nothing to compare or write, and the device open decides.
    bool imagePresent = image != nullptr && imageSize != 0;
    if (!imagePresent) return true;
    if (OverwriteImage) return WriteImageFile(path, image, imageSize);

    std::vector<u8> onDisk;
    // Reads at most 64 << 20 bytes, 64 MiB, of the existing file.
    if (!os::ReadWholeFile(path, onDisk, 64u << 20)) {
        if (os::GetLastError() != os::ERROR_FILE_NOT_FOUND) return true;
        return WriteImageFile(path, image, imageSize);
    }
    // Same length and same bytes: the file is left untouched.
    if (onDisk.size() == imageSize && std::memcmp(onDisk.data(), image, imageSize) == 0) return true;
    if (WriteImageFile(path, image, imageSize)) return true;
    const std::string error = os::FormatMessageText(os::GetLastError());
    TDebugConsole::Instance(false)->WriteStatus(os::WideFromUtf8("Driver: " + path + " could not be replaced"),
                                                os::WideFromUtf8(error), 14);
    return true;
}

os::Handle TLoadDriver::OpenDevice(const std::string& devicePath) const {
    return os::CreateFile(devicePath, os::GENERIC_READ | os::GENERIC_WRITE,
                          os::FILE_SHARE_READ | os::FILE_SHARE_WRITE, os::OPEN_EXISTING,
                          os::FILE_ATTRIBUTE_NORMAL);
}

// Creates (or opens) the service and starts it; the final open of the
// device decides. A start that fails because the driver already runs is the
// common case and is not looked at.
os::Handle TLoadDriver::OpenThroughService(const std::string& name, const std::string& filePath,
                                           const std::string& devicePath, bool alreadyRunning) {
    os::ScHandle manager = os::OpenSCManager(os::SC_MANAGER_ALL_ACCESS);
    if (manager) {
        os::ScHandle service;
        // When the driver already runs, no creation is tried. service stays empty and the open
        // below fetches the existing one.
        if (!alreadyRunning) {
            service = os::CreateService(manager, name, name, os::SERVICE_ALL_ACCESS,
                                        os::SERVICE_KERNEL_DRIVER, os::SERVICE_DEMAND_START,
                                        os::SERVICE_ERROR_NORMAL, filePath);
        }
        if (!service && (alreadyRunning || os::GetLastError() == os::ERROR_SERVICE_EXISTS)) {
            service = os::OpenService(manager, name, os::SERVICE_ALL_ACCESS);
        }
        // The start's result is ignored. With no service, only a driver that was already running
        // lets the device open go ahead.
        if (service) os::StartService(service);
        else if (!alreadyRunning) return os::InvalidHandle;
    } else if (!alreadyRunning) {
        return os::InvalidHandle;
    }
    // A driver that already ran serves this process even when the service
    // manager cannot be opened: the device decides.
    return OpenDevice(devicePath);
}

void TLoadDriver::CloseDriver(os::Handle device) {
    // An invalid handle means nothing was opened, so the service is left alone as well.
    if (device == os::InvalidHandle) return;
    os::CloseHandle(device);
    if (OsCode > 16) {
        if (StopOnFree) StopDriverService();
        if (DeleteOnFree) DeleteDriverService();
    }
}

bool TLoadDriver::StopDriverService() {
    // True only says the NT-family route was taken; the results of the open and the stop are not
    // checked.
    if (OsCode <= 16) return false;
    os::ScHandle manager = os::OpenSCManager(os::SC_MANAGER_ALL_ACCESS);
    os::ScHandle service = os::OpenService(manager, Name, os::SERVICE_ALL_ACCESS);
    os::ControlService(service, os::SERVICE_CONTROL_STOP);
    return true;
}

bool TLoadDriver::DeleteDriverService() {
    if (OsCode <= 16) return false;
    os::ScHandle manager = os::OpenSCManager(os::SC_MANAGER_ALL_ACCESS);
    os::ScHandle service = os::OpenService(manager, Name, os::SERVICE_ALL_ACCESS);
    os::DeleteService(service);
    return true;
}
