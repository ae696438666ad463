#pragma once
// The installed audio driver package of the board's audio codec: its
// version and name, read from the package's uninstall entry in the
// registry (HKEY_LOCAL_MACHINE, the 32-bit view). The probe only reads.
#include "base/Strings.h"

class TRealtek {
public:
    // The uninstall entry's key below HKEY_LOCAL_MACHINE.
    static const char* UninstallKey();

    // "DisplayVersion" and "DisplayName" as text; empty when the package, the
    // value or read access to the key is missing.
    UnicodeString GetDisplayVersion();
    UnicodeString GetDisplayName();
};
