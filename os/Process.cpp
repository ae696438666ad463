/*
 * Starts programs with posix_spawn and tracks them as waitable handle objects. CreateProcess
 * spawns an absolute path into a session of its own and wraps the pid in a ProcessObject
 * registered through InsertObject. Waits, exit codes and end signals all go through that object's
 * Reap, which calls waitpid without blocking and keeps the outcome once the child is gone.
 * Children still running when their object is destroyed, and every handler ShellOpen starts, go to
 * a shared orphan list that ReapOrphans clears on each later start or wait.
 */
#include "os/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "os/Error.h"
#include "os/Files.h"
#include "os/Semaphore.h"

// Passed to both spawn calls, so each child gets this process's environment as it stands at the
// moment of the start.
extern char** environ;

namespace os {
namespace {

using Clock = std::chrono::steady_clock;

// Children whose handles went while they still ran, and links' handlers:
// reaped whenever this layer starts or waits for a process.
std::mutex orphansLock;
std::vector<pid_t> orphans;

// Drops each pid for which waitpid without blocking returns nonzero: a reaped child returns its
// pid, and a pid that is no longer our child returns -1. Children still running return 0 and stay
// listed.
void ReapOrphans() {
    std::lock_guard<std::mutex> guard(orphansLock);
    orphans.erase(std::remove_if(orphans.begin(), orphans.end(),
                                 [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; }),
                  orphans.end());
}

void AddOrphan(pid_t pid) {
    std::lock_guard<std::mutex> guard(orphansLock);
    orphans.push_back(pid);
}

// Turns a wait status into one number: a normal exit gives its own code, and a signal gives 128
// plus its number, so an end by signal 9 reads 137.
u32 ExitCodeOf(int status) {
    if (WIFEXITED(status)) return static_cast<u32>(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return 128u + static_cast<u32>(WTERMSIG(status));
    return 1;
}

u32 EndSignalOf(int status) { return WIFSIGNALED(status) ? static_cast<u32>(WTERMSIG(status)) : 0; }

// A descriptor that becomes readable when the process ends; -1 where the
// system has none (the wait then polls).
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    // The close-on-exec flag keeps the descriptor out of any program this process later execs.
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#endif
    return -1;
}

// One started child. Reap reads its outcome once and keeps it, and lock_ lets several threads wait
// on or query the same object.
class ProcessObject : public WaitableObject {
public:
    explicit ProcessObject(pid_t pid) : pid_(pid), pidFd_(OpenPidFd(pid)) {}
    // Tries one last reap; a child still running is handed to the orphan list, so it is reaped
    // later instead of staying a zombie.
    ~ProcessObject() override {
        if (!Reap()) AddOrphan(pid_);
        if (pidFd_ >= 0) ::close(pidFd_);
    }

    // Sleeps in rounds of at most one second and calls Reap before each, so the end is noticed
    // even when no descriptor wakes the wait. With milliseconds = 2500 the rounds last at most
    // 1000, 1000 and 500 ms, then WAIT_TIMEOUT.
    u32 Wait(u32 milliseconds) override {
        ReapOrphans();
        const bool forever = milliseconds == INFINITE;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            if (Reap()) return WAIT_OBJECT_0;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (!forever && left <= 0) return WAIT_TIMEOUT;
            const int step = forever ? 1000 : static_cast<int>(std::min<long long>(left, 1000));
            if (pidFd_ >= 0) {
                pollfd p{pidFd_, POLLIN, 0};
                ::poll(&p, 1, step);
            } else {
                // Without a pid descriptor the child is checked at least every 10 ms.
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min(step, 10)));
            }
        }
    }

    // Always true; the code stays STILL_ACTIVE until Reap has seen the end.
    bool ExitCode(u32* code) {
        *code = Reap() ? exitCode_ : STILL_ACTIVE;
        return true;
    }

    bool EndSignal(u32* signal) {
        *signal = Reap() ? endSignal_ : 0;
        return true;
    }

    pid_t Pid() const { return pid_; }

private:
    // True once the process has ended (reaping it the first time).
    bool Reap() {
        std::lock_guard<std::mutex> guard(lock_);
        if (ended_) return true;
        int status = 0;
        pid_t done;
        // Retried only when a signal interrupts the call; any other failure, such as the pid no
        // longer being our child, counts as the end.
        do {
            done = ::waitpid(pid_, &status, WNOHANG);
        } while (done < 0 && errno == EINTR);
        if (done == 0) return false;
        ended_ = true;
        exitCode_ = done == pid_ ? ExitCodeOf(status) : 1;  // not our child any more: unknown outcome
        endSignal_ = done == pid_ ? EndSignalOf(status) : 0;
        return true;
    }

    const pid_t pid_;
    const int pidFd_;
    // Guards ended_, exitCode_ and endSignal_, so only one thread collects the status, which
    // waitpid hands out just once.
    std::mutex lock_;
    bool ended_ = false;
    u32 exitCode_ = STILL_ACTIVE;
    u32 endSignal_ = 0;
};

// Spawns with the null device on the standard descriptors and nothing else
// inherited; with `ownSession` in a session of its own, away from our
// terminal and the signals it sends our process group. 0 or the spawn's
// error number.
int Spawn(pid_t& pid, const std::vector<std::string>& args, const std::string& folder, bool searchPath,
          bool ownSession) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Every descriptor from 3 up is closed in the child, and the standard three reopen the null
    // device, so no pipe or file of this process stays open in it.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // The child starts with default signal handling and no blocked signals,
    // whatever this process set up for itself.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | (ownSession ? POSIX_SPAWN_SETSID : 0));
    std::vector<char*> argv;
    // The pointers point into args, which outlives the call; posix_spawn does not write through
    // them, so the const_cast only fits its signature.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // posix_spawnp searches PATH for argv[0], while posix_spawn takes it as written. Both return
    // an error number instead of setting errno, and pid holds a child only when that number is 0.
    const int error = searchPath ? ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ)
                                 : ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

// Any number not listed becomes ERROR_GEN_FAILURE; ENOEXEC, a file that is not a runnable program,
// reports as access denied.
u32 ErrorFromSpawn(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM:
        case ENOEXEC:
            return ERROR_ACCESS_DENIED;
        case ENOMEM:
        case EAGAIN:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return ERROR_GEN_FAILURE;
    }
}

}  // namespace

bool CreateProcess(const std::vector<std::string>& args, const std::string& folder, ProcessInformation& info) {
    ReapOrphans();
    // The spawn below does not search PATH, so only an absolute path names the program.
    if (args.empty() || args[0].empty() || args[0][0] != '/') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    pid_t pid = 0;
    if (const int error = Spawn(pid, args, folder, false, true); error != 0) {
        SetLastError(ErrorFromSpawn(error));
        return false;
    }
    // The object is made only after a successful spawn, so each ProcessObject names a real child.
    auto process = std::make_shared<ProcessObject>(pid);
    info.Process = InsertObject(process);
    info.ProcessId = static_cast<u32>(pid);
    SetLastError(ERROR_SUCCESS);
    return true;
}

namespace {

// The process a handle names, null (last error set) for any other handle.
std::shared_ptr<ProcessObject> ProcessOf(Handle process) {
    // The shared pointer keeps the object alive for the call even if the handle is closed
    // meanwhile; the cast yields null for handles of any other kind.
    auto object = std::dynamic_pointer_cast<ProcessObject>(ReferenceObject(process));
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

}  // namespace

bool GetExitCodeProcess(Handle process, u32* exitCode) {
    auto object = ProcessOf(process);
    // False without setting the last error when the output pointer is null; the object's own call
    // always succeeds.
    return object && exitCode && object->ExitCode(exitCode);
}

bool GetProcessEndSignal(Handle process, u32* signal) {
    auto object = ProcessOf(process);
    return object && signal && object->EndSignal(signal);
}

bool ShellOpen(const std::string& target) {
    ReapOrphans();
    // A leading '-' would reach xdg-open as an option, and a control character anywhere refuses
    // the whole target.
    const bool refused = target.empty() || target[0] == '-' ||
                         std::any_of(target.begin(), target.end(), [](char c) {
                             return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
                         });
    if (refused) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    pid_t pid = 0;
    // Looked up through PATH and left in our session, unlike a program started by CreateProcess.
    if (const int error = Spawn(pid, {"xdg-open", target}, "", true, false); error != 0) {
        SetLastError(ErrorFromSpawn(error));
        return false;
    }
    // No handle is made for the handler, so it goes straight to the orphan list and is reaped by a
    // later start or wait.
    AddOrphan(pid);
    return true;
}

}  // namespace os
