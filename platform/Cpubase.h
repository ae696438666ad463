#pragma once
// Processor identification: the CPUID vendor string and its vendor code, the
// brand string and the signature.
#include "base/Strings.h"
#include "base/Types.h"
#include "driver/Ioobject.h"

class TReadWrite;

// Vendor codes; 0 means "not determined yet" and is never a final answer.
enum CpuVendor : i32 {
    CpuVendorUnknown = 0,
    CpuVendorIntel = 1,
    CpuVendorAmd = 2,
    CpuVendorCyrix = 3,
    CpuVendorUmc = 4,
    CpuVendorCentaur = 5,
    CpuVendorRise = 6,
    CpuVendorOther = -1,
};

namespace cpuinfo {
// The 12-character vendor string of CPUID leaf 0 (EBX, EDX, ECX).
UnicodeString ReadVendorString(TReadWrite* rw);
// The exact, case-sensitive lookup of a vendor string.
CpuVendor VendorFromString(const UnicodeString& vendor);
// The 48-character brand of leaves 0x80000002-0x80000004, cut at its first
// NUL and trimmed of blanks and control characters.
UnicodeString ReadBrandString();
// EAX of CPUID leaf 1.
u32 ReadSignature(TReadWrite* rw);
// Blanks and control characters removed at both ends.
UnicodeString TrimText(const UnicodeString& text);
}  // namespace cpuinfo

class TCpuBase : public TIoObject {
public:
    TCpuBase();
    ~TCpuBase() override;

    UnicodeString GetVendorString() const { return VendorString; }
    CpuVendor GetVendor();
    UnicodeString GetBrandString() const { return BrandString; }
    u32 GetSignature() const { return Signature; }
    bool IsAmd() const { return Vendor == CpuVendorAmd; }
    bool IsIntel() const { return Vendor == CpuVendorIntel; }

private:
    CpuVendor CachedVendor = CpuVendorUnknown;
    UnicodeString VendorString;
    CpuVendor Vendor = CpuVendorUnknown;
    UnicodeString BrandString;
    u32 Signature = 0;
};
