/*
 * Reads the processor's identity through CPUID: the leaf-0 vendor string, its vendor code, the
 * brand string of the three extended leaves and the leaf-1 signature. Register values become text
 * through AppendLe, four bytes each with the lowest first, and then through the code-page-1252
 * conversion. TCpuBase fills its fields once, in the constructor. GetVendor caches the code after
 * its first read, so later calls skip CPUID.
 */
#include "platform/Cpubase.h"

#include <string>

#include "driver/Readwrite.h"
#include "os/DeviceIo.h"
#include "os/Firmware.h"

namespace cpuinfo {
namespace {

// Lowest byte first, so appending EBX, then EDX, then ECX spells the 12 vendor characters in
// reading order.
void AppendLe(std::string& out, u32 v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

bool IsTrimmed(wchar_t c) { return c <= L' ' || c == 0x7F; }

}  // namespace

UnicodeString ReadVendorString(TReadWrite* rw) {
    CpuRegs regs{};
    regs.Eax = 0;
    rw->Cpuid(&regs);
    std::string text;
    AppendLe(text, regs.Ebx);
    AppendLe(text, regs.Edx);
    AppendLe(text, regs.Ecx);
    return os::WideFromCodePage1252(text);
}

CpuVendor VendorFromString(const UnicodeString& vendor) {
    static const struct {
        const wchar_t* text;
        CpuVendor code;
    } kVendors[] = {
        {L"GenuineIntel", CpuVendorIntel}, {L"AuthenticAMD", CpuVendorAmd}, {L"CyrixInstead", CpuVendorCyrix},
        {L"UMC UMC UMC ", CpuVendorUmc},   {L"CentaurHauls", CpuVendorCentaur}, {L"RiseRiseRise", CpuVendorRise},
    };
    for (const auto& v : kVendors)
        if (vendor == v.text) return v.code;
    return CpuVendorOther;
}

UnicodeString ReadBrandString() {
    std::string text;
    for (u32 leaf = 0x80000002; leaf <= 0x80000004; ++leaf) {
        u32 r[4] = {0, 0, 0, 0};
        os::Cpuid(leaf, 0, r);
        for (u32 v : r) AppendLe(text, v);
    }
    // find returns npos when no NUL is present, and substr then keeps all 48 bytes.
    text = text.substr(0, text.find('\0'));
    return TrimText(os::WideFromCodePage1252(text));
}

u32 ReadSignature(TReadWrite* rw) {
    CpuRegs regs{};
    regs.Eax = 1;
    rw->Cpuid(&regs);
    return regs.Eax;
}

UnicodeString TrimText(const UnicodeString& text) {
    size_t b = 0, e = text.size();
    while (b < e && IsTrimmed(text[b])) ++b;
    while (e > b && IsTrimmed(text[e - 1])) --e;
    return text.substr(b, e - b);
}

}  // namespace cpuinfo

TCpuBase::TCpuBase() {
    VendorString = cpuinfo::ReadVendorString(ReadWrite);
    Vendor = GetVendor();
    BrandString = cpuinfo::ReadBrandString();
    Signature = cpuinfo::ReadSignature(ReadWrite);
}

TCpuBase::~TCpuBase() = default;

CpuVendor TCpuBase::GetVendor() {
    if (CachedVendor == CpuVendorUnknown) CachedVendor = cpuinfo::VendorFromString(cpuinfo::ReadVendorString(ReadWrite));
    return CachedVendor;
}
