#include "os/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "os/DeviceIo.h"
#include "os/Error.h"
#include "os/Sysroot.h"
#include "os/WriteAll.h"

namespace os {
namespace {

// ---- handle table ----
struct HandleTable {
    std::mutex lock;
    std::unordered_map<Handle, std::shared_ptr<KernelObject>> objects;
};

HandleTable& Table() {
    static HandleTable table;
    return table;
}

// An open file.
class FileObject : public KernelObject {
public:
    explicit FileObject(int fd) : fd_(fd) {}
    ~FileObject() override { ::close(fd_); }
    int Fd() const { return fd_; }

private:
    int fd_;
};

std::string ParentOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

// The Windows code for a failed open of `path`.
u32 OpenErrorCode(int err, const std::string& path) {
    switch (err) {
    case ENOENT: {
        std::string parent = ParentOf(path);
        return parent.empty() || FolderExists(parent) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    default: return ERROR_GEN_FAILURE;
    }
}

u32 IoErrorCode(int err) {
    switch (err) {
    case ENOSPC: return ERROR_DISK_FULL;
    case EBADF: return ERROR_ACCESS_DENIED;
    default: return ERROR_GEN_FAILURE;
    }
}

std::shared_ptr<FileObject> FileOf(Handle handle) {
    auto object = std::dynamic_pointer_cast<FileObject>(ReferenceObject(handle));
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

bool MakeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0) return true;
    return errno == EEXIST && FolderExists(path);
}

}  // namespace

Handle InsertObject(std::shared_ptr<KernelObject> object) {
    if (!object) return InvalidHandle;
    Handle handle = object.get();
    auto& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    table.objects.emplace(handle, std::move(object));
    return handle;
}

std::shared_ptr<KernelObject> ReferenceObject(Handle handle) {
    auto& table = Table();
    {
        std::lock_guard<std::mutex> guard(table.lock);
        auto it = table.objects.find(handle);
        if (it != table.objects.end()) return it->second;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

bool CloseHandle(Handle handle) {
    std::shared_ptr<KernelObject> object;
    auto& table = Table();
    {
        std::lock_guard<std::mutex> guard(table.lock);
        auto it = table.objects.find(handle);
        if (it == table.objects.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        object = std::move(it->second);
        table.objects.erase(it);
    }
    return true;  // the object goes when its last reference does
}

Handle CreateFile(const std::string& path, u32 access, u32 shareMode, u32 disposition,
                  u32 flagsAndAttributes) {
    if (path.rfind(DevicePathPrefix, 0) == 0) {
        return OpenDevice(path.substr(4), access, flagsAndAttributes);
    }
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return InvalidHandle;
    }
    int flags = O_CLOEXEC;
    bool read = access & GENERIC_READ, write = access & GENERIC_WRITE;
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    bool existed = FileExists(path);
    switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return InvalidHandle;
    }
    int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) {
        SetLastError(OpenErrorCode(errno, path));
        return InvalidHandle;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return InvalidHandle;
    }
    if (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) ::unlink(path.c_str());
    // As the system does: CREATE_ALWAYS and OPEN_ALWAYS report an existing file.
    SetLastError((disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) && existed
                     ? ERROR_ALREADY_EXISTS
                     : ERROR_SUCCESS);
    return InsertObject(std::make_shared<FileObject>(fd));
}

bool ReadFile(Handle file, void* buffer, u32 size, u32* bytesRead) {
    if (bytesRead) *bytesRead = 0;
    if (auto stream = std::dynamic_pointer_cast<StreamObject>(ReferenceObject(file))) {
        u32 done = 0;
        const bool ok = stream->Read(buffer, size, &done);
        if (bytesRead) *bytesRead = done;
        return ok;
    }
    auto object = FileOf(file);
    if (!object) return false;
    u32 done = 0;
    while (done < size) {
        ssize_t n = ::read(object->Fd(), static_cast<u8*>(buffer) + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            SetLastError(IoErrorCode(errno));
            return false;
        }
        if (n == 0) break;
        done += static_cast<u32>(n);
    }
    if (bytesRead) *bytesRead = done;
    return true;
}

bool WriteFile(Handle file, const void* data, u32 size, u32* bytesWritten) {
    if (bytesWritten) *bytesWritten = 0;
    if (auto stream = std::dynamic_pointer_cast<StreamObject>(ReferenceObject(file))) {
        u32 done = 0;
        const bool ok = stream->Write(data, size, &done);
        if (bytesWritten) *bytesWritten = done;
        return ok;
    }
    auto object = FileOf(file);
    if (!object) return false;
    const u32 done = static_cast<u32>(WriteAll(object->Fd(), data, size));
    if (bytesWritten) *bytesWritten = done;
    if (done < size) {
        SetLastError(errno ? IoErrorCode(errno) : ERROR_DISK_FULL);
        return false;
    }
    return true;
}

bool DeleteFile(const std::string& path) {
    if (::unlink(path.c_str()) == 0) return true;
    SetLastError(OpenErrorCode(errno, path));
    return false;
}

bool MoveFileReplace(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    SetLastError(OpenErrorCode(errno, from));
    return false;
}

bool ReadWholeFile(const std::string& path, std::vector<u8>& data, size_t limit) {
    data.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(OpenErrorCode(errno, path));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (static_cast<u64>(st.st_size) > limit) {
        ::close(fd);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    u8 chunk[8192];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            SetLastError(IoErrorCode(errno));
            return false;
        }
        if (n == 0) break;
        if (data.size() + static_cast<size_t>(n) > limit) {
            ::close(fd);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
        data.insert(data.end(), chunk, chunk + n);
    }
    ::close(fd);
    return true;
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size) {
    std::string temp = path + ".tmp." + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetLastError(OpenErrorCode(errno, temp));
        return false;
    }
    if (WriteAll(fd, data, size) < size) {
        SetLastError(errno ? IoErrorCode(errno) : ERROR_DISK_FULL);
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        SetLastError(ERROR_GEN_FAILURE);
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        SetLastError(OpenErrorCode(errno, path));
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateFolders(const std::string& path) {
    if (path.empty()) return false;
    if (FolderExists(path)) return true;
    std::string parent = ParentOf(path);
    if (!parent.empty() && parent != path && !CreateFolders(parent)) return false;
    if (MakeFolder(path)) return true;
    SetLastError(OpenErrorCode(errno, path));
    return false;
}

std::string GetWindowsDirectory() {
    std::string dir = SysPath("Windows");
    if (!FolderExists(dir)) SetUpSystemFolders();
    return dir;
}

std::string GetSystemDirectory() {
    std::string dir = SysPath("Windows/System32");
    if (!FolderExists(dir)) SetUpSystemFolders();
    return dir;
}

bool SetUpSystemFolders() {
    bool ok = true;
    for (const char* folder : {"Windows/System32/drivers", "Windows/SysWOW64/drivers"}) {
        ok = CreateFolders(SysPath(folder)) && ok;
    }
    return ok;
}

}  // namespace os
