/*
 * Finds the sysroot folder, creates it owner-only on first use, builds paths inside it and tells
 * whether a path or an open folder lies below it. SysRoot keeps the last name it found on disk, so
 * the disk is checked only when the name changes. SysPath and MachineFolder build on SysRoot.
 * BelowSysRoot works on the text of paths alone, while FolderInSysRoot compares real folders by
 * device and inode and never creates the sysroot.
 */
#include "os/Sysroot.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {
namespace {

// If /proc/self/exe cannot be read, the result is ".". RootPath then takes the parent of "." (an
// empty path), so the sysroot becomes the relative path "sysroot" under the working directory.
std::string ProgramDir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return ".";
    return exe.parent_path().string();
}

// Only the permission and special bits are printed, with at least four digits. For example, a
// directory mode of 040775 prints as "0775". Eight bytes hold the longest result, "7777", plus its
// terminator.
std::string OctalMode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// The sysroot's path, whether it exists or not.
std::string RootPath() {
    // An empty NORVIK_SYSROOT counts as unset. Otherwise, a program at /opt/n/bin/tool gives
    // /opt/n/sysroot.
    if (const char* env = std::getenv("NORVIK_SYSROOT"); env && *env) return env;
    return (std::filesystem::path(ProgramDir()).parent_path() / "sysroot").string();
}

}  // namespace

// RootPath is read again on every call, so a change to NORVIK_SYSROOT takes effect at once. The
// cache only saves the stat and create work.
std::string SysRoot() {
    // The last sysroot found in place; a look at the disk is needed only
    // when the name changes.
    static std::mutex lock;
    static std::string present;
    const std::string root = RootPath();
    {
        std::lock_guard<std::mutex> guard(lock);
        // The lock is released before the disk is touched. Two threads may therefore both try to
        // create the folder; the mkdir that loses fails and its result is ignored.
        if (root == present) return root;
    }
    struct stat st {};
    // Creation is tried only when stat reports ENOENT; other stat failures leave the disk alone.
    // Parents are made with default modes and their errors are ignored. The chmod follows mkdir
    // because the umask may have cleared bits from 0700.
    if (::stat(root.c_str(), &st) != 0 && errno == ENOENT) {
        std::error_code ec;
        std::filesystem::path parent = std::filesystem::path(root).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        if (::mkdir(root.c_str(), 0700) == 0) ::chmod(root.c_str(), 0700);
    }
    // The name is cached only once the folder exists, so a failed creation is tried again on the
    // next call. The path is returned either way.
    if (::stat(root.c_str(), &st) == 0) {
        std::lock_guard<std::mutex> guard(lock);
        present = root;
    }
    return root;
}

// Exactly one slash is placed between root and rest, and `relative` is not checked. For example,
// "/a/sys" plus "machine" gives "/a/sys/machine".
std::string SysPath(const std::string& relative) {
    std::string root = SysRoot();
    if (!root.empty() && root.back() != '/') root += '/';
    return root + relative;
}

// The checks run in order: a directory (stat follows links), then owned by the effective user,
// then no group or other write bit. The first one that fails supplies the message. Because SysRoot
// runs first, a missing sysroot is created before it is checked.
bool SysRootIsSafe(std::string* why) {
    const std::string root = SysRoot();
    struct stat st {};
    std::string problem;
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        problem = "the sysroot " + root + " is not a folder (NORVIK_SYSROOT names it)";
    } else if (st.st_uid != ::geteuid()) {
        problem = "the sysroot " + root + " belongs to user " + std::to_string(st.st_uid) + ", not to this user (" +
                  std::to_string(::geteuid()) + "); use a sysroot of your own (NORVIK_SYSROOT)";
    } else if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        problem = "the sysroot " + root + " may be written by others (mode " + OctalMode(st.st_mode) +
                  "); close it with `chmod 700 " + root + "`";
    }
    if (problem.empty()) return true;
    // *why is written only on failure, so a caller's old text survives a true result.
    if (why) *why = problem;
    return false;
}

// True when the text has no "." or ".." part and no empty part: a path that
// needs no normalising to be compared.
bool Plain(std::string_view text) {
    return text.find("//") == std::string_view::npos && text.find("/./") == std::string_view::npos &&
           text.find("/../") == std::string_view::npos && !text.ends_with("/.") && !text.ends_with("/..") &&
           !text.starts_with("./") && !text.starts_with("../");
}

// The first branch is a pure text prefix test, used only when the root is absolute and plain. For
// example, root "/a/sys" and path "/a/sys/machine/" give "machine". The root itself, or the root
// plus "/", is too short for that branch and goes to the normalising one.
bool BelowSysRoot(const std::string& path, std::string& relative) {
    namespace fs = std::filesystem;
    // The paths SysPath builds are the root, "/" and a plain rest.
    const std::string plainRoot = RootPath();
    if (!plainRoot.empty() && plainRoot.front() == '/' && Plain(plainRoot) && path.size() > plainRoot.size() + 1 &&
        path.compare(0, plainRoot.size(), plainRoot) == 0 && path[plainRoot.size()] == '/' && Plain(path)) {
        relative = path.substr(plainRoot.size() + 1);
        if (!relative.empty() && relative.back() == '/') relative.pop_back();
        return true;
    }
    std::error_code ec;
    // lexically_normal folds "." and ".." as text and follows no links. A relative root is
    // resolved against the current directory.
    const std::string root = fs::absolute(fs::path(RootPath()), ec).lexically_normal().string();
    if (ec) return false;
    std::string full = fs::absolute(fs::path(path), ec).lexically_normal().string();
    if (ec) return false;
    std::string base = root;
    if (!base.empty() && base.back() == '/') base.pop_back();
    // Normalising keeps a trailing slash, so "/a/sys/" must lose it to equal the base.
    if (full.size() > base.size() && full.back() == '/') full.pop_back();
    if (full == base) {
        relative.clear();
        return true;
    }
    // Comparing with the added "/" keeps "/a/sys2" from matching a root of "/a/sys".
    if (full.compare(0, base.size() + 1, base + "/") != 0) return false;
    relative = full.substr(base.size() + 1);
    return true;
}

// The folder is matched by device and inode against the sysroot's stat, so any spelling of the
// path matches. RootPath is used instead of SysRoot, so nothing is created here.
bool FolderInSysRoot(int folder) {
    struct stat root {};
    if (::stat(RootPath().c_str(), &root) != 0) return false;
    // Up from the folder through "..", to the sysroot or to the top.
    int fd = ::openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    bool inside = false;
    // The depth bound stops the walk even if ".." never reaches a fixed point.
    for (int depth = 0; fd >= 0 && depth < PATH_MAX / 2; ++depth) {
        struct stat here {}, above {};
        if (::fstat(fd, &here) != 0) break;
        if (here.st_dev == root.st_dev && here.st_ino == root.st_ino) {
            inside = true;
            break;
        }
        const int up = ::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = up;
        // The walk stops at the filesystem's top, where ".." is the folder itself, or when opening
        // or statting ".." fails.
        if (fd < 0 || ::fstat(fd, &above) != 0 || (above.st_dev == here.st_dev && above.st_ino == here.st_ino)) break;
    }
    if (fd >= 0) ::close(fd);
    return inside;
}

// Going through SysPath means the sysroot is created here if it is missing.
std::string MachineFolder() { return SysPath("machine"); }

}  // namespace os
