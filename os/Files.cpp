#include "os/Files.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <signal.h>
#include <sys/file.h>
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
    case ELOOP:
    case ENXIO:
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

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int f) : fd(f) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The folder `relative` below the sysroot, each step taken without following
// a symlink; missing folders are made 0700 when `create` is set.
int OpenSysFolder(const std::string& relative, bool create) {
    if (!SysRootIsSafe()) {
        errno = EACCES;
        return -1;
    }
    int fd = ::open(SysRoot().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    size_t start = 0;
    while (fd >= 0 && start <= relative.size()) {
        size_t slash = relative.find('/', start);
        if (slash == std::string::npos) slash = relative.size();
        const std::string name = relative.substr(start, slash - start);
        start = slash + 1;
        if (name.empty() || name == ".") continue;
        if (name == "..") {  // the walk stays below the sysroot
            ::close(fd);
            errno = EACCES;
            return -1;
        }
        int next = ::openat(fd, name.c_str(), kFolderFlags);
        if (next < 0 && errno == ENOENT && create && ::mkdirat(fd, name.c_str(), 0700) == 0) {
            next = ::openat(fd, name.c_str(), kFolderFlags);
            if (next >= 0) ::fchmod(next, 0700);  // whatever the umask took away or let through
        }
        const int error = errno;
        ::close(fd);
        fd = next;
        errno = error;
    }
    return fd;
}

// The folder that holds `path` and the name in it: below the sysroot reached
// without following symlinks, elsewhere as the system resolves it.
int OpenParent(const std::string& path, std::string& name) {
    std::string relative;
    if (BelowSysRoot(path, relative)) {
        if (relative.empty()) {
            errno = EISDIR;
            return -1;
        }
        const size_t slash = relative.rfind('/');
        name = slash == std::string::npos ? relative : relative.substr(slash + 1);
        return OpenSysFolder(slash == std::string::npos ? std::string() : relative.substr(0, slash), false);
    }
    const std::filesystem::path p(path);
    name = p.filename().string();
    const std::string parent = p.parent_path().string();
    return ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Refuses a descriptor that is not a regular file and takes back the
// non-blocking mode it was opened with (so that a FIFO cannot block the open).
int KeepRegular(int fd) {
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

constexpr const char* kTemporaryInfix = ".tmp-";
constexpr int kMaxLinks = 40;
// What follows the infix: "<pid>-<stamp>-<count>", at most this long.
constexpr size_t kTemporaryTailMax = 10 + 1 + 6 + 1 + 10;

// The start of the temporary files' names of `name`: the name itself, cut
// where a longer one would not leave room for what follows in a folder entry.
std::string TemporaryPrefix(const std::string& name) {
    const size_t room = NAME_MAX - std::strlen(kTemporaryInfix) - kTemporaryTailMax;
    return name.substr(0, room) + kTemporaryInfix;
}

// A new file beside `name` in `folder`, created exclusively and locked by
// this writer until it goes; its name in `temp`: the name (cut when long),
// ".tmp-", the process id, a time stamp and a count.
int CreateTemporary(int folder, const std::string& name, u32 mode, std::string& temp) {
    static std::atomic<u32> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = TemporaryPrefix(name) + std::to_string(::getpid()) + "-" + std::to_string(now % 1000000) + "-" +
               std::to_string(counter++);
        int fd = ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) ::flock(fd, LOCK_EX);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The writer's process id in what follows ".tmp-" of a temporary file's
// name ("<pid>-<stamp>-<count>"); 0 when the rest has another form.
pid_t WriterOf(const std::string& rest) {
    pid_t pid = 0;
    int fields = 0;
    bool digits = false;
    for (char c : rest) {
        if (c >= '0' && c <= '9') {
            if (fields == 0) {
                if (pid > 100000000) return 0;
                pid = pid * 10 + (c - '0');
            }
            digits = true;
        } else if (c == '-' && digits && fields < 2) {
            ++fields;
            digits = false;
        } else {
            return 0;
        }
    }
    return fields == 2 && digits ? pid : 0;
}

// Removes the temporary files of `name` left by writers that died: the
// process the name gives is gone and nobody holds the file's lock (a
// process of another pid namespace may share the folder).
void RemoveLeftovers(int folder, const std::string& name) {
    const std::string prefix = TemporaryPrefix(name);
    const int fd = ::openat(folder, ".", kFolderFlags);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string n = entry->d_name;
        if (n.compare(0, prefix.size(), prefix) != 0) continue;
        const pid_t writer = WriterOf(n.substr(prefix.size()));
        if (writer > 0 && ::kill(writer, 0) != 0 && errno == ESRCH) leftovers.push_back(n);
    }
    ::closedir(dir);
    for (const std::string& n : leftovers) {
        Descriptor file(::openat(folder, n.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (file.fd >= 0 && ::fstat(file.fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(file.fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(folder, n.c_str(), 0);
    }
}

// The code of a write that failed with `err` (0: the file took nothing more).
u32 WriteErrorCode(int err) { return err ? IoErrorCode(err) : ERROR_DISK_FULL; }

// What ReplaceFile keeps to besides replacing the file.
struct ReplaceRules {
    // An existing file's permission bits go to the new one; else it gets
    // the mode it is created with.
    bool keepMode = false;
    // The file must not lie in the sysroot, however its path leads there.
    bool outsideSysRoot = false;
    // The name the caller gave, as a refusal's note says it; else the path.
    std::string name;
};

// The open folder's path as the system resolved it (links and all); `path`
// when that cannot be read.
std::string ResolvedFolder(int folder, const std::string& path) {
    std::error_code ec;
    const std::filesystem::path resolved = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(folder), ec);
    return ec ? path : resolved.string();
}

// Replaces `path` by a temporary file that `write` fills (ERROR_SUCCESS or
// the code of its failure); a new file gets `mode`.
bool ReplaceFile(const std::string& path, u32 mode, ReplaceRules rules, const std::function<u32(int fd)>& write) {
    std::string name, temp;
    Descriptor folder(OpenParent(path, name));
    if (folder.fd < 0) {
        SetLastError(OpenErrorCode(errno, path));
        return false;
    }
    // Checked on the folder written into, so that a link changed meanwhile
    // cannot lead there.
    if (rules.outsideSysRoot && FolderInSysRoot(folder.fd)) {
        SetLastError(ERROR_ACCESS_DENIED, (rules.name.empty() ? path : rules.name) +
                                              " leads into the sysroot, to the folder " +
                                              ResolvedFolder(folder.fd, ParentOf(path)) +
                                              ", whose files are never saved over.");
        return false;
    }
    // A device, FIFO or socket is never replaced by a regular file (a name
    // such as /dev/null would otherwise be swapped for the data).
    struct stat st {};
    const bool exists = ::fstatat(folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    RemoveLeftovers(folder.fd, name);
    const int fd = CreateTemporary(folder.fd, name, mode, temp);
    if (fd < 0) {
        const int err = errno;
        if (!SetFileSystemError(err, ResolvedFolder(folder.fd, ParentOf(path)))) SetLastError(OpenErrorCode(err, path));
        return false;
    }
    if (rules.keepMode && exists && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
    u32 error = write(fd);
    if (error == ERROR_SUCCESS && ::fsync(fd) != 0) error = IoErrorCode(errno);
    // Renamed while still open, so that its lock never lapses before.
    if (error == ERROR_SUCCESS && ::renameat(folder.fd, temp.c_str(), folder.fd, name.c_str()) != 0)
        error = OpenErrorCode(errno, path);
    if (error != ERROR_SUCCESS) ::unlinkat(folder.fd, temp.c_str(), 0);
    ::close(fd);
    if (error == ERROR_SUCCESS) return true;
    SetLastError(error);
    return false;
}

// Outside the sysroot a name that is a symlink stands for its target, and so
// on up to kMaxLinks links (then ELOOP); below it nothing is followed.
bool FollowLinks(std::string& path) {
    for (int links = 0;; ++links) {
        std::string relative;
        struct stat st {};
        if (BelowSysRoot(path, relative) || ::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        if (links == kMaxLinks) {
            errno = ELOOP;
            return false;
        }
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size()) {
            if (n >= 0) errno = n == 0 ? ENOENT : ENAMETOOLONG;
            return false;
        }
        target.resize(static_cast<size_t>(n));
        path = target.front() == '/' ? target : (std::filesystem::path(path).parent_path() / target).string();
    }
}

// Removes the entry `name` of `folder` with everything below it.
bool RemoveEntry(int folder, const std::string& name) {
    if (::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT) return true;
    if (errno != EISDIR && errno != EPERM) return false;
    int fd = ::openat(folder, name.c_str(), kFolderFlags);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string n = entry->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    bool ok = true;
    for (const std::string& n : names) ok = RemoveEntry(::dirfd(dir), n) && ok;
    ::closedir(dir);
    return ok && (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT);
}

}  // namespace

int OpenRegularFile(const std::string& path, int flags, u32 mode) {
    std::string name;
    std::string relative;
    if (!BelowSysRoot(path, relative)) return KeepRegular(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode));
    Descriptor folder(OpenParent(path, name));
    if (folder.fd < 0) return -1;
    return KeepRegular(::openat(folder.fd, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
}

int OpenFolder(const std::string& path, bool create) {
    std::string relative;
    if (BelowSysRoot(path, relative)) return OpenSysFolder(relative, create);
    if (create && !CreateFolders(path)) {
        errno = EACCES;
        return -1;
    }
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool SetFileSystemError(int err, const std::string& folder) {
    struct Cause {
        int err;
        u32 code;
        const char* found;
    };
    static constexpr Cause causes[] = {
        {EROFS, ERROR_WRITE_PROTECT, " is on a read-only file system."},
        {ENOSPC, ERROR_DISK_FULL, " is on a file system with no space left."},
        {EDQUOT, ERROR_DISK_FULL, " is on a file system where this user's quota is used up."},
        {EIO, ERROR_WRITE_FAULT, " is on a file system whose device reported an I/O error."},
    };
    for (const Cause& cause : causes) {
        if (cause.err != err) continue;
        SetLastError(cause.code, folder + cause.found);
        return true;
    }
    return false;
}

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
    int fd = OpenRegularFile(path, flags, 0600);
    if (fd < 0) {
        SetLastError(OpenErrorCode(errno, path));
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
    int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0) {
        SetLastError(OpenErrorCode(errno, path));
        return false;
    }
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || static_cast<u64>(st.st_size) > limit) {
        SetLastError(known ? ERROR_FILE_TOO_LARGE : IoErrorCode(errno));
        ::close(fd);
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
            SetLastError(ERROR_FILE_TOO_LARGE);
            return false;
        }
        data.insert(data.end(), chunk, chunk + n);
    }
    ::close(fd);
    return true;
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size, u32 mode) {
    return ReplaceFile(path, mode, {}, [&](int fd) {
        return WriteAll(fd, data, size) < size ? WriteErrorCode(errno) : ERROR_SUCCESS;
    });
}

bool SaveFile(const std::string& path, const FileWriter& write, u32 mode) {
    std::string target = path, relative;
    if (!FollowLinks(target)) {
        SetLastError(OpenErrorCode(errno, path));
        return false;
    }
    const ReplaceRules rules{.keepMode = true, .outsideSysRoot = !BelowSysRoot(path, relative), .name = path};
    return ReplaceFile(target, mode, rules, [&](int fd) {
        errno = 0;
        return write(fd) ? ERROR_SUCCESS : errno ? IoErrorCode(errno) : ERROR_GEN_FAILURE;
    });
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
    std::string relative;
    if (BelowSysRoot(path, relative)) {
        Descriptor folder(OpenSysFolder(relative, true));
        if (folder.fd >= 0) return true;
        SetLastError(OpenErrorCode(errno, path));
        return false;
    }
    if (FolderExists(path)) return true;
    std::string parent = ParentOf(path);
    if (!parent.empty() && parent != path && !CreateFolders(parent)) return false;
    if (MakeFolder(path)) return true;
    SetLastError(OpenErrorCode(errno, path));
    return false;
}

namespace {

// The deepest system folders; making them makes the rest.
constexpr const char* kDriverFolders[] = {"Windows/System32/drivers", "Windows/SysWOW64/drivers"};

bool SystemFoldersPresent() {
    for (const char* folder : kDriverFolders)
        if (!FolderExists(SysPath(folder))) return false;
    return true;
}

}  // namespace

bool RemoveFolderTree(const std::string& path) {
    std::string name;
    Descriptor folder(OpenParent(path, name));
    if (folder.fd < 0) {
        if (errno == ENOENT) return true;
        SetLastError(OpenErrorCode(errno, path));
        return false;
    }
    if (RemoveEntry(folder.fd, name)) return true;
    SetLastError(OpenErrorCode(errno, path));
    return false;
}

std::string GetWindowsDirectory() {
    if (!SystemFoldersPresent()) SetUpSystemFolders();
    return SysPath("Windows");
}

std::string GetSystemDirectory() {
    if (!SystemFoldersPresent()) SetUpSystemFolders();
    return SysPath("Windows/System32");
}

bool SetUpSystemFolders() {
    bool ok = true;
    for (const char* folder : kDriverFolders) ok = CreateFolders(SysPath(folder)) && ok;
    return ok;
}

}  // namespace os
