#pragma once
// Test helper: work done in a forked child over a file system of its own, a
// fresh tmpfs mounted over a folder in a mount namespace that nobody else
// sees, so that a read-only or a full file system can be met without
// touching the machine's mounts.
#include <fstream>
#include <functional>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/WriteAll.h"

namespace os::testing {

// The tmpfs mounted over the folder: mount(2)'s flags (MS_RDONLY) and data
// ("mode=0700,nr_inodes=1": owner-only, with room for no entry).
struct Tmpfs {
    unsigned long flags;
    const char* options;
};

// Puts this process into a mount namespace of its own (and a user namespace
// where it may not make one otherwise) and mounts `tmpfs` over `folder` there;
// false when this machine does not let it.
inline bool MountInOwnNamespace(const std::string& folder, const Tmpfs& tmpfs) {
    if (::unshare(CLONE_NEWNS) != 0) {
        const std::string uid = std::to_string(::geteuid()), gid = std::to_string(::getegid());
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " + uid + " 1";
        std::ofstream("/proc/self/gid_map") << "0 " + gid + " 1";
    }
    // Private first, so that the mount never reaches the namespace outside.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("none", folder.c_str(), "tmpfs", tmpfs.flags, tmpfs.options) == 0;
}

// What `work` returned in a forked child that mounted `tmpfs` over `folder`;
// nullopt when the file system could not be mounted.
inline std::optional<std::string> OverOwnMount(const std::string& folder, const Tmpfs& tmpfs,
                                               const std::function<std::string()>& work) {
    int said[2];
    if (::pipe(said) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(said[0]);
        // '+' and what `work` said, or nothing when there was no mount.
        if (MountInOwnNamespace(folder, tmpfs)) {
            const std::string text = work();
            os::WriteAll(said[1], "+", 1);
            os::WriteAll(said[1], text.data(), text.size());
        }
        ::_exit(0);
    }
    ::close(said[1]);
    std::string text;
    char chunk[256];
    for (ssize_t n; (n = ::read(said[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
    ::close(said[0]);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    if (text.empty()) return std::nullopt;
    return text.substr(1);
}

}  // namespace os::testing
