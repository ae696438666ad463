/*
 * Reports the running program's path: the test override when one is set, else the target of
 * /proc/self/exe.
 */
#include "os/Module.h"

#include <mutex>
#include <optional>
#include <unistd.h>
#include <vector>

namespace os {
namespace {

std::mutex overrideLock;
std::optional<std::string> overridePath;

// readlink with a buffer that grows until the whole target fits.
std::string ReadSelfExe() {
    std::vector<char> buf(256);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        // An answer that fills the whole buffer may have been cut off, so only a shorter one is
        // taken as complete.
        if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
        // The buffer doubles from 256 (12 doublings reach 1048576), so targets up to 1048575 bytes
        // fit; a longer one gives an empty path.
        if (buf.size() >= (size_t{1} << 20)) return {};
        buf.resize(buf.size() * 2);
    }
}

}  // namespace

std::string GetModuleFileName() {
    {
        std::lock_guard<std::mutex> lock(overrideLock);
        if (overridePath) return *overridePath;
    }
    return ReadSelfExe();
}

void SetModuleFileNameForTesting(const std::string& path) {
    std::lock_guard<std::mutex> lock(overrideLock);
    overridePath = path;
}

void ResetModuleFileNameForTesting() {
    std::lock_guard<std::mutex> lock(overrideLock);
    overridePath.reset();
}

}  // namespace os
