#pragma once
// The service manager: a service table kept in the sysroot ("services.txt",
// owner-only, changed under a lock file and rewritten through a temporary
// file), so services and their running state outlive the process, as a
// loaded driver does. Starting a kernel-driver service reads its image file,
// hands it to the registered driver that calls it its own (os/DeviceIo.h)
// and brings that driver's device up.
//
// Only an administrator may open the manager: the stand-in's "administrator"
// flag comes from the sysroot's "user.conf" (a line "administrator=0" clears
// it; the default is set) and tests can override it.
//
// Every failure sets the thread's last error.
#include <string>

#include "base/Types.h"

namespace os {

inline constexpr u32 SC_MANAGER_ALL_ACCESS = 0xF003F;
inline constexpr u32 SERVICE_ALL_ACCESS = 0xF01FF;
inline constexpr u32 SERVICE_KERNEL_DRIVER = 0x1;
inline constexpr u32 SERVICE_DEMAND_START = 0x3;
inline constexpr u32 SERVICE_ERROR_NORMAL = 0x1;
inline constexpr u32 SERVICE_CONTROL_STOP = 0x1;
inline constexpr u32 SERVICE_STOPPED = 0x1;
inline constexpr u32 SERVICE_RUNNING = 0x4;

// An open manager or service; closed when it goes (or by Close).
class ScHandle {
public:
    ScHandle() = default;
    ScHandle(ScHandle&& other) noexcept { *this = std::move(other); }
    ScHandle& operator=(ScHandle&& other) noexcept {
        kind_ = other.kind_;
        name_ = std::move(other.name_);
        other.kind_ = Kind::None;
        return *this;
    }
    explicit operator bool() const { return kind_ != Kind::None; }
    void Close() { kind_ = Kind::None; name_.clear(); }

    bool IsManager() const { return kind_ == Kind::Manager; }
    bool IsService() const { return kind_ == Kind::Service; }
    const std::string& ServiceName() const { return name_; }

private:
    friend ScHandle OpenSCManager(u32);
    friend ScHandle OpenService(const ScHandle&, const std::string&, u32);
    friend ScHandle CreateService(const ScHandle&, const std::string&, const std::string&, u32,
                                  u32, u32, u32, const std::string&);
    enum class Kind { None, Manager, Service };
    Kind kind_ = Kind::None;
    std::string name_;
};

// ERROR_ACCESS_DENIED for a caller that is not an administrator.
ScHandle OpenSCManager(u32 desiredAccess);
// ERROR_SERVICE_EXISTS when the name is taken, ERROR_INVALID_NAME for a name
// or path with a tab or line break (or an empty name).
ScHandle CreateService(const ScHandle& manager, const std::string& name,
                       const std::string& displayName, u32 desiredAccess, u32 serviceType,
                       u32 startType, u32 errorControl, const std::string& binaryPath);
// ERROR_SERVICE_DOES_NOT_EXIST for an unknown name.
ScHandle OpenService(const ScHandle& manager, const std::string& name, u32 desiredAccess);
// ERROR_SERVICE_ALREADY_RUNNING; the image file's open error; the driver's
// image check (ERROR_BAD_EXE_FORMAT, ERROR_EXE_MACHINE_TYPE_MISMATCH) or
// start error.
bool StartService(const ScHandle& service);
// SERVICE_CONTROL_STOP only; ERROR_SERVICE_NOT_ACTIVE when it is not running.
bool ControlService(const ScHandle& service, u32 control);
// Removes the service (stopping a running one first).
bool DeleteService(const ScHandle& service);
// SERVICE_RUNNING or SERVICE_STOPPED.
bool QueryServiceState(const ScHandle& service, u32& state);
// The image path the service was created with.
bool QueryServicePath(const ScHandle& service, std::string& path);

// True while a started kernel-driver service runs the driver named `device`.
bool IsDeviceRunning(const std::string& device);

bool IsAdministrator();
void SetAdministratorForTesting(bool administrator);
void ResetAdministratorForTesting();

}  // namespace os
