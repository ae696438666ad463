#pragma once
// Test fixture helper: a fresh, owner-only sysroot in a temporary folder,
// named by NORVIK_SYSROOT while the object lives, removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace os::testing {

class ScopedSysroot {
public:
    ScopedSysroot() {
        const char* base = std::getenv("NORVIK_TEST_TMP");
        std::filesystem::path dir = base && *base ? base : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(dir);
        std::string templ = (dir / "sysroot-XXXXXX").string();
        path_ = ::mkdtemp(templ.data()) ? templ : std::string();
        const char* old = std::getenv("NORVIK_SYSROOT");
        hadOld_ = old != nullptr;
        if (hadOld_) old_ = old;
        ::setenv("NORVIK_SYSROOT", path_.c_str(), 1);
    }
    ~ScopedSysroot() {
        if (hadOld_) ::setenv("NORVIK_SYSROOT", old_.c_str(), 1);
        else ::unsetenv("NORVIK_SYSROOT");
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    ScopedSysroot(const ScopedSysroot&) = delete;
    ScopedSysroot& operator=(const ScopedSysroot&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::string old_;
    bool hadOld_ = false;
};

}  // namespace os::testing
