#pragma once
// Velarin's processor and chipset probe: the same vendor logic as TCpuBase
// and the platform test that picks the theme file.
#include "base/Strings.h"
#include "base/Types.h"
#include "platform/Cpubase.h"

class TReadWrite;

class TMBPlatform {
public:
    // The process-wide probe, created on the first call, never freed.
    static TMBPlatform* Instance();
    // Tests: forget the probe so that the next Instance builds a new one.
    static void ResetForTesting();

    UnicodeString GetVendorString() const { return VendorString; }
    CpuVendor GetVendor();
    UnicodeString GetBrandString() const { return BrandString; }
    u32 GetSignature() const { return Signature; }
    bool IsIntel() const { return Vendor == CpuVendorIntel; }
    // False on an Intel processor whose chipset at 00:1F.0 has device ID
    // 0x2AC0-0x2ACF; true otherwise.
    bool IsV1Platform();

private:
    TMBPlatform();

    TReadWrite* ReadWrite;
    CpuVendor CachedVendor = CpuVendorUnknown;
    UnicodeString VendorString;
    CpuVendor Vendor = CpuVendorUnknown;
    UnicodeString BrandString;
    u32 Signature = 0;
};
