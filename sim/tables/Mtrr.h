#pragma once
// MTRR and CPUID contents of the simulated processors: the MTRR capability,
// default type, fixed and variable range MSRs, and the CPUID leaves that
// name the vendor, signature, brand and physical address width.
#include <map>
#include <string>
#include <vector>

#include "sim/tables/TableBytes.h"

namespace sim::tables {

inline constexpr u32 IA32_MTRRCAP = 0xFE;
inline constexpr u32 IA32_MTRR_PHYSBASE0 = 0x200;
inline constexpr u32 IA32_MTRR_FIX64K_00000 = 0x250;
inline constexpr u32 IA32_MTRR_FIX16K_80000 = 0x258;
inline constexpr u32 IA32_MTRR_FIX16K_A0000 = 0x259;
inline constexpr u32 IA32_MTRR_FIX4K_C0000 = 0x268;
inline constexpr u32 IA32_MTRR_DEF_TYPE = 0x2FF;
inline constexpr u64 MTRRCAP_FIX = 1u << 8;
inline constexpr u64 MTRRCAP_WC = 1u << 10;
inline constexpr u64 MTRR_PHYSMASK_VALID = 0x800;
inline constexpr u64 MTRR_DEF_TYPE_E = 1u << 11;
inline constexpr u64 MTRR_DEF_TYPE_FE = 1u << 10;

inline constexpr u8 MTRR_TYPE_UC = 0;
inline constexpr u8 MTRR_TYPE_WC = 1;
inline constexpr u8 MTRR_TYPE_WT = 4;
inline constexpr u8 MTRR_TYPE_WP = 5;
inline constexpr u8 MTRR_TYPE_WB = 6;

// The eleven fixed-range MSRs in order.
inline constexpr u32 kFixedMtrrs[11] = {0x250, 0x258, 0x259, 0x268, 0x269, 0x26A,
                                        0x26B, 0x26C, 0x26D, 0x26E, 0x26F};

struct MtrrVariableRange {
    u64 base = 0;
    u64 size = 0;  // a power of two, base aligned to it
    u8 type = MTRR_TYPE_WB;
};

struct MtrrSpec {
    u8 variableCount = 10;
    // 88 fixed sub-range types, lowest first; empty: the usual DOS-area layout.
    std::vector<u8> fixedTypes;
    std::vector<MtrrVariableRange> ranges;
};

// MSR number -> value for every MTRR MSR of one processor.
std::map<u32, u64> BuildMtrrMsrs(const MtrrSpec& spec, u8 physAddressBits);

struct CpuidLeaf {
    u32 eax = 0, ebx = 0, ecx = 0, edx = 0;
};

struct CpuSpec {
    std::string vendor = "GenuineIntel";  // 12 characters
    u32 signature = 0x000906EA;
    std::string brand;                    // up to 48 characters
    u8 physAddressBits = 39;              // 0: leaf 0x80000008 not reported
    u32 maxLeaf = 0x16;
};

// Leaves 0, 1, 0x80000000, 0x80000002-4 and (when physAddressBits) 0x80000008.
std::map<u32, CpuidLeaf> BuildCpuidLeaves(const CpuSpec& spec);

}  // namespace sim::tables
