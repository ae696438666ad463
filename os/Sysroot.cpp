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

}  // namespace

std::string SysRoot() {
    std::string root;
    if (const char* env = std::getenv("NORVIK_SYSROOT"); env && *env) {
        root = env;
    } else {
        root = (std::filesystem::path(ProgramDir()).parent_path() / "sysroot").string();
    }
    std::error_code ec;
    if (!std::filesystem::exists(root, ec)) {
        std::filesystem::create_directories(root, ec);
        ::chmod(root.c_str(), 0700);
    }
    return root;
}

std::string SysPath(const std::string& relative) {
    return (std::filesystem::path(SysRoot()) / relative).string();
}

}  // namespace os
