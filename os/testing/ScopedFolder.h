#pragma once
// Test helper: a fresh, owner-only folder in the temporary folder (or
// NORVIK_TEST_TMP, or a base folder given), removed with everything in it
// afterwards.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace os::testing {

class ScopedFolder {
public:
    explicit ScopedFolder(const std::string& prefix = "folder") : ScopedFolder(prefix, DefaultBase()) {}
    ScopedFolder(const std::string& prefix, const std::filesystem::path& base) {
        std::filesystem::create_directories(base);
        std::string templ = (base / (prefix + "-XXXXXX")).string();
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
    static std::filesystem::path DefaultBase() {
        const char* base = std::getenv("NORVIK_TEST_TMP");
        return base && *base ? base : std::filesystem::temp_directory_path();
    }

    std::string path_;
};

}  // namespace os::testing
