/*
 * Reads the fixed and variable MTRRs through the driver and turns them into typed address ranges.
 * Refresh must run before the tops are used: it re-reads the registers, zeroes both tops and calls
 * BuildRanges with no list, which then only computes the tops. BuildRanges first merges the 88
 * fixed type bytes into runs of equal type, then decodes each valid variable pair. When given a
 * list, it adds one text line per run and per range.
 */
#include "platform/Mtrrmap.h"

#include <cstdio>

#include "driver/Readwrite.h"

namespace {

constexpr u32 IA32_MTRRCAP = 0xFE;
constexpr u32 IA32_MTRR_PHYSBASE0 = 0x200;
constexpr u32 kFixedMsrs[11] = {0x250, 0x258, 0x259, 0x268, 0x269, 0x26A, 0x26B, 0x26C, 0x26D, 0x26E, 0x26F};
constexpr u64 kFixedSizes[11] = {0x10000, 0x4000, 0x4000, 0x1000, 0x1000, 0x1000,
                                 0x1000,  0x1000, 0x1000, 0x1000, 0x1000};
constexpr u64 MTRR_PHYSMASK_VALID = 0x800;
constexpr u64 kBelow4G = 0xFFFFFFFF;
constexpr u32 kMaxVariablePairs = 25;

}  // namespace

TMtrrMap::TMtrrMap() : ReadWrite(TReadWrite::Instance()) {
    // The low byte of the capability MSR is the number of variable base/mask pairs.
    VariableCount = static_cast<u32>(ReadWrite->ReadMsr(IA32_MTRRCAP) & 0xFF);
}

u32 TMtrrMap::QueryPhysAddressBits() {
    CpuRegs regs{};
    regs.Eax = 0x80000000;
    ReadWrite->Cpuid(&regs);
    // A maximum extended leaf outside this span means leaf 0x80000008 cannot be queried, so 36
    // bits is assumed.
    if (regs.Eax < 0x80000008 || regs.Eax > 0x8FFFFFFF) return 36;
    regs = CpuRegs{};
    regs.Eax = 0x80000008;
    ReadWrite->Cpuid(&regs);
    u32 bits = regs.Eax & 0xFF;
    return bits >= 36 && bits <= 52 ? bits : 36;
}

void TMtrrMap::Refresh() {
    // The request object can be released and made again while the map
    // lives on: always use the current one.
    ReadWrite = TReadWrite::Instance();
    VariableCount = static_cast<u32>(ReadWrite->ReadMsr(IA32_MTRRCAP) & 0xFF);
    ReadMtrrs();
    TopBelow4G = 0;
    TopAbove4G = 0;
    BuildRanges(nullptr);
}

void TMtrrMap::ReadMtrrs() {
    PhysAddressBits = QueryPhysAddressBits();
    for (int i = 0; i < 11; ++i) Fixed[i] = ReadWrite->ReadMsr(kFixedMsrs[i]);
    // Capping at 25 pairs keeps the 50-entry Variable array in bounds. Pair i is the base at
    // 0x200+2i and the mask at 0x201+2i.
    const u32 pairs = VariableCount < kMaxVariablePairs ? VariableCount : kMaxVariablePairs;
    for (u32 i = 0; i < 2 * pairs; ++i) Variable[i] = ReadWrite->ReadMsr(IA32_MTRR_PHYSBASE0 + i);
}

TMtrrMap::Range TMtrrMap::DecodeVariableRange(u64 physBase, u64 physMask, u32 bits) {
    const u64 pageMask = (u64{1} << (bits - 12)) - 1;
    const u64 basePage = (physBase >> 12) & pageMask;
    const u64 maskPage = (physMask >> 12) & pageMask;
    // Example with 36 bits: base 0x80000006 and mask 0xFC0000800 give basePage 0x80000, maskPage
    // 0xFC0000 and endPage 0xBFFFF. The range is 0x80000000-0xBFFFFFFF with type 6.
    const u64 endPage = (basePage - maskPage - 1) & pageMask;
    return Range{basePage * 4096, endPage * 4096 + 0xFFF, static_cast<u8>(physBase & 0xFF)};
}

void TMtrrMap::AddRange(TStringList* list, u8 type, u64 end, u64 start) {
    if (!list) return;
    char b[64];
    std::snprintf(b, sizeof b, "%016llX - %016llX\t", static_cast<unsigned long long>(start),
                  static_cast<unsigned long long>(end));
    UnicodeString line(b, b + std::char_traits<char>::length(b));
    line += SizeText(end - start + 1) + L"\t" + MemoryTypeName(type);
    list->Add(line);
}

void TMtrrMap::AddFixedRanges(Run& run, u64 value, u64 size, TStringList* list) {
    for (int i = 0; i < 8; ++i) {
        u8 type = static_cast<u8>(value >> (8 * i));
        // Each byte gives the type of one sub-range of size bytes. An equal type extends the run;
        // a different type emits the run with an inclusive end and starts a new run.
        if (type == run.Type) {
            run.End += size;
        } else {
            AddRange(list, run.Type, run.End - 1, run.Start);
            run = Run{run.End, run.End + size, type};
        }
    }
}

void TMtrrMap::BuildRanges(TStringList* list) {
    // Starting with the first byte's type makes the first sub-range extend this empty run rather
    // than emit it. The size table adds up to 0x100000 bytes.
    Run run{0, 0, static_cast<u8>(Fixed[0] & 0xFF)};
    for (int m = 0; m < 11; ++m) AddFixedRanges(run, Fixed[m], kFixedSizes[m], list);
    AddRange(list, run.Type, run.End - 1, run.Start);

    u64 highestUc = 0;
    const u32 pairs = VariableCount < kMaxVariablePairs ? VariableCount : kMaxVariablePairs;
    for (u32 i = 0; i < pairs; ++i) {
        u64 base = Variable[2 * i], mask = Variable[2 * i + 1];
        if (!(mask & MTRR_PHYSMASK_VALID)) continue;
        Range r = DecodeVariableRange(base, mask, PhysAddressBits);
        AddRange(list, r.Type, r.End, r.Start);
        if (r.Type != 0) {
            if (r.End <= kBelow4G) {
                if (r.End > TopBelow4G) TopBelow4G = r.End;
            } else {
                if (r.End > TopAbove4G) TopAbove4G = r.End;
                // A range across 4 GB makes all memory below it cacheable,
                // whatever ranges came before.
                if (r.Start <= kBelow4G) TopBelow4G = kBelow4G;
            }
        } else if (r.Start < kBelow4G && r.Start > highestUc) {
            // Uncacheable ranges never raise the tops. The highest uncacheable start below 4 GB,
            // other than 0, caps TopBelow4G once the loop ends.
            highestUc = r.Start;
        }
    }
    // Example: write-back 0-0x7FFFFFFF plus uncacheable from 0x70000000 leave TopBelow4G at
    // 0x6FFFFFFF.
    if (highestUc != 0 && highestUc < TopBelow4G) TopBelow4G = highestUc - 1;
}

UnicodeString TMtrrMap::MemoryTypeName(u8 type) {
    switch (type) {
        case 0: return L"Uncacheable";
        case 1: return L"Write Combining";
        case 4: return L"Write Through";
        case 5: return L"Write Protected";
        case 6: return L"Write Back";
        default: return L"";
    }
}

UnicodeString TMtrrMap::SizeText(u64 size) {
    char b[32];
    // Integer division truncates: 0x80000 gives "512KB" and 0x180000 gives "1MB".
    if (size > 0xFFFFF) std::snprintf(b, sizeof b, "%lluMB", static_cast<unsigned long long>(size / 0x100000));
    else if (size < 1024) std::snprintf(b, sizeof b, "%lluB", static_cast<unsigned long long>(size));
    else std::snprintf(b, sizeof b, "%lluKB", static_cast<unsigned long long>(size / 1024));
    return UnicodeString(b, b + std::char_traits<char>::length(b));
}
