#pragma once
// Test helper: another process that opens a serial port ("\\.\COM3") and
// keeps it open until the test ends it. Fork it before the test starts
// threads of its own.
#include <string>
#include <unistd.h>

#include "os/Files.h"
#include "os/testing/ForkedChild.h"

namespace os::testing {

class PortHolder : public ForkedChild {
public:
    // Returns once the other process has the port open, or has failed to
    // open it (Holding() tells which).
    explicit PortHolder(const std::string& devicePath) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            Handle port = CreateFile(devicePath, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, 0);
            const char state = IsValidHandle(port) ? 'h' : 'f';
            if (::write(fds[1], &state, 1) != 1) ::_exit(1);
            ::pause();
            ::_exit(0);
        }
        ::close(fds[1]);
        char state = 0;
        holding_ = pid_ > 0 && ::read(fds[0], &state, 1) == 1 && state == 'h';
        ::close(fds[0]);
    }
    bool Holding() const { return holding_; }

private:
    bool holding_ = false;
};

}  // namespace os::testing
