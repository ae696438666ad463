#include "os/Semaphore.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "os/Error.h"
#include "os/Objects.h"

namespace os {
namespace {

using Clock = std::chrono::steady_clock;

// Polling steps while another holder keeps the lock: short at first, so a
// hold of a few hundred microseconds costs little, then up to a few ms.
constexpr auto FirstPollStep = std::chrono::microseconds(100);
constexpr auto LastPollStep = std::chrono::milliseconds(4);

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

// One handle of a semaphore. A name opened twice in a process gives two
// handles of one semaphore, and closing one leaves the other.
class SemaphoreHandle : public WaitableObject {
public:
    explicit SemaphoreHandle(std::shared_ptr<SemaphoreObject> semaphore) : Semaphore(std::move(semaphore)) {}
    u32 Wait(u32 milliseconds) override { return Semaphore->Wait(milliseconds); }

    const std::shared_ptr<SemaphoreObject> Semaphore;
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
    const std::string path = ObjectPath(name);
    if (path.empty()) return InvalidHandle;
    const int fd = OpenLockFile(path);
    if (fd < 0) return InvalidHandle;
    ::close(fd);
    SetLastError(ERROR_SUCCESS);
    return InsertObject(std::make_shared<SemaphoreHandle>(ObjectFor(path)));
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
    auto handle = std::dynamic_pointer_cast<SemaphoreHandle>(ReferenceObject(semaphore));
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (releaseCount != 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!handle->Semaphore->Release()) return false;
    if (previousCount) *previousCount = 0;
    return true;
}

}  // namespace os
