/*
 * Tests TReadWrite's search functions against DriverTest's simulated machine. They cover PCI
 * lookups by ID or class code, PCI Express config access on both sides of offset 256, and
 * FindMemory's chunked memory search. The memory tests place patterns with PokeMemory, call
 * FindMemory, and check two things: the returned address, and which reads the search issued, taken
 * from the machine's trace of MemRead operations. The continuation outputs (next, remaining) let
 * All resume one byte past each hit. AgreesWithAPlainScan checks the search against a
 * position-by-position reference scan.
 */
#include <cstring>

#include "driver/Readwrite.h"
#include "driver/tests/DriverFixture.h"

namespace {

using drivertest::DriverTest;

class SearchTest : public DriverTest {
protected:
    TReadWrite* Rw() { return TReadWrite::Instance(); }

    // Writes the text's bytes without its terminating NUL, so the byte after the pattern keeps
    // whatever it held.
    void Put(u64 address, const char* text) {
        ASSERT_TRUE(machine->PokeMemory(address, text, static_cast<u32>(std::strlen(text))));
    }
    // The pattern length comes from strlen, so patterns with zero bytes must go through FindMemory
    // directly, as the later tests do.
    u64 Find(u32 size, u32 step, u64 start, u32 n, const char* pattern, bool backwards,
             u64* next = nullptr, u32* remaining = nullptr) {
        return Rw()->FindMemory(size, step, start, n, reinterpret_cast<const u8*>(pattern),
                                static_cast<u32>(std::strlen(pattern)), backwards, next, remaining);
    }
    // Every match, by continuing after each one.
    std::vector<u64> All(u32 size, u64 start, const char* pattern, bool backwards) {
        std::vector<u64> found;
        u64 next = 0;
        u32 remaining = 0;
        // The 100-round cap ends the test instead of hanging if a continuation ever fails to move
        // forward.
        for (int guard = 0; guard < 100; ++guard) {
            u64 at = Find(size, 1, start, 0, pattern, backwards, &next, &remaining);
            if (at == MemoryNotFound) break;
            found.push_back(at);
            // The next search starts where the previous one says it left off (one past the match)
            // and covers only the bytes that remain of the original range.
            start = next;
            size = remaining;
        }
        return found;
    }
};

TEST_F(SearchTest, PciSearchTable) {
    // Expected values are bus<<8 | device<<3 | function, so 00:1F.3 is 0x1F<<3 | 3 = 0xFB and
    // 00:03.0 is 0x18. Index counts matches from zero, and 0xFFFF means none.
    struct Case {
        u32 id;
        u8 index, byClass;
        u16 expected;
    } cases[] = {
        {0x157310B9, 0, 0, 0x0002},  // 00:00.2 (multi-function device 0)
        {0x157310B9, 1, 0, 0x00FB},  // 00:1F.3; 00:03.1 hides behind a single-function 00:03.0
        {0x157310B9, 2, 0, 0xFFFF},
        {0xFFFF10B9, 2, 0, 0x00FB},  // any device of vendor 0x10B9: 00:00.2, 00:03.0, 00:1F.3
        {0xFFFF10B9, 1, 0, 0x0018},
        {0x1573FFFF, 1, 0, 0x00FB},  // device 0x1573 of any vendor
        {0x56781234, 0, 0, 0x0000},
        {0xFFFFFFFF, 0, 0, 0x0001},  // an absent function of a multi-function device
        {0x0C0500, 0, 1, 0x0002},
        {0x0C0511, 0, 1, 0x00FB},
        {0x0C05FF, 1, 1, 0x00FB},    // any programming interface
        {0x0CFFFF, 1, 1, 0x0018},    // base class 0x0C: 00:00.2, 00:03.0 (0x0C0330), ...
        {0xFFFFFF, 0, 1, 0x0001},
        {0x01000000, 0, 1, 0xFFFF},  // bits 31-24 set match nothing present
        {0x157310B9, 0, 2, 0xFFFF},  // unknown mode
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rw()->FindPciFunction(c.id, c.index, c.byClass), c.expected)
            << std::hex << c.id << " #" << int(c.index) << " mode " << int(c.byClass);
    }
    // The first wrapper agrees with the mode-0 case for index 1. The second finds bus 1, device 0,
    // function 0 (0x0100).
    EXPECT_EQ(Rw()->FindPciDevice(0x157310B9, 1), 0x00FB);
    EXPECT_EQ(Rw()->FindPciClass(0x010802, 0), 0x0100);
}

TEST_F(SearchTest, PciExpressFallsBackBelow256AndRefusesAbove) {
    // Clearing first means the check below sees only what the three offset-0x100 calls did.
    machine->ClearTrace();
    EXPECT_EQ(Rw()->ReadPciExpressWord(1, 0, 0, 0x100), 0xFFFF);
    EXPECT_EQ(Rw()->ReadPciExpressDwordBdf(0x0100, 0x100), 0xFFFFFFFFu);
    EXPECT_FALSE(Rw()->WritePciExpressDword(1, 0, 0, 0x100, 1));
    // Offsets from 0x100 up give all-ones reads and failed writes without any traced access.
    EXPECT_TRUE(machine->Trace().empty());
    // Below 256 the PCI Express read gives the same value as an ordinary config read.
    EXPECT_EQ(Rw()->ReadPciExpressWord(1, 0, 0, 0xFE), Rw()->ReadPciWord(1, 0, 0, 0xFE));
    // This matches the table case that finds ID 0x56781234 at 00:00.0.
    EXPECT_EQ(Rw()->ReadPciExpressDword(0, 0, 0, 0), 0x56781234u);
    EXPECT_TRUE(Rw()->WritePciExpressByte(0, 0, 0, 0x40, 1));
}

TEST_F(SearchTest, UpwardsChunksAndBoundary) {
    Put(0x1000 + 4094, "SIGN");
    machine->ClearTrace();
    u64 next = 0;
    u32 remaining = 0;
    // The range is 0x1000 up to 0x1000+5000. The match occupies bytes 4094 to 4097 and so
    // straddles the end of the first 4096-byte chunk.
    EXPECT_EQ(Find(5000, 1, 0x1000, 0, "SIGN", false, &next, &remaining), 0x1000u + 4094);
    // Next lies one past the match start, and remaining is what is left of the range from there:
    // 5000 - 4095 = 905.
    EXPECT_EQ(next, 0x1000u + 4095);
    EXPECT_EQ(remaining, 5000u - 4094 - 1);
    auto reads = TraceOf(sim::Op::MemRead);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].length, 4096u);
    // The second read starts 3 bytes (pattern length - 1) before the first chunk's end so a
    // straddling match is seen, and it runs to the range end: 5000 - 4093 = 907.
    EXPECT_EQ(reads[1].address, 0x1000u + 4093);
    EXPECT_EQ(reads[1].length, 907u);
}

TEST_F(SearchTest, DownwardsChunksAndBoundary) {
    const u64 top = 0x10000;
    Put(top - 4100, "RSD PTR ");
    machine->ClearTrace();
    EXPECT_EQ(Find(8192, 1, top, 0, "RSD PTR ", true), top - 4100);
    auto reads = TraceOf(sim::Op::MemRead);
    ASSERT_EQ(reads.size(), 2u);
    // Searching downwards, the first chunk is the top 4096 bytes of the range.
    EXPECT_EQ(reads[0].address, top - 4096);
    // The next chunk ends 7 bytes (pattern length - 1) above the first chunk's bottom, which
    // covers the 8-byte pattern from top-4100 to top-4093.
    EXPECT_EQ(reads[1].address + reads[1].length, top - 4089);
}

TEST_F(SearchTest, ContinuationFindsEveryMatchOnceInBothDirections) {
    // Two matches share a chunk; one crosses a chunk boundary; one sits at
    // each end of the range.
    const u64 low = 0x4000, size = 0x3000;
    // low+0x1000-3 crosses the chunk boundary at low+0x1000. low+size-8 is the last position where
    // 8 bytes still fit.
    std::vector<u64> places = {low, low + 0x10, low + 0x20, low + 0x1000 - 3, low + size - 8};
    for (u64 at : places) Put(at, "XSDTXSDT");
    EXPECT_EQ(All(size, low, "XSDTXSDT", false), places);
    std::vector<u64> down(places.rbegin(), places.rend());
    // A backwards search starts at the top of the range and must return the same matches in
    // reverse order.
    EXPECT_EQ(All(size, low + size, "XSDTXSDT", true), down);
}

TEST_F(SearchTest, NthMatchStepAndBadPatterns) {
    for (u64 at : {0x5000, 0x5010, 0x5020, 0x5030}) Put(at, "_SM_");
    // Step 0 behaves like step 1 here, and n = 2 picks the third match.
    EXPECT_EQ(Find(0x100, 0, 0x5000, 2, "_SM_", false), 0x5020u);
    EXPECT_EQ(Find(0x100, 16, 0x5000, 1, "_SM_", false), 0x5010u);
    EXPECT_EQ(Find(0x100, 3, 0x5000, 1, "_SM_", false), 0x5030u);  // 0x5000 + 16 * 3
    EXPECT_EQ(Find(0x100, 1, 0x5100, 0, "_SM_", true), 0x5030u);   // from the top down
    EXPECT_EQ(Find(0x100, 1, 0x5100, 3, "_SM_", true), 0x5000u);
    EXPECT_EQ(Find(3, 1, 0x5000, 0, "_SM_", false), MemoryNotFound);  // range shorter than the pattern
    // A zero-length pattern finds nothing.
    EXPECT_EQ(Rw()->FindMemory(0x100, 1, 0x5000, 0, reinterpret_cast<const u8*>("x"), 0, false, nullptr, nullptr),
              MemoryNotFound);
    // A pattern one byte longer than a chunk is refused, while one exactly a chunk long is still
    // searched and matched at its start.
    std::vector<u8> longPattern(MemorySearchChunk + 1, 0);
    EXPECT_EQ(Rw()->FindMemory(0x10000, 1, 0, 0, longPattern.data(), static_cast<u32>(longPattern.size()), false,
                               nullptr, nullptr),
              MemoryNotFound);
    std::vector<u8> zeros(MemorySearchChunk, 0);
    EXPECT_EQ(Rw()->FindMemory(0x10000, 1, 0x6000, 0, zeros.data(), MemorySearchChunk, false, nullptr, nullptr),
              0x6000u);
}

// A search reads and returns nothing outside its range, whatever the step.
TEST_F(SearchTest, StepsNeverLeaveTheRange) {
    // Example, first case: positions are 0x1000 and 0x1040. The next, 0x1080, would need bytes
    // past 0x1064, so 0x10C0 is never tested.
    struct Case {
        const char* what;
        u32 size, step;
        u64 start;
        bool backwards;
        std::vector<u64> places;  // where the pattern lies
        u64 expected;
    } cases[] = {
        {"step jumps past the end", 0x64, 64, 0x1000, false, {0x10C0}, MemoryNotFound},
        {"step jumps past the end, match inside", 0x64, 64, 0x1000, false, {0x1040, 0x10C0}, 0x1040},
        {"step does not divide the size", 0x100, 24, 0x2000, false, {0x20F0, 0x2108}, 0x20F0},
        {"last position of a step that does not divide", 0x100, 24, 0x2000, false, {0x2108}, MemoryNotFound},
        {"downwards with a step", 0x100, 16, 0x3100, true, {0x3004, 0x302C}, 0x302C},
        {"downwards, lowest position", 0x100, 16, 0x3100, true, {0x300C}, 0x300C},
        {"downwards, step below the range", 0x40, 48, 0x3100, true, {0x309C, 0x30CC}, 0x30CC},
        {"downwards, beyond the range", 0x40, 48, 0x3100, true, {0x309C}, MemoryNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> zeros(0x200, 0);
        // A backwards search starts at the top, so its range lies below start.
        u64 low = c.backwards ? c.start - c.size : c.start;
        u64 high = low + c.size;
        // Zeroing 0x80 below low through 0x180 above it clears patterns from an earlier case at
        // the same addresses, such as 0x20F0 before the fourth case.
        ASSERT_TRUE(machine->PokeMemory(low - 0x80, zeros.data(), static_cast<u32>(zeros.size())));
        for (u64 at : c.places) Put(at, "_SM_");
        machine->ClearTrace();
        EXPECT_EQ(Find(c.size, c.step, c.start, 0, "_SM_", c.backwards), c.expected);
        // Every read must fall within [low, high), whether or not anything was found.
        for (const auto& read : TraceOf(sim::Op::MemRead)) {
            EXPECT_GE(read.address, low);
            EXPECT_LE(read.address + read.length, high);
        }
    }
}

// On memory full of near misses the search finds what a plain scan of the
// positions in search order finds, in both directions and for any step.
TEST_F(SearchTest, AgreesWithAPlainScan) {
    const u64 base = 0x6000;
    std::vector<u8> memory(0x3000);
    u32 seed = 12345;
    // A fixed-seed linear congruential generator makes every run test the same 200 cases.
    auto random = [&seed](u32 below) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) % below;
    };
    // Only 'A' and 'B' are used, so near misses of the short patterns are everywhere.
    for (u8& b : memory) b = static_cast<u8>("AB"[random(2)]);
    ASSERT_TRUE(machine->PokeMemory(base, memory.data(), static_cast<u32>(memory.size())));
    for (int round = 0; round < 200; ++round) {
        std::string pattern;
        for (u32 i = 0, n = 1 + random(5); i < n; ++i) pattern += "AB"[random(2)];
        // low is at most base+0xFFF and size at most 0x1FFF, so every position lies inside the
        // 0x3000 poked bytes.
        const u64 low = base + random(0x1000);
        const u32 size = random(0x2000);
        // step is 1 whenever either factor is 0, and otherwise 2 or 3.
        const u32 step = 1 + random(3) * random(2);
        const u32 n = random(4);
        const bool backwards = random(2) == 1;
        // The positions in the order the search tests them.
        std::vector<u64> matches;
        const u64 high = low + size;
        // There are (size - len) / step + 1 positions. For size 10, len 3 and step 3 these are
        // offsets 0, 3 and 6, counted from high - len downwards when searching backwards.
        for (u64 i = 0; size >= pattern.size() && i <= (size - pattern.size()) / step; ++i) {
            const u64 at = backwards ? high - pattern.size() - i * step : low + i * step;
            if (std::memcmp(memory.data() + (at - base), pattern.data(), pattern.size()) == 0) matches.push_back(at);
        }
        // n counts matches from zero. With fewer than n+1 matches, the search must report none.
        const u64 expected = n < matches.size() ? matches[n] : MemoryNotFound;
        EXPECT_EQ(Find(size, step, backwards ? high : low, n, pattern.c_str(), backwards), expected)
            << pattern << " size " << size << " step " << step << " n " << n << (backwards ? " down" : " up");
    }
}

TEST_F(SearchTest, UnreadableChunkEndsTheSearch) {
    // Each pattern lies beyond the failing region in the search direction.
    Put(0x40010, "ACPI");
    Put(0x1F000, "ACPI");
    // Both longer ranges hold a pattern, yet report none. The two shorter ranges below find the
    // same patterns, so the misses come from the search stopping at memory it cannot read rather
    // than skipping past it.
    EXPECT_EQ(Find(0x11000, 1, 0x30000, 0, "ACPI", false), MemoryNotFound);
    EXPECT_EQ(Find(0x12000, 1, 0x31000, 0, "ACPI", true), MemoryNotFound);
    EXPECT_EQ(Find(0x1000, 1, 0x40000, 0, "ACPI", false), 0x40010u);
    EXPECT_EQ(Find(0x1000, 1, 0x20000, 0, "ACPI", true), 0x1F000u);
}

}  // namespace
