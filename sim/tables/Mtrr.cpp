/*
 * Turns an MTRR description into MSR values and a CPU description into CPUID leaves, each as an
 * ordered map keyed by MSR number or leaf. BuildMtrrMsrs writes the capability and default-type
 * MSRs, 11 fixed-range MSRs packed from 88 type bytes, and a base/mask pair for each variable
 * slot. The firmware model copies these maps into each processor's MSRs and into the CPUID table.
 */
#include "sim/tables/Mtrr.h"

#include <cstring>

namespace sim::tables {
namespace {

std::vector<u8> DefaultFixedTypes() {
    std::vector<u8> t(88, MTRR_TYPE_WB);           // 0 - 0x9FFFF write back
    for (size_t i = 16; i < 24; ++i) t[i] = MTRR_TYPE_UC;  // 0xA0000 - 0xBFFFF video
    for (size_t i = 24; i < 88; ++i) t[i] = MTRR_TYPE_WP;  // 0xC0000 - 0xFFFFF ROM
    return t;
}

// Reads four bytes little-endian from the given offset. Bytes past the end count as zero.
u32 Le32(const std::string& s, size_t off) {
    u32 v = 0;
    for (size_t i = 0; i < 4; ++i) {
        u8 c = off + i < s.size() ? static_cast<u8>(s[off + i]) : 0;
        v |= static_cast<u32>(c) << (8 * i);
    }
    return v;
}

}  // namespace

std::map<u32, u64> BuildMtrrMsrs(const MtrrSpec& spec, u8 physAddressBits) {
    std::map<u32, u64> msrs;
    msrs[IA32_MTRRCAP] = spec.variableCount | MTRRCAP_FIX | MTRRCAP_WC;
    msrs[IA32_MTRR_DEF_TYPE] = MTRR_DEF_TYPE_E | MTRR_DEF_TYPE_FE | MTRR_TYPE_UC;
    // The spec's fixed types are used only when there are exactly 88 of them, one per byte of the
    // 11 MSRs. Otherwise the default layout applies.
    std::vector<u8> fixed = spec.fixedTypes.size() == 88 ? spec.fixedTypes : DefaultFixedTypes();
    for (size_t m = 0; m < 11; ++m) {
        u64 v = 0;
        for (size_t i = 0; i < 8; ++i) v |= static_cast<u64>(fixed[m * 8 + i]) << (8 * i);
        msrs[kFixedMtrrs[m]] = v;
    }
    // A width outside 36 to 52 falls back to 36. At 36 bits addrMask is 0xFFFFFF000.
    const u8 bits = physAddressBits >= 36 && physAddressBits <= 52 ? physAddressBits : 36;
    const u64 addrMask = ((u64{1} << bits) - 1) & ~u64{0xFFF};
    for (u32 i = 0; i < spec.variableCount; ++i) {
        u64 base = 0, mask = 0;
        if (i < spec.ranges.size()) {
            const auto& r = spec.ranges[i];
            u64 size = r.size ? r.size : 0x1000;
            base = (r.base & addrMask) | r.type;
            // Size 0x40000000 at 36 bits gives a mask of 0xFC0000000 plus the valid bit. Slots
            // with no range stay zero, which leaves them invalid, and ranges beyond variableCount
            // are dropped.
            mask = (~(size - 1) & addrMask) | MTRR_PHYSMASK_VALID;
        }
        msrs[IA32_MTRR_PHYSBASE0 + 2 * i] = base;
        msrs[IA32_MTRR_PHYSBASE0 + 2 * i + 1] = mask;
    }
    return msrs;
}

std::map<u32, CpuidLeaf> BuildCpuidLeaves(const CpuSpec& spec) {
    std::map<u32, CpuidLeaf> leaves;
    // The vendor text is split across EBX, ECX and EDX as bytes 0, 8 and 4, which is why the
    // offsets are out of order.
    leaves[0] = {spec.maxLeaf, Le32(spec.vendor, 0), Le32(spec.vendor, 8), Le32(spec.vendor, 4)};
    // Features: FPU, TSC, MSR, PAE, APIC, MTRR, PGE, CMOV, PAT, CLFLUSH, SSE, SSE2.
    leaves[1] = {spec.signature, 0x00040800, 0x00000201, 0x078BFBFF};
    const u32 maxExt = spec.physAddressBits ? 0x80000008 : 0x80000004;
    leaves[0x80000000] = {maxExt, 0, 0, 0};
    std::string brand = spec.brand.substr(0, 48);
    brand.resize(48, '\0');
    for (u32 l = 0; l < 3; ++l) {
        size_t o = l * 16;
        leaves[0x80000002 + l] = {Le32(brand, o), Le32(brand, o + 4), Le32(brand, o + 8), Le32(brand, o + 12)};
    }
    // The low byte of EAX is the physical width and bits 8 to 15 carry a linear width of 48.
    if (spec.physAddressBits) leaves[0x80000008] = {static_cast<u32>(spec.physAddressBits) | (48u << 8), 0, 0, 0};
    return leaves;
}

}  // namespace sim::tables
