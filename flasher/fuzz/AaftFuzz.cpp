// The AAFT reader under libFuzzer: any bytes as the table copy. Every
// pointer the reader keeps is read back whole, so that the sanitizers see
// a pointer or length that leaves the copy.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "flasher/Aaft.h"

namespace {

volatile unsigned sink;

void Touch(const u8* p, size_t n) {
    unsigned sum = 0;
    for (size_t i = 0; i < n; ++i) sum += p[i];
    sink = sink + sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TAAFT aaft(std::vector<u8>(data, data + size));
    for (const auto& e : aaft.m_vModelRefEntry) {
        Touch(e.Name, AaftModelRefNameSize);
        Touch(e.Data, e.Length);
    }
    for (const u8* p : aaft.m_vUserProfile) Touch(p, AaftUserProfileEntrySize);
    for (const u8* p : aaft.m_vModuleVersion) Touch(p, AaftModuleVersionEntrySize);
    if (const u8* dual = aaft.GetFuncId23Record()) Touch(dual, AaftFuncId23Size);
    for (const auto& e : aaft.m_vEZOCTable)
        for (const auto& name : e.vOptionName) Touch(reinterpret_cast<const u8*>(name.data()), name.size());
    return 0;
}
