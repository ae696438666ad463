#pragma once
// Test helper: a forked child stopped at a point of its work (in the middle
// of a save, say) until the test kills it, as a crash or kill -9 would.
#include <functional>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace os::testing {

// Forks a child that runs `work`; when `work` calls the `stop` it is given,
// the child tells the parent and waits there for ever. Returns the child's
// process id once it has stopped, or -1 (also when `work` ended first).
inline pid_t StartStoppedChild(const std::function<void(const std::function<void()>& stop)>& work) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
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
    return stopped ? pid : -1;
}

// Kills the child with SIGKILL and reaps it.
inline void KillAndReap(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace os::testing
