#pragma once
// The BIOS version as SMBIOS gives it.
#include "base/Strings.h"

class TSmbiosBase;

// The string that the first type-0 structure names at its offset 5,
// without leading and trailing blanks and control characters; empty when
// there is no such structure or string.
UnicodeString GetBiosVersion(const TSmbiosBase& smbios);
