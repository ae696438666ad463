#pragma once
// Test helper: another process that takes a named semaphore and holds it for
// a while, or until the test kills it. The child is forked from the test and
// touches nothing but the semaphore; fork it before the test starts threads.
#include <string>
#include <unistd.h>

#include "os/Semaphore.h"
#include "os/testing/ForkedChild.h"

namespace os::testing {

class SemaphoreHolder : public ForkedChild {
public:
    // Starts the holder and returns once it holds the semaphore (Holding()
    // tells whether it got there). It gives the semaphore back after
    // `holdMs` milliseconds and ends.
    SemaphoreHolder(const std::string& name, unsigned holdMs) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            Handle semaphore = CreateSemaphore(name, 1, 1);
            if (WaitForSingleObject(semaphore, INFINITE) != WAIT_OBJECT_0) ::_exit(1);
            const char held = 'h';
            if (::write(fds[1], &held, 1) != 1) ::_exit(1);
            ::usleep(holdMs * 1000);
            ReleaseSemaphore(semaphore, 1, nullptr);
            ::_exit(0);
        }
        ::close(fds[1]);
        char held = 0;
        holding_ = pid_ > 0 && ::read(fds[0], &held, 1) == 1 && held == 'h';
        ::close(fds[0]);
    }
    bool Holding() const { return holding_; }

private:
    bool holding_ = false;
};

}  // namespace os::testing
