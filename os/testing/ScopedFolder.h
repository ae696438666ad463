#pragma once
// Test helper: a fresh, owner-only folder in the temporary folder (or
// NORVIK_TEST_TMP), removed with everything in it afterwards.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace os::testing {

class ScopedFolder {
public:
    explicit ScopedFolder(const std::string& prefix = "folder") {
        const char* base = std::getenv("NORVIK_TEST_TMP");
        std::filesystem::path dir = base && *base ? base : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(dir);
        std::string templ = (dir / (prefix + "-XXXXXX")).string();
        path_ = ::mkdtemp(templ.data()) ? templ : std::string();
    }
    ~ScopedFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    ScopedFolder(const ScopedFolder&) = delete;
    ScopedFolder& operator=(const ScopedFolder&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace os::testing
