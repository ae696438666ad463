/*
 * Gives the running program's path and its base name.
 */
#include "flasher/Kvrprocess.h"

#include "os/Module.h"

std::string GetModulePath() { return os::GetModuleFileName(); }

std::string ExeBaseNameOf(const std::string& path) {
    // Only '/' separates path parts: "/opt/a.b.exe" gives "a".
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.substr(0, name.find('.'));
}

std::string GetExeBaseName() { return ExeBaseNameOf(GetModulePath()); }
