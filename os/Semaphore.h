#pragma once
// Named semaphores of count 1, shared by every process on the sysroot.
//
// A semaphore is a lock file under the sysroot ("objects/", the name with
// every character but letters, digits, '_' and '-' written as %XX). Each
// wait opens the file anew and takes an exclusive flock on that open file,
// so two waits exclude each other whether they come from two processes or
// from two threads of one process. The system frees the lock when its
// holder's process ends, however it ends, as it frees the semaphore of a
// process that dies. As a semaphore has no owner thread, any thread of the
// holding process may release it.
//
// Handles of one name within one process name one object, so a release
// through any of them frees the hold this process took. A hold taken by
// another process can only be released by that process.
#include <string>

#include "base/Types.h"
#include "os/Files.h"
#include "os/Handle.h"

namespace os {

inline constexpr u32 WAIT_OBJECT_0 = 0;
inline constexpr u32 WAIT_TIMEOUT = 0x102;
inline constexpr u32 WAIT_FAILED = 0xFFFFFFFF;
inline constexpr u32 INFINITE = 0xFFFFFFFF;
// A release of a semaphore that is not held (its count is at its maximum).
inline constexpr u32 ERROR_TOO_MANY_POSTS = 298;

// Objects a thread can wait for.
class WaitableObject : public KernelObject {
public:
    // WAIT_OBJECT_0 when taken within `milliseconds` (INFINITE: no limit),
    // WAIT_TIMEOUT, or WAIT_FAILED with the last error set.
    virtual u32 Wait(u32 milliseconds) = 0;
};

// Creates or opens the semaphore `name`. Only a semaphore of count 1 exists
// here: initial and maximum count must both be 1 (else
// ERROR_INVALID_PARAMETER). InvalidHandle on failure (an empty or overlong
// name, a lock file that cannot be made or is not a regular file).
Handle CreateSemaphore(const std::string& name, i32 initialCount, i32 maximumCount);

// Waits for the object; see WaitableObject::Wait. WAIT_FAILED
// (ERROR_INVALID_HANDLE) for a handle that names nothing one can wait for.
u32 WaitForSingleObject(Handle handle, u32 milliseconds);

// Gives the semaphore back. `releaseCount` must be 1; false with
// ERROR_TOO_MANY_POSTS when this process holds no hold on it. The count
// before the release (0) goes to *previousCount when given.
bool ReleaseSemaphore(Handle semaphore, i32 releaseCount, i32* previousCount);

}  // namespace os
