#pragma once
// Test helper: a forked child that the object owns. It is killed with
// SIGKILL (as a crash or kill -9 would end it) and reaped when the object
// goes, whatever the test's outcome: a failed assertion that leaves the test
// early must not leave a child behind, holding the test's output pipe or a
// lock (the run would hang instead of failing).
#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>

namespace os::testing {

class ForkedChild {
public:
    ForkedChild() = default;
    ~ForkedChild() { Kill(); }
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    // The child's process id; -1 when there is none (not started, or once
    // it is killed).
    pid_t Pid() const { return pid_; }

    // Kills the child and reaps it.
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

protected:
    pid_t pid_ = -1;
};

}  // namespace os::testing
