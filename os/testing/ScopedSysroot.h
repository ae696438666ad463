#pragma once
// Test fixture helper: a fresh, owner-only sysroot in a temporary folder,
// named by NORVIK_SYSROOT while the object lives, removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

#include "os/ScopedVariable.h"

namespace os::testing {

class ScopedSysroot {
public:
    ScopedSysroot() {
        const char* base = std::getenv("NORVIK_TEST_TMP");
        std::filesystem::path dir = base && *base ? base : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(dir);
        std::string templ = (dir / "sysroot-XXXXXX").string();
        path_ = ::mkdtemp(templ.data()) ? templ : std::string();
        variable_.emplace("NORVIK_SYSROOT", path_.c_str());
    }
    ~ScopedSysroot() {
        variable_.reset();
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    ScopedSysroot(const ScopedSysroot&) = delete;
    ScopedSysroot& operator=(const ScopedSysroot&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::optional<TScopedVariable> variable_;
};

}  // namespace os::testing
