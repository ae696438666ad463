/*
 * Checks BuildFirmwareImage against a root search the test performs itself. The search looks at
 * the first KB of the EBDA, then 0xE0000 to 0xFFFFF, then the firmware provider's root tables,
 * then the 16 MB below top of memory, then the same window below the MTRR top, and finally the
 * registry copy. Each placement must be the first of those places holding a root. Further cases
 * check table addresses, what the provider publishes, MtrrTopBelow4G and placement names.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "sim/tables/FirmwareImage.h"

using namespace sim::tables;

namespace {

// True when some blob holds `pattern` starting inside [lo, hi); `valid`
// additionally asks the 20-byte root pointer sum to be 0.
bool HasPattern(const FirmwareImage& img, std::string_view pattern, u64 lo, u64 hi, bool rsdpSum = false) {
    for (const auto& b : img.memory) {
        for (size_t i = 0; i + pattern.size() <= b.bytes.size(); ++i) {
            u64 at = b.address + i;
            if (at < lo || at >= hi) continue;
            if (std::memcmp(&b.bytes[i], pattern.data(), pattern.size()) != 0) continue;
            // A root pointer counts only when its first 20 bytes sum to 0, so a signature with a
            // bad sum is passed over.
            if (rsdpSum && (i + 20 > b.bytes.size() || Sum8(&b.bytes[i], 20) != 0)) continue;
            return true;
        }
    }
    return false;
}

bool WindowHasRoot(const FirmwareImage& img, u64 top) {
    if (top == 0) return false;
    // The window is the 16 MB below top, clamped at 0; a top of 0x20000000 searches from
    // 0x1F000000 up to 0x1FFFFFFF.
    u64 lo = top > 0x1000000 ? top - 0x1000000 : 0;
    return HasPattern(img, "RSD PTR ", lo, top, true) || HasPattern(img, "XSDT", lo, top) ||
           HasPattern(img, "RSDT", lo, top);
}

bool ProviderHas(const FirmwareImage& img, const std::string& sig) {
    for (const auto& [s, b] : img.providerAcpiTables)
        if (s == sig) return true;
    return false;
}

// Which of the six discovery places holds the root first, in the search order.
AcpiPlacement FirstPlace(const FirmwareImage& img, u16 ebdaSegment) {
    u64 ebda = u64{ebdaSegment} * 16;
    if (HasPattern(img, "RSD PTR ", ebda, ebda + 1024, true)) return AcpiPlacement::Ebda;
    if (HasPattern(img, "RSD PTR ", 0xE0000, 0x100000, true)) return AcpiPlacement::BiosArea;
    if (img.providerPresent && (ProviderHas(img, "XSDT") || ProviderHas(img, "RSDT"))) return AcpiPlacement::FirmwareApi;
    if (WindowHasRoot(img, img.topOfMemory)) return AcpiPlacement::TopOfMemory;
    // mtrrTopBelow4G is an inclusive last address, so 0xBFFFFFFF becomes a window ending at
    // 0xC0000000.
    if (WindowHasRoot(img, img.mtrrTopBelow4G + 1)) return AcpiPlacement::MtrrTop;
    return AcpiPlacement::Registry;
}

}  // namespace

TEST(FirmwareImageTest, EachPlacementIsTheFirstPlaceWithARoot) {
    for (auto p : {AcpiPlacement::Ebda, AcpiPlacement::BiosArea, AcpiPlacement::FirmwareApi,
                   AcpiPlacement::TopOfMemory, AcpiPlacement::MtrrTop, AcpiPlacement::Registry}) {
        for (u8 rev : {0, 2}) {
            BoardFirmwareSpec spec;
            spec.placement = p;
            spec.rsdpRevision = rev;
            // With decoyRsdp set, the first match must still be the chosen placement for both RSDP
            // revisions.
            spec.decoyRsdp = true;
            FirmwareImage img = BuildFirmwareImage(spec);
            EXPECT_EQ(FirstPlace(img, spec.ebdaSegment), p) << PlacementName(p) << " rev " << int(rev);
            ASSERT_TRUE(img.registry);
            // Revision 0 must leave an RSDT in the registry and revision 2 an XSDT.
            EXPECT_EQ(std::string(img.registry->data.begin(), img.registry->data.begin() + 4), rev ? "XSDT" : "RSDT");
        }
    }
}

TEST(FirmwareImageTest, TablesLieWithin16MbBelowTheirTop) {
    BoardFirmwareSpec spec;
    spec.placement = AcpiPlacement::TopOfMemory;
    FirmwareImage img = BuildFirmwareImage(spec);
    // Every recorded table address must lie in [top - 16 MB, top).
    for (const auto& [name, addr] : img.tableAddresses) {
        EXPECT_LT(addr, spec.topOfMemory) << name;
        EXPECT_GE(addr, spec.topOfMemory - 0x1000000u) << name;
    }
}

TEST(FirmwareImageTest, RootTablesPublishedOnlyForEarlyPlacements) {
    BoardFirmwareSpec spec;
    spec.placement = AcpiPlacement::TopOfMemory;
    FirmwareImage img = BuildFirmwareImage(spec);
    // With a later placement the provider carries FACP but no root table, and turning the provider
    // off leaves it with no tables at all.
    EXPECT_FALSE(ProviderHas(img, "XSDT"));
    EXPECT_TRUE(ProviderHas(img, "FACP"));
    spec.firmwareProvider = false;
    EXPECT_TRUE(BuildFirmwareImage(spec).providerAcpiTables.empty());
}

TEST(FirmwareImageTest, MtrrTopRules) {
    struct Case {
        std::vector<MtrrVariableRange> ranges;
        u64 top;
    } cases[] = {
        {{{0, 0x80000000, MTRR_TYPE_WB}, {0x80000000, 0x40000000, MTRR_TYPE_WB}, {0xC0000000, 0x40000000, MTRR_TYPE_UC}},
         0xBFFFFFFF},
        {{{0, 0x100000000ull, MTRR_TYPE_WB}, {0xE0000000, 0x20000000, MTRR_TYPE_UC}}, 0xDFFFFFFF},
        // A range straddling 4 GB counts whatever comes before it.
        {{{0x100000000ull, 0x400000000ull, MTRR_TYPE_WB}, {0, 0x200000000ull, MTRR_TYPE_WB},
          {0xC0000000, 0x40000000, MTRR_TYPE_UC}},
         0xBFFFFFFF},
        {{{0, 0x80000000, MTRR_TYPE_WB}, {0, 0x1000, MTRR_TYPE_UC}}, 0x7FFFFFFF},
    };
    // Expected tops are inclusive. WB up to 3 GB followed by UC gives 0xBFFFFFFF. A UC hole at
    // 0xE0000000 inside 4 GB of WB gives 0xDFFFFFFF. A UC page at 0 leaves the 2 GB WB top at
    // 0x7FFFFFFF.
    for (const auto& c : cases) EXPECT_EQ(MtrrTopBelow4G(c.ranges), c.top);
}

TEST(FirmwareImageTest, PlacementNamesRoundTrip) {
    for (auto p : {AcpiPlacement::Ebda, AcpiPlacement::BiosArea, AcpiPlacement::FirmwareApi,
                   AcpiPlacement::TopOfMemory, AcpiPlacement::MtrrTop, AcpiPlacement::Registry}) {
        AcpiPlacement back{};
        // Each name must parse back to the same placement, while an unknown name is refused.
        ASSERT_TRUE(ParsePlacement(PlacementName(p), back));
        EXPECT_EQ(back, p);
    }
    AcpiPlacement dummy;
    EXPECT_FALSE(ParsePlacement("nowhere", dummy));
}
