/*
 * Checks TCpuBase's vendor code, signature and brand text, read from CPUID leaves that each test
 * writes into the simulated machine, and TMBPlatform's V1 detection. CpuTest's helpers pack text
 * into CPUID registers four bytes at a time.
 */
#include <gtest/gtest.h>

#include "platform/Cpubase.h"
#include "driver/Readwrite.h"
#include "platform/Mbplatform.h"
#include "platform/tests/PlatformFixture.h"
#include "sim/State.h"

using namespace platformtest;

namespace {

// Packs four characters little-endian, as CPUID returns text: "Genu" gives 0x756E6547.
u32 Le(const char* four) {
    return static_cast<u8>(four[0]) | static_cast<u8>(four[1]) << 8 | static_cast<u8>(four[2]) << 16 |
           static_cast<u32>(static_cast<u8>(four[3])) << 24;
}

}  // namespace

class CpuTest : public PlatformTest {
protected:
    void SetVendor(const char* v12) {
        // Leaf 0 gives 0x16 as the first register. The next three get vendor bytes 0-3, then 8-11,
        // then 4-7, in that order.
        machine->SetCpuid(0, sim::kAnySubleaf, sim::CpuidRegs{0x16, Le(v12), Le(v12 + 8), Le(v12 + 4)});
    }
    void SetBrand(const std::string& brand48) {
        std::string b = brand48;
        // Pads with NULs to 48 bytes, and leaves 0x80000002 to 0x80000004 take 16 bytes each.
        b.resize(48, '\0');
        for (u32 l = 0; l < 3; ++l) {
            const char* p = b.data() + 16 * l;
            machine->SetCpuid(0x80000002 + l, sim::kAnySubleaf, sim::CpuidRegs{Le(p), Le(p + 4), Le(p + 8), Le(p + 12)});
        }
    }
};

TEST_F(CpuTest, VendorCodes) {
    MakeMachine("");
    struct Case {
        const char* vendor;
        CpuVendor code;
    } cases[] = {
        {"GenuineIntel", CpuVendorIntel}, {"AuthenticAMD", CpuVendorAmd},   {"CyrixInstead", CpuVendorCyrix},
        {"UMC UMC UMC ", CpuVendorUmc},   {"CentaurHauls", CpuVendorCentaur}, {"RiseRiseRise", CpuVendorRise},
        {"HygonGenuine", CpuVendorOther}, {"genuineintel", CpuVendorOther},
    };
    for (const auto& c : cases) {
        SetVendor(c.vendor);
        TCpuBase cpu;
        EXPECT_EQ(cpu.GetVendor(), c.code) << c.vendor;
        EXPECT_EQ(cpu.IsAmd(), c.code == CpuVendorAmd);
        EXPECT_EQ(cpu.IsIntel(), c.code == CpuVendorIntel);
        // The signature is not taken from leaf 0, so changing the vendor leaves it at 0x000906EA.
        EXPECT_EQ(cpu.GetSignature(), 0x000906EAu);
    }
}

TEST_F(CpuTest, BrandIsTrimmed) {
    MakeMachine("");
    // The expected text drops the leading spaces and the trailing " \x01", ignores everything
    // after the first NUL and keeps the inner tab.
    SetBrand(std::string("   Bracken\tCPU @ 3.2GHz \x01") + std::string(3, '\0') + "junk after NUL");
    TCpuBase cpu;
    EXPECT_EQ(cpu.GetBrandString(), L"Bracken\tCPU @ 3.2GHz");
    EXPECT_EQ(TCpuBase().GetVendorString(), L"GenuineIntel");
}

TEST_F(CpuTest, AmdBoardNeverShowsTheHostBrand) {
    MakeMachine("", "");
    SetVendor("AuthenticAMD");
    SetBrand("Arca Test Processor");
    TCpuBase cpu;
    EXPECT_TRUE(cpu.IsAmd());
    // On an AMD vendor, the brand is exactly the text written into the simulated CPUID leaves.
    EXPECT_EQ(cpu.GetBrandString(), L"Arca Test Processor");
}

TEST_F(CpuTest, V1PlatformTest) {
    struct Case {
        const char* vendor;
        const char* device;
        bool v1;
    } cases[] = {
        {"GenuineIntel", "0x2AC5", false},
        {"GenuineIntel", "0x7A04", true},
        {"AuthenticAMD", "0x2AC5", true},
    };
    for (const auto& c : cases) {
        // The device at 00:1f.0 carries the tested device ID. On Intel, 0x7A04 means V1 and 0x2AC5
        // does not; on AMD, V1 holds whatever the device ID. ResetForTesting drops the cached
        // platform so each case decides afresh.
        MakeMachine("", std::string("\n[pci 00:1f.0]\nid 0x8086 ") + c.device + "\n");
        SetVendor(c.vendor);
        TMBPlatform::ResetForTesting();
        EXPECT_EQ(TMBPlatform::Instance()->IsV1Platform(), c.v1) << c.vendor << " " << c.device;
        TReadWrite::Release();
    }
}
