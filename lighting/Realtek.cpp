#include "lighting/Realtek.h"

#include <cstring>
#include <string>

#include "common/Registry.h"
#include "os/Utf8.h"

namespace {

// Reads one text value of the entry. The key is opened for reading only;
// the text ends at its first zero byte, and at the end of the buffer at the
// latest.
UnicodeString ReadEntryText(const char* valueName) {
    char buffer[RegistryValueSize + 1] = {};
    ReadRegistryValue(os::HKEY_LOCAL_MACHINE, TRealtek::UninstallKey(), valueName, buffer, os::KEY_WOW64_32KEY);
    return os::WideFromUtf8(std::string(buffer, strnlen(buffer, RegistryValueSize)));
}

}  // namespace

const char* TRealtek::UninstallKey() {
    return "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{F132AF7F-7BCA-4EDE-8A7C-958108FE7DBC}";
}

UnicodeString TRealtek::GetDisplayVersion() { return ReadEntryText("DisplayVersion"); }

UnicodeString TRealtek::GetDisplayName() { return ReadEntryText("DisplayName"); }
