/*
 * Tests TMtrrMap against a simulated board. The Map helper turns a list of variable ranges into
 * MSR values with the table builder. It writes those values on both processors, then has a fresh
 * map read them back through Refresh. The cases check the top of write-back memory below and above
 * 4 GB, the physical address width, the fixed-range text rows, the size and type names, and the
 * MTRRs that the board profile itself gives every processor.
 */
#include <gtest/gtest.h>

#include "platform/Acpibase.h"
#include "platform/Mtrrmap.h"
#include "platform/tests/PlatformFixture.h"
#include "sim/tables/Mtrr.h"

using namespace platformtest;
namespace st = sim::tables;

namespace {

// A variable range as the cases write it: base and size in bytes and a memory type byte. The cases
// use 6 for Write Back and 0 for uncacheable, as the expected tops and the type names show.
struct Range {
    u64 base, size;
    u8 type;
};

}  // namespace

class MtrrTest : public PlatformTest {
protected:
    // Sets the variable ranges on every processor through the machine.
    TMtrrMap Map(const std::vector<Range>& ranges, u8 physBits = 39) {
        st::MtrrSpec spec;
        spec.variableCount = 10;
        for (const auto& r : ranges) spec.ranges.push_back({r.base, r.size, r.type});
        // Every MSR the builder produces is set on both processors of the base board, so each
        // processor holds the same ranges.
        for (const auto& [msr, value] : st::BuildMtrrMsrs(spec, physBits))
            for (u32 cpu = 0; cpu < 2; ++cpu) machine->SetMsr(cpu, msr, value);
        // A new map for each call, so no case reads state that an earlier case left in a map.
        TMtrrMap map;
        map.Refresh();
        return map;
    }
};

TEST_F(MtrrTest, TopsFromVariableRanges) {
    MakeMachine("phys-bits 39");
    constexpr u64 G = 1ull << 30;
    // In the first case, write-back covers 0 to 3 GB in two ranges and the uncacheable range at 3
    // GB stops it, so the top below 4 GB is 3G-1 and the top above is 0. In the fourth case, the
    // ranges are given out of order and still join into 0 to 16 GB, so the top above is 16G-1.
    struct Case {
        std::vector<Range> ranges;
        u64 below, above;
    } cases[] = {
        {{{0, 2 * G, 6}, {2 * G, G, 6}, {3 * G, G, 0}}, 3 * G - 1, 0},
        {{{0, 4 * G, 6}, {3 * G + G / 2, G / 2, 0}}, 3 * G + G / 2 - 1, 0},
        // Straddling 4 GB, in either order.
        {{{0, 8 * G, 6}, {3 * G, G, 0}}, 3 * G - 1, 8 * G - 1},
        {{{8 * G, 8 * G, 6}, {0, 8 * G, 6}, {3 * G, G, 0}}, 3 * G - 1, 16 * G - 1},
        // An uncacheable range at 0 never lowers the top.
        {{{0, 2 * G, 6}, {0, 0x100000, 0}}, 2 * G - 1, 0},
    };
    // Each case builds its machine state through Map, so the cases do not depend on one another's
    // MSR values.
    for (const auto& c : cases) {
        TMtrrMap map = Map(c.ranges);
        EXPECT_EQ(map.TopBelow4G, c.below);
        EXPECT_EQ(map.TopAbove4G, c.above);
    }
}

TEST_F(MtrrTest, WidthComesFromCpuid) {
    MakeMachine("phys-bits 39");
    constexpr u64 G = 1ull << 30;
    TMtrrMap map = Map({{0, 2 * G, 6}, {128 * G, 64 * G, 6}});
    EXPECT_EQ(map.PhysAddressBits, 39u);
    // A range starting at 128 GB and spanning 64 GB ends at 192 GB, which only a width above 36
    // bits can address.
    EXPECT_EQ(map.TopAbove4G, 192 * G - 1);  // above 64 GB: needs more than 36 bits
    // Traced decode: the base 0x2000000006 gives a start of 0x2000000000 = 128 GB with type 6. In
    // the mask, bit 0x800 marks the pair valid, and with 39 bits the size is 0x8000000000 -
    // 0x7F80000000 = 0x80000000 = 2 GB, so the range ends at 130 GB - 1.
    TMtrrMap::Range r = TMtrrMap::DecodeVariableRange(0x2000000006ull, 0x7F80000800ull, 39);
    EXPECT_EQ(r.Start, 128 * G);
    EXPECT_EQ(r.End, 128 * G + 2 * G - 1);
}

TEST_F(MtrrTest, InvalidPairChangesNothing) {
    MakeMachine("");
    TMtrrMap map = Map({});
    EXPECT_EQ(map.TopBelow4G, 0u);
    EXPECT_EQ(map.TopAbove4G, 0u);
}

TEST_F(MtrrTest, FixedRangesMergeIntoRuns) {
    MakeMachine("");
    // Eight type-6 bytes here and four in the low half of 0x258 form one Write Back run of 8*64 KB
    // + 4*16 KB = 576 KB. The zeroed registers below leave 0x90000 to 0xFFFFF uncacheable, which
    // is 448 KB.
    machine->SetMsr(0, 0x250, 0x0606060606060606ull);
    machine->SetMsr(0, 0x258, 0x0000000006060606ull);
    for (u32 m : {0x259u, 0x268u, 0x269u, 0x26Au, 0x26Bu, 0x26Cu, 0x26Du, 0x26Eu, 0x26Fu}) machine->SetMsr(0, m, 0);
    TMtrrMap map;
    map.ReadMtrrs();
    TStringList lines;
    map.BuildRanges(&lines);
    // ASSERT stops the test before lines[0] and lines[1] are indexed when fewer rows came out.
    ASSERT_GE(lines.Count(), 2);
    EXPECT_EQ(lines[0], L"0000000000000000 - 000000000008FFFF\t576KB\tWrite Back");
    EXPECT_EQ(lines[1], L"0000000000090000 - 00000000000FFFFF\t448KB\tUncacheable");
}

TEST_F(MtrrTest, SizeTexts) {
    EXPECT_EQ(TMtrrMap::SizeText(640 * 1024), L"640KB");
    // 2 GB prints as 2048MB, so this size gets no unit larger than MB.
    EXPECT_EQ(TMtrrMap::SizeText(2ull << 30), L"2048MB");
    EXPECT_EQ(TMtrrMap::SizeText(512), L"512B");
    EXPECT_EQ(TMtrrMap::MemoryTypeName(5), L"Write Protected");
    EXPECT_EQ(TMtrrMap::MemoryTypeName(2), L"");
}

TEST_F(MtrrTest, EveryProcessorHasTheBoardsMtrrs) {
    // The board option alone must give each processor its MTRRs, with no SetMsr from the test; bit
    // 0x800 of 0x201 is the valid bit of that variable pair.
    MakeMachine("acpi-placement mtrr-top");
    for (u32 cpu = 0; cpu < 2; ++cpu) {
        u64 v = 0;
        EXPECT_TRUE(machine->MsrRead(cpu, 0x201, v)) << cpu;
        EXPECT_NE(v & 0x800, 0u) << cpu;
        EXPECT_TRUE(machine->MsrRead(cpu, 0x26F, v)) << cpu;
    }
    TMtrrMap* map = AcpiMtrrMap();
    map->Refresh();
    EXPECT_EQ(map->TopBelow4G, 0x5FFFFFFFu);
}
