/*
 * Cuts the running program's path at its last '/'. The path is fetched anew from the module on
 * every call. The folder getters cut it once or twice, and the name getters keep the tail.
 */
#include "common/Apppath.h"

#include "os/Module.h"
#include "os/Utf8.h"

namespace {

UnicodeString ModulePath() { return os::WideFromUtf8(os::GetModuleFileName()); }

}  // namespace

UnicodeString CutAtLastSeparator(const UnicodeString& path) {
    const size_t p = path.rfind(L'/');
    // A '/' at index 0 counts as none, so "/Velarin" gives an empty text rather than "/".
    if (p == UnicodeString::npos || p == 0) return {};
    return path.substr(0, p);
}

UnicodeString TextAfterLastSeparator(const UnicodeString& path) {
    const size_t p = path.rfind(L'/');
    return p == UnicodeString::npos ? path : path.substr(p + 1);
}

UnicodeString GetAppBaseDir() { return CutAtLastSeparator(CutAtLastSeparator(ModulePath())); }

UnicodeString GetAppDir() { return CutAtLastSeparator(ModulePath()); }

UnicodeString GetAppFileName() { return TextAfterLastSeparator(ModulePath()); }

UnicodeString GetAppName() {
    const UnicodeString name = GetAppFileName();
    const size_t dot = name.rfind(L'.');
    return dot == UnicodeString::npos ? name : name.substr(0, dot);
}
