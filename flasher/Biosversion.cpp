#include "flasher/Biosversion.h"

#include "platform/Cpubase.h"
#include "platform/Smbiosbase.h"

UnicodeString GetBiosVersion(const TSmbiosBase& smbios) {
    const u8* bios = smbios.FindFirstStructure(0);
    // The string number lies inside the formatted area (its length at offset 1).
    if (!bios || bios[1] <= 5) return UnicodeString();
    return cpuinfo::TrimText(smbios.GetString(bios, bios[5]));
}
