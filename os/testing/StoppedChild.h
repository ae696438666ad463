#pragma once
// Test helper: a forked child stopped at a point of its work (in the middle
// of a save, say) until the test kills it, as a crash or kill -9 would.
// The child is killed and reaped when the object goes, whatever the test's
// outcome: a failed assertion that leaves the test early must not leave a
// stopped child behind, holding the test's output pipe (the run would hang
// instead of failing).
#include <functional>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace os::testing {

class StoppedChild {
public:
    // Forks a child that runs `work`; when `work` calls the `stop` it is
    // given, the child tells the parent and waits there for ever. Returns
    // once the child has stopped or ended.
    explicit StoppedChild(const std::function<void(const std::function<void()>& stop)>& work) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            work([&] {
                const char c = '!';
                if (::write(ready[1], &c, 1) == 1)
                    for (;;) ::pause();
            });
            ::_exit(1);
        }
        ::close(ready[1]);
        char c = 0;
        const bool stopped = pid > 0 && ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
        if (!stopped && pid > 0) ::waitpid(pid, nullptr, 0);
        pid_ = stopped ? pid : -1;
    }
    ~StoppedChild() { Kill(); }
    StoppedChild(const StoppedChild&) = delete;
    StoppedChild& operator=(const StoppedChild&) = delete;

    // The stopped child's process id; -1 when it did not stop (also when
    // `work` ended first) or once it is killed.
    pid_t Pid() const { return pid_; }

    // Kills the child with SIGKILL and reaps it.
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

}  // namespace os::testing
