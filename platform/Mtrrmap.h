#pragma once
// The processor's memory type range registers as typed address ranges, and
// the top of cacheable memory below 4 GB derived from the variable ranges.
#include "base/Strings.h"
#include "base/Types.h"

class TReadWrite;

class TMtrrMap {
public:
    TMtrrMap();

    void Refresh();
    void ReadMtrrs();
    void BuildRanges(TStringList* list);

    struct Range {
        u64 Start;
        u64 End;  // inclusive
        u8 Type;
    };
    static Range DecodeVariableRange(u64 physBase, u64 physMask, u32 physAddressBits);
    static UnicodeString MemoryTypeName(u8 type);
    static UnicodeString SizeText(u64 size);

    u32 VariableCount = 0;
    u64 Fixed[11] = {};
    u64 Variable[50] = {};
    u64 TopBelow4G = 0;
    u64 TopAbove4G = 0;
    // From CPUID leaf 0x80000008 when the processor reports it, else 36.
    u32 PhysAddressBits = 36;

private:
    struct Run {
        u64 Start;
        u64 End;  // exclusive
        u8 Type;
    };
    void AddFixedRanges(Run& run, u64 value, u64 subRangeSize, TStringList* list);
    static void AddRange(TStringList* list, u8 type, u64 end, u64 start);
    u32 QueryPhysAddressBits();

    TReadWrite* ReadWrite;
};
