#pragma once
// Test helper for tests that play another user in a child: where to put
// what that user must reach. The build folder may lie in a checkout closed
// to others (a home folder, a folder made by `mktemp -d`), so it is the
// first of the temporary folder ($TMPDIR) and /tmp that every folder from
// it up to the root lets others pass.
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>

namespace os::testing {

// True when others may pass through `folder` and every folder above it.
inline bool OthersCanPass(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::path at = std::filesystem::canonical(folder, ec);
    if (ec) return false;
    for (;;) {
        struct stat st {};
        if (::stat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !(st.st_mode & S_IXOTH)) return false;
        if (at == at.root_path()) return true;
        at = at.parent_path();
    }
}

// The folder; empty when neither lets others pass.
inline std::string FolderOthersCanReach() {
    std::error_code ec;
    for (const std::filesystem::path& base : {std::filesystem::temp_directory_path(ec), std::filesystem::path("/tmp")})
        if (!base.empty() && OthersCanPass(base)) return base.string();
    return {};
}

}  // namespace os::testing
