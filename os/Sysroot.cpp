#include "os/Sysroot.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace os {
namespace {

std::string ProgramDir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return ".";
    return exe.parent_path().string();
}

std::string OctalMode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// The sysroot's path, whether it exists or not.
std::string RootPath() {
    if (const char* env = std::getenv("NORVIK_SYSROOT"); env && *env) return env;
    return (std::filesystem::path(ProgramDir()).parent_path() / "sysroot").string();
}

}  // namespace

std::string SysRoot() {
    const std::string root = RootPath();
    std::error_code ec;
    if (!std::filesystem::exists(root, ec)) {
        std::filesystem::path parent = std::filesystem::path(root).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        if (::mkdir(root.c_str(), 0700) == 0) ::chmod(root.c_str(), 0700);
    }
    return root;
}

std::string SysPath(const std::string& relative) {
    return (std::filesystem::path(SysRoot()) / relative).string();
}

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
    if (why) *why = problem;
    return false;
}

bool BelowSysRoot(const std::string& path, std::string& relative) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string root = fs::absolute(fs::path(RootPath()), ec).lexically_normal().string();
    if (ec) return false;
    std::string full = fs::absolute(fs::path(path), ec).lexically_normal().string();
    if (ec) return false;
    std::string base = root;
    if (!base.empty() && base.back() == '/') base.pop_back();
    if (full.size() > base.size() && full.back() == '/') full.pop_back();
    if (full == base) {
        relative.clear();
        return true;
    }
    if (full.compare(0, base.size() + 1, base + "/") != 0) return false;
    relative = full.substr(base.size() + 1);
    return true;
}

std::string MachineFolder() { return SysPath("machine"); }

}  // namespace os
