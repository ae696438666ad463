/*
 * Keeps a service table in the sysroot's services.txt, one tab-separated line per service, and
 * starts and stops kernel drivers from it. Each change takes TableLock, reads the whole table,
 * edits one entry and writes all of it back; readers take the same lock. An ScHandle carries only
 * a kind and a name, so every call looks the name up again and fails with
 * ERROR_SERVICE_DOES_NOT_EXIST once the service is gone. A started entry records its driver's
 * name, which StopEntry and IsDeviceRunning use.
 */
#include "os/Services.h"

#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include "os/DeviceIo.h"
#include "os/Error.h"
#include "os/Files.h"
#include "os/Sysroot.h"

namespace os {
namespace {

// Fields follow the table's eight columns in order; StartEntry and StopEntry set Device only while
// the entry runs.
struct ServiceEntry {
    std::string Name;
    std::string DisplayName;
    u32 Type = 0;
    u32 StartType = 0;
    u32 ErrorControl = 0;
    u32 State = SERVICE_STOPPED;
    std::string Device;  // the driver a running kernel service brought up
    std::string Path;
};

using ServiceTable = std::vector<ServiceEntry>;

std::string TablePath() { return SysPath("services.txt"); }

// Holds the table's lock file for one read-modify-write.
class TableLock {
public:
    // The lock file is created when missing and flock is retried after a signal; closing the
    // descriptor in the destructor releases the lock, so it lasts the object's scope.
    TableLock() {
        fd_ = OpenRegularFile(SysPath("services.lock"), O_RDWR | O_CREAT);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~TableLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Empty fields are kept: "a\t\tb" gives three fields, a line without tabs one.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// Ten digits at most, summed in 64 bits so nothing overflows; the range check then accepts
// "4294967295" and rejects "4294967296".
std::optional<u32> ParseNumber(const std::string& text) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    u64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<u64>(c - '0');
    }
    if (value > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<u32>(value);
}

// Lines that do not parse are skipped: a damaged line costs its service only.
// No table yet is an empty one; a table that cannot be read (not a regular
// file, too large) fails, so that nothing is written over it.
bool ReadTable(ServiceTable& table) {
    table.clear();
    std::vector<u8> data;
    // Capped at 1 MiB. Only ERROR_FILE_NOT_FOUND means an empty table; other read errors fail.
    if (!ReadWholeFile(TablePath(), data, 1u << 20)) return GetLastError() == ERROR_FILE_NOT_FOUND;
    std::istringstream in(std::string(data.begin(), data.end()));
    std::string line;
    while (std::getline(in, line)) {
        auto f = SplitTabs(line);
        // Eight fields and a name are required; the text fields after it may be empty.
        if (f.size() != 8 || f[0].empty()) continue;
        auto type = ParseNumber(f[2]), start = ParseNumber(f[3]), error = ParseNumber(f[4]),
             state = ParseNumber(f[5]);
        if (!type || !start || !error || !state) continue;
        table.push_back({f[0], f[1], *type, *start, *error, *state, f[6], f[7]});
    }
    return true;
}

// Columns go out in ReadTable's order; FieldOk kept separators out of the name, display name and
// path.
bool WriteTable(const ServiceTable& table) {
    std::string text;
    for (const auto& s : table) {
        text += s.Name + '\t' + s.DisplayName + '\t' + std::to_string(s.Type) + '\t' +
                std::to_string(s.StartType) + '\t' + std::to_string(s.ErrorControl) + '\t' +
                std::to_string(s.State) + '\t' + s.Device + '\t' + s.Path + '\n';
    }
    return WriteWholeFile(TablePath(), text.data(), text.size());
}

// Service names compare without regard to ASCII case, as the system's do.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

ServiceEntry* Find(ServiceTable& table, const std::string& name) {
    for (auto& s : table) {
        if (SameName(s.Name, name)) return &s;
    }
    return nullptr;
}

// Rejects the column and line separators of the table file; an empty text passes.
bool FieldOk(const std::string& text) {
    return text.find_first_of("\t\r\n") == std::string::npos;
}

bool Fail(u32 code) {
    SetLastError(code);
    return false;
}

std::mutex adminLock;
std::optional<bool> adminOverride;

// A missing or unreadable user.conf means administrator. The last recognised line wins, so
// "administrator=0" then "administrator=1" gives true; a trailing '\r' is dropped so CRLF files
// match.
bool AdministratorFromConfig() {
    std::vector<u8> data;
    if (!ReadWholeFile(SysPath("user.conf"), data, 1u << 16)) return true;
    std::istringstream in(std::string(data.begin(), data.end()));
    std::string line;
    bool admin = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "administrator=0") admin = false;
        if (line == "administrator=1") admin = true;
    }
    return admin;
}

// Starts one kernel-driver service entry (the table lock is held).
u32 StartEntry(ServiceEntry& entry) {
    // Already running is reported before the type check. The image is read whole, up to 16 MiB,
    // for FindDriverForImage to pick a driver. State and Device change only after Start succeeds,
    // so a failed start leaves the entry stopped and nothing is written.
    if (entry.State == SERVICE_RUNNING) return ERROR_SERVICE_ALREADY_RUNNING;
    if (entry.Type != SERVICE_KERNEL_DRIVER) return ERROR_BAD_EXE_FORMAT;
    std::vector<u8> image;
    if (!ReadWholeFile(entry.Path, image, 16u << 20)) return GetLastError();
    u32 error = ERROR_SUCCESS;
    KernelDriver* driver = FindDriverForImage(image.data(), image.size(), &error);
    if (!driver) return error;
    if (u32 code = driver->Start(); code != ERROR_SUCCESS) return code;
    entry.State = SERVICE_RUNNING;
    entry.Device = driver->Name();
    return ERROR_SUCCESS;
}

// The entry is marked stopped and its Device cleared even when no driver of that name is found.
void StopEntry(ServiceEntry& entry) {
    if (KernelDriver* driver = FindKernelDriver(entry.Device)) driver->Stop();
    entry.State = SERVICE_STOPPED;
    entry.Device.clear();
}

}  // namespace

// desiredAccess is not consulted; a refused caller gets a handle of kind None.
ScHandle OpenSCManager(u32 desiredAccess) {
    ScHandle handle;
    if (!IsAdministrator()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return handle;
    }
    handle.kind_ = ScHandle::Kind::Manager;
    return handle;
}

ScHandle CreateService(const ScHandle& manager, const std::string& name,
                       const std::string& displayName, u32 desiredAccess, u32 serviceType,
                       u32 startType, u32 errorControl, const std::string& binaryPath) {
    ScHandle handle;
    if (!manager.IsManager()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return handle;
    }
    // Checked before the lock, so a bad name never touches the table.
    if (name.empty() || !FieldOk(name) || !FieldOk(displayName) || !FieldOk(binaryPath)) {
        SetLastError(ERROR_INVALID_NAME);
        return handle;
    }
    TableLock lock;
    if (!lock.Held()) {
        SetLastError(ERROR_SERVICE_DATABASE_LOCKED);
        return handle;
    }
    ServiceTable table;
    if (!ReadTable(table)) return handle;
    // Case-insensitive: creating "Foo" fails with ERROR_SERVICE_EXISTS when "FOO" exists.
    if (Find(table, name)) {
        SetLastError(ERROR_SERVICE_EXISTS);
        return handle;
    }
    table.push_back({name, displayName, serviceType, startType, errorControl, SERVICE_STOPPED, "",
                     binaryPath});
    if (!WriteTable(table)) return handle;
    handle.kind_ = ScHandle::Kind::Service;
    handle.name_ = name;
    return handle;
}

ScHandle OpenService(const ScHandle& manager, const std::string& name, u32 desiredAccess) {
    ScHandle handle;
    if (!manager.IsManager()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return handle;
    }
    // The lock covers only the read; the handle takes the name as the table spells it, so opening
    // "foo" yields "Foo" for later calls.
    ServiceTable table;
    {
        TableLock lock;
        if (!ReadTable(table)) return handle;
    }
    const ServiceEntry* entry = Find(table, name);
    if (!entry) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return handle;
    }
    handle.kind_ = ScHandle::Kind::Service;
    handle.name_ = entry->Name;
    return handle;
}

namespace {

// Runs `change` on the table entry of `service` under the table lock and
// writes the table back when it returns ERROR_SUCCESS.
template <class Change>
bool ChangeService(const ScHandle& service, Change change) {
    // An error code from change fails the call without writing, discarding any edit; entry points
    // into the local table and is not used after change, which may erase it.
    if (!service.IsService()) return Fail(ERROR_INVALID_HANDLE);
    TableLock lock;
    if (!lock.Held()) return Fail(ERROR_SERVICE_DATABASE_LOCKED);
    ServiceTable table;
    if (!ReadTable(table)) return false;
    ServiceEntry* entry = Find(table, service.ServiceName());
    if (!entry) return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
    if (u32 code = change(table, *entry); code != ERROR_SUCCESS) return Fail(code);
    return WriteTable(table);
}

}  // namespace

bool StartService(const ScHandle& service) {
    return ChangeService(service, [](ServiceTable&, ServiceEntry& entry) { return StartEntry(entry); });
}

bool ControlService(const ScHandle& service, u32 control) {
    if (!service.IsService()) return Fail(ERROR_INVALID_HANDLE);
    if (control != SERVICE_CONTROL_STOP) return Fail(ERROR_INVALID_SERVICE_CONTROL);
    return ChangeService(service, [](ServiceTable&, ServiceEntry& entry) -> u32 {
        if (entry.State != SERVICE_RUNNING) return ERROR_SERVICE_NOT_ACTIVE;
        StopEntry(entry);
        return ERROR_SUCCESS;
    });
}

bool DeleteService(const ScHandle& service) {
    return ChangeService(service, [](ServiceTable& table, ServiceEntry& entry) -> u32 {
        if (entry.State == SERVICE_RUNNING) StopEntry(entry);
        // The index is entry's offset from table.data(), valid since entry points into this
        // vector.
        table.erase(table.begin() + (&entry - table.data()));
        return ERROR_SUCCESS;
    });
}

bool QueryServiceState(const ScHandle& service, u32& state) {
    if (!service.IsService()) return Fail(ERROR_INVALID_HANDLE);
    TableLock lock;
    ServiceTable table;
    if (!ReadTable(table)) return false;
    const ServiceEntry* entry = Find(table, service.ServiceName());
    if (!entry) return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
    state = entry->State;
    return true;
}

bool QueryServicePath(const ScHandle& service, std::string& path) {
    if (!service.IsService()) return Fail(ERROR_INVALID_HANDLE);
    TableLock lock;
    ServiceTable table;
    if (!ReadTable(table)) return false;
    const ServiceEntry* entry = Find(table, service.ServiceName());
    if (!entry) return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
    path = entry->Path;
    return true;
}

// An unreadable table counts as no running device; the name is compared exactly, without case
// folding.
bool IsDeviceRunning(const std::string& device) {
    TableLock lock;
    ServiceTable table;
    if (!ReadTable(table)) return false;
    for (const auto& s : table) {
        if (s.State == SERVICE_RUNNING && s.Device == device) return true;
    }
    return false;
}

// A test override wins; otherwise user.conf is read again on every call, outside adminLock, so
// edits to it take effect at once.
bool IsAdministrator() {
    {
        std::lock_guard<std::mutex> guard(adminLock);
        if (adminOverride) return *adminOverride;
    }
    return AdministratorFromConfig();
}

void SetAdministratorForTesting(bool administrator) {
    std::lock_guard<std::mutex> guard(adminLock);
    adminOverride = administrator;
}

void ResetAdministratorForTesting() {
    std::lock_guard<std::mutex> guard(adminLock);
    adminOverride.reset();
}

}  // namespace os
