#pragma once
// Test helper: a forked child stopped at a point of its work (in the middle
// of a save, say) until the test kills it, as a crash or kill -9 would.
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include "os/testing/ForkedChild.h"

namespace os::testing {

class StoppedChild : public ForkedChild {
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
        pid_ = stopped ? pid : -1;  // Pid() is -1 when `work` ended first
    }
};

}  // namespace os::testing
