#include "os/Semaphore.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "os/Error.h"
#include "os/Sysroot.h"

namespace os {
namespace {

using Clock = std::chrono::steady_clock;

// A file name component stays well below the file system's 255 bytes.
constexpr size_t MaxEncodedName = 240;

// Polling steps while another holder keeps the lock: short at first, so a
// hold of a few hundred microseconds costs little, then up to a few ms.
constexpr auto FirstPollStep = std::chrono::microseconds(100);
constexpr auto LastPollStep = std::chrono::milliseconds(4);

std::string EncodeName(const std::string& name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '_' || c == '-';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

// Opens (creating it owner-only) the lock file; never through a symlink and
// never anything but a regular file. -1 with the last error set on failure.
int OpenLockFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return -1;
    }
    return fd;
}

class SemaphoreObject : public WaitableObject {
public:
    explicit SemaphoreObject(std::string path) : path_(std::move(path)) {}
    ~SemaphoreObject() override {
        if (heldFd_ >= 0) ::close(heldFd_);
    }

    u32 Wait(u32 milliseconds) override {
        const int fd = OpenLockFile(path_);
        if (fd < 0) return WAIT_FAILED;
        const bool forever = milliseconds == INFINITE;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
        Clock::duration step = FirstPollStep;
        for (;;) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                std::lock_guard<std::mutex> lock(lock_);
                heldFd_ = fd;
                return WAIT_OBJECT_0;
            }
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) {
                ::close(fd);
                SetLastError(ERROR_GEN_FAILURE);
                return WAIT_FAILED;
            }
            const Clock::time_point now = Clock::now();
            if (!forever && now >= deadline) {
                ::close(fd);
                return WAIT_TIMEOUT;
            }
            std::this_thread::sleep_for(forever ? step : std::min<Clock::duration>(step, deadline - now));
            step = std::min<Clock::duration>(step * 2, LastPollStep);
        }
    }

    bool Release() {
        std::lock_guard<std::mutex> lock(lock_);
        if (heldFd_ < 0) {
            SetLastError(ERROR_TOO_MANY_POSTS);
            return false;
        }
        ::flock(heldFd_, LOCK_UN);  // also frees it should a forked child share the file
        ::close(heldFd_);
        heldFd_ = -1;
        return true;
    }

private:
    const std::string path_;
    std::mutex lock_;
    int heldFd_ = -1;  // the open lock file of this process's hold
};

// The live semaphore objects of this process by lock file path.
std::mutex objectsLock;
std::map<std::string, std::weak_ptr<SemaphoreObject>> objects;

std::shared_ptr<SemaphoreObject> ObjectFor(const std::string& path) {
    std::lock_guard<std::mutex> lock(objectsLock);
    std::shared_ptr<SemaphoreObject> object = objects[path].lock();
    if (!object) {
        object = std::make_shared<SemaphoreObject>(path);
        objects[path] = object;
    }
    return object;
}

}  // namespace

Handle CreateSemaphore(const std::string& name, i32 initialCount, i32 maximumCount) {
    if (initialCount != 1 || maximumCount != 1 || name.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return InvalidHandle;
    }
    const std::string encoded = EncodeName(name);
    if (encoded.size() > MaxEncodedName) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return InvalidHandle;
    }
    const std::string folder = SysPath("objects");
    if (!CreateFolders(folder)) return InvalidHandle;
    const std::string path = folder + "/" + encoded;
    const int fd = OpenLockFile(path);
    if (fd < 0) return InvalidHandle;
    ::close(fd);
    SetLastError(ERROR_SUCCESS);
    return InsertObject(ObjectFor(path));
}

u32 WaitForSingleObject(Handle handle, u32 milliseconds) {
    auto object = std::dynamic_pointer_cast<WaitableObject>(ReferenceObject(handle));
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return object->Wait(milliseconds);
}

bool ReleaseSemaphore(Handle semaphore, i32 releaseCount, i32* previousCount) {
    auto object = std::dynamic_pointer_cast<SemaphoreObject>(ReferenceObject(semaphore));
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (releaseCount != 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!object->Release()) return false;
    if (previousCount) *previousCount = 0;
    return true;
}

}  // namespace os
