/*
 * Tests TOsVersion against a simulated system. Each case sets a VersionConfig holding the version
 * record, native and process architecture, processor count, product type, the R2 flag and which
 * optional system queries exist. It then builds a TOsVersion and checks its flags, its name text
 * and its architecture and WOW64 answers. The Rows table walks platform, version, product-type,
 * suite and architecture cases, including versions such as 5.3, 6.4 and 10.1 whose names carry no
 * release words. TearDown clears the test config and the shared instance, so each test starts from
 * the default system.
 */
#include "common/Osversion.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "os/Version.h"
#include "os/testing/ScopedSysroot.h"

namespace {

using namespace os;

// Short names keep the Rows table to one line per case.
constexpr u16 X86 = PROCESSOR_ARCHITECTURE_INTEL;
constexpr u16 X64 = PROCESSOR_ARCHITECTURE_AMD64;
constexpr u16 IA64 = PROCESSOR_ARCHITECTURE_IA64;
constexpr u8 WS = VER_NT_WORKSTATION;
constexpr u8 SRV = VER_NT_SERVER;

// One test case: Why labels the trace, and the middle fields become the simulated system. Flags is
// the expected GetFlags(0xFFFF) and Name the expected name text.
struct Row {
    const char* Why;
    u32 Platform, Major, Minor, Build;
    const char* Csd;
    u8 ProductType;
    u16 Suite;
    u16 Arch;
    u32 ProductInfo;
    bool ServerR2;
    u32 Flags;
    const char* Name;
};

// Native and process architecture are set equal, so no row runs as WOW64. The processor count is
// fixed at 4 for the check in the loop.
VersionConfig ConfigOf(const Row& r) {
    VersionConfig c;
    c.Version.PlatformId = r.Platform;
    c.Version.MajorVersion = r.Major;
    c.Version.MinorVersion = r.Minor;
    c.Version.BuildNumber = r.Build;
    c.Version.CsdVersion = r.Csd;
    c.Version.ProductType = r.ProductType;
    c.Version.SuiteMask = r.Suite;
    c.NativeArchitecture = r.Arch;
    c.ProcessArchitecture = r.Arch;
    c.ProcessorCount = 4;
    c.ProductInfo = r.ProductInfo;
    c.ServerR2 = r.ServerR2;
    return c;
}

class OsVersionTest : public ::testing::Test {
protected:
    // Without a version.conf the simulated system is the default one, as
    // DefaultSystemIsWindows10X64 shows.
    os::testing::ScopedSysroot sysroot;  // no version.conf: the default system
    void TearDown() override {
        ResetVersionConfigForTesting();
        TOsVersion::ResetForTesting();
    }
};

// clang-format off
const Row Rows[] = {
    {"Win32s", 0, 3, 10, 0, "", 0, 0, X86, 0, false, 0, "Microsoft Windows  (build 0)"},
    {"95", 1, 4, 0, 950, "", 0, 0, X86, 0, false, 0x10, "Microsoft Windows 95  (build 950)"},
    {"95 OSR2 B", 1, 4, 0, 1111, "B", 0, 0, X86, 0, false, 0x10, "Microsoft Windows 95 OSR2  B (build 1111)"},
    {"95 OSR2 C", 1, 4, 0, 1212, "C", 0, 0, X86, 0, false, 0x10, "Microsoft Windows 95 OSR2  C (build 1212)"},
    {"98", 1, 4, 10, 1998, "", 0, 0, X86, 0, false, 0x10, "Microsoft Windows 98  (build 1998)"},
    {"98 SE", 1, 4, 10, 2222, "A", 0, 0, X86, 0, false, 0x10, "Microsoft Windows 98 SE  A (build 2222)"},
    {"Me", 1, 4, 90, 3000, "", 0, 0, X86, 0, false, 0x10, "Microsoft Windows Me  (build 3000)"},
    {"9x other minor", 1, 4, 50, 1, "", 0, 0, X86, 0, false, 0x10, "Microsoft  (build 1)"},
    {"9x major 5", 1, 5, 0, 1, "", 0, 0, X86, 0, false, 0, "Microsoft  (build 1), 32-bit"},
    {"NT4", 2, 4, 0, 1381, "Service Pack 6", WS, 0, X86, 0, false, 0, "Microsoft  Service Pack 6 (build 1381)"},
    {"2000 Pro", 2, 5, 0, 2195, "", WS, 0, X86, 0, false, 0x20, "Microsoft Windows 2000 Professional (build 2195), 32-bit"},
    {"2000 DC", 2, 5, 0, 2195, "", SRV, VER_SUITE_DATACENTER | VER_SUITE_ENTERPRISE, X86, 0, false, 0x20, "Microsoft Windows 2000 Datacenter Server (build 2195), 32-bit"},
    {"2000 Adv", 2, 5, 0, 2195, "", SRV, VER_SUITE_ENTERPRISE, X86, 0, false, 0x20, "Microsoft Windows 2000 Advanced Server (build 2195), 32-bit"},
    {"2000 Srv", 2, 5, 0, 2195, "", SRV, 0, X86, 0, false, 0x20, "Microsoft Windows 2000 Server (build 2195), 32-bit"},
    {"XP Pro", 2, 5, 1, 2600, "Service Pack 3", WS, 0, X86, 0, false, 0x20, "Microsoft Windows XP Professional Service Pack 3 (build 2600), 32-bit"},
    {"XP Home", 2, 5, 1, 2600, "", WS, VER_SUITE_PERSONAL, X86, 0, false, 0x20, "Microsoft Windows XP Home Edition (build 2600), 32-bit"},
    {"XP x64", 2, 5, 2, 3790, "", WS, 0, X64, 0, false, 0x21, "Microsoft Windows XP Professional x64 Edition (build 3790), 64-bit"},
    {"2003 R2", 2, 5, 2, 3790, "", SRV, 0, X86, 0, true, 0x20, "Microsoft Windows Server 2003 R2, Standard Edition (build 3790), 32-bit"},
    {"Storage", 2, 5, 2, 3790, "", SRV, VER_SUITE_STORAGE_SERVER, X86, 0, false, 0x20, "Microsoft Windows Storage Server 2003Standard Edition (build 3790), 32-bit"},
    {"Home Server", 2, 5, 2, 3790, "", SRV, VER_SUITE_WH_SERVER, X86, 0, false, 0x20, "Microsoft Windows Home ServerStandard Edition (build 3790), 32-bit"},
    {"2003 IA64 DC", 2, 5, 2, 3790, "", SRV, VER_SUITE_DATACENTER, IA64, 0, false, 0x22, "Microsoft Windows Server 2003, Datacenter Edition for Itanium-based Systems (build 3790), 64-bit"},
    {"2003 IA64 Ent", 2, 5, 2, 3790, "", SRV, VER_SUITE_ENTERPRISE, IA64, 0, false, 0x22, "Microsoft Windows Server 2003, Enterprise Edition for Itanium-based Systems (build 3790), 64-bit"},
    {"2003 IA64", 2, 5, 2, 3790, "", SRV, 0, IA64, 0, false, 0x22, "Microsoft Windows Server 2003,  (build 3790), 64-bit"},
    {"2003 x64 DC", 2, 5, 2, 3790, "", SRV, VER_SUITE_DATACENTER, X64, 0, false, 0x21, "Microsoft Windows Server 2003, Datacenter x64 Edition (build 3790), 64-bit"},
    {"2003 x64 Ent", 2, 5, 2, 3790, "", SRV, VER_SUITE_ENTERPRISE, X64, 0, false, 0x21, "Microsoft Windows Server 2003, Enterprise x64 Edition (build 3790), 64-bit"},
    {"2003 x64 Std", 2, 5, 2, 3790, "", SRV, 0, X64, 0, false, 0x21, "Microsoft Windows Server 2003, Standard x64 Edition (build 3790), 64-bit"},
    {"2003 Cluster", 2, 5, 2, 3790, "", SRV, VER_SUITE_COMPUTE_SERVER | VER_SUITE_DATACENTER, X86, 0, false, 0x20, "Microsoft Windows Server 2003, Compute Cluster Edition (build 3790), 32-bit"},
    {"2003 DC", 2, 5, 2, 3790, "", SRV, VER_SUITE_DATACENTER | VER_SUITE_ENTERPRISE, X86, 0, false, 0x20, "Microsoft Windows Server 2003, Datacenter Edition (build 3790), 32-bit"},
    {"2003 Ent", 2, 5, 2, 3790, "", SRV, VER_SUITE_ENTERPRISE | VER_SUITE_BLADE, X86, 0, false, 0x20, "Microsoft Windows Server 2003, Enterprise Edition (build 3790), 32-bit"},
    {"2003 Web", 2, 5, 2, 3790, "", SRV, VER_SUITE_BLADE, X86, 0, false, 0x20, "Microsoft Windows Server 2003, Web Edition (build 3790), 32-bit"},
    {"2003 Std", 2, 5, 2, 3790, "", SRV, 0, X86, 0, false, 0x20, "Microsoft Windows Server 2003, Standard Edition (build 3790), 32-bit"},
    {"5.3", 2, 5, 3, 1, "", WS, 0, X64, 0, false, 0x21, "Microsoft  (build 1), 64-bit"},
    {"Vista", 2, 6, 0, 6002, "Service Pack 2", WS, 0, X86, 1, false, 0x40, "Microsoft Windows Vista Ultimate Edition Service Pack 2 (build 6002), 32-bit"},
    {"2008", 2, 6, 0, 6001, "", SRV, 0, X64, 8, false, 0x41, "Microsoft Windows Server 2008 Datacenter Edition (build 6001), 64-bit"},
    {"7", 2, 6, 1, 7601, "", WS, 0, X64, 3, false, 0xC1, "Microsoft Windows 7 Home Premium Edition (build 7601), 64-bit"},
    {"2008 R2", 2, 6, 1, 7600, "", SRV, 0, X64, 7, false, 0xC1, "Microsoft Windows Server 2008 R2 Standard Edition (build 7600), 64-bit"},
    {"8", 2, 6, 2, 9200, "", WS, 0, X86, 48, false, 0x1C0, "Microsoft Windows 8 Professional (build 9200), 32-bit"},
    {"8 server", 2, 6, 2, 9200, "", SRV, 0, X64, 7, false, 0x1C1, "Microsoft Windows 8 Standard Edition (build 9200), 64-bit"},
    {"8.1", 2, 6, 3, 9600, "", WS, 0, X64, 48, false, 0x2C1, "Microsoft Windows 8.1 Professional (build 9600), 64-bit"},
    {"6.4", 2, 6, 4, 9841, "", WS, 0, X64, 48, false, 0x01, "Microsoft Professional (build 9841), 64-bit"},
    {"10 last build", 2, 10, 0, 21999, "", WS, 0, X64, 48, false, 0x4C1, "Microsoft Windows 10 Professional (build 21999), 64-bit"},
    {"11 first build", 2, 10, 0, 22000, "", WS, 0, X64, 48, false, 0x8C1, "Microsoft Windows 11 Professional (build 22000), 64-bit"},
    {"10 x86", 2, 10, 0, 19045, "", WS, 0, X86, 4, false, 0x4C0, "Microsoft Windows 10 Enterprise Edition (build 19045), 32-bit"},
    {"server 10", 2, 10, 0, 26100, "", SRV, 0, X64, 8, false, 0x4C1, "Microsoft Datacenter Edition (build 26100), 64-bit"},
    {"unknown product", 2, 10, 0, 19045, "", WS, 0, X64, 101, false, 0x4C1, "Microsoft Windows 10  (build 19045), 64-bit"},
    {"10.1", 2, 10, 1, 30000, "", WS, 0, X64, 48, false, 0x01, "Microsoft Professional (build 30000), 64-bit"},
    {"ARM64", 2, 10, 0, 22631, "", WS, 0, PROCESSOR_ARCHITECTURE_ARM64, 48, false, 0x8C0, "Microsoft Windows 11 Professional (build 22631)"},
    {"major 7", 2, 7, 0, 1, "", WS, 0, X64, 48, false, 0x01, "Microsoft  (build 1), 64-bit"},
    {"major 11", 2, 11, 0, 1, "", WS, 0, X86, 48, false, 0, "Microsoft  (build 1), 32-bit"},
    {"unknown platform", 3, 10, 0, 1, "", WS, 0, X64, 48, false, 0x01, "Microsoft  (build 1), 64-bit"},
    {"98 on x64 hardware", 1, 4, 10, 1998, "", 0, 0, X64, 0, false, 0x10, "Microsoft Windows 98  (build 1998)"},
    {"5.2 workstation x86", 2, 5, 2, 3790, "", WS, 0, X86, 0, false, 0x20, "Microsoft Windows Server 2003,  (build 3790), 32-bit"},
    {"5.2 workstation IA64", 2, 5, 2, 3790, "", WS, VER_SUITE_DATACENTER, IA64, 0, false, 0x22, "Microsoft Windows Server 2003,  (build 3790), 64-bit"},
    {"2003 R2 x64 Ent SP2", 2, 5, 2, 3790, "Service Pack 2", SRV, VER_SUITE_ENTERPRISE, X64, 0, true, 0x21, "Microsoft Windows Server 2003 R2, Enterprise x64 Edition Service Pack 2 (build 3790), 64-bit"},
    {"2008 x86 no edition", 2, 6, 0, 6001, "", SRV, 0, X86, 0, false, 0x40, "Microsoft Windows Server 2008  (build 6001), 32-bit"},
    {"2008 R2 IA64", 2, 6, 1, 7600, "", SRV, 0, IA64, 15, false, 0xC2, "Microsoft Windows Server 2008 R2 Enterprise Edition for Itanium-based Systems (build 7600), 64-bit"},
    {"10 domain controller", 2, 10, 0, 22000, "", VER_NT_DOMAIN_CONTROLLER, 0, X64, 8, false, 0x4C1, "Microsoft Datacenter Edition (build 22000), 64-bit"},
    {"build as signed", 2, 10, 0, 0x80000000u, "", SRV, 0, X64, 0, false, 0x4C1, "Microsoft  (build -2147483648), 64-bit"},
};
// clang-format on

TEST_F(OsVersionTest, EveryRowOfTheVersionTable) {
    // Each row gets a fresh TOsVersion built from its own config. Among the cases: 9x rows of
    // major version 4 add no bitness, even on x64 hardware. Build 21999 still names Windows 10,
    // while 22000 names Windows 11. Server product types on version 10 name no Windows release.
    // The ARM64 row gets no bitness and neither architecture bit. A build of 0x80000000 prints as
    // a signed number.
    for (const Row& r : Rows) {
        SCOPED_TRACE(r.Why);
        SetVersionConfigForTesting(ConfigOf(r));
        TOsVersion v;
        // Masking with 0xFFFF compares the whole expected value, since every expected flag in the
        // table fits in 16 bits.
        EXPECT_EQ(v.GetFlags(0xFFFF), r.Flags);
        EXPECT_STREQ(v.Name, r.Name);
        EXPECT_EQ(v.GetProcessorCount(), 4u);
        // Bit 0 of the expected flags marks x64 and bit 1 Itanium: XP x64 expects 0x21, and the
        // Itanium rows expect 0x22.
        EXPECT_EQ(v.IsX64(), (r.Flags & 1) != 0);
        EXPECT_EQ(v.IsIA64(), (r.Flags & 2) != 0);
    }
}

// Product info values map to edition texts on the default Windows 10 system. Values without a text
// (0, 5, 16, 49, 101) leave the edition empty, so two blanks stand before the build.
TEST_F(OsVersionTest, EveryEditionText) {
    const std::pair<u32, const char*> editions[] = {
        {1, "Ultimate Edition"}, {2, "Home Basic Edition"}, {3, "Home Premium Edition"},
        {4, "Enterprise Edition"}, {6, "Business Edition"}, {7, "Standard Edition"},
        {8, "Datacenter Edition"}, {9, "Small Business Server"}, {10, "Enterprise Edition"},
        {11, "Starter Edition"}, {12, "Datacenter Edition (core installation)"},
        {13, "Standard Edition (core installation)"}, {14, "Enterprise Edition (core installation)"},
        {15, "Enterprise Edition for Itanium-based Systems"}, {17, "Web Server Edition"},
        {18, "Cluster Server Edition"}, {25, "Small Business Server Premium Edition"}, {48, "Professional"},
        {0, ""}, {5, ""}, {16, ""}, {49, ""}, {101, ""}};
    for (const auto& [type, text] : editions) {
        SCOPED_TRACE(type);
        VersionConfig c = DefaultVersionConfig();
        c.ProductInfo = type;
        SetVersionConfigForTesting(c);
        TOsVersion v;
        EXPECT_EQ(std::string(v.Name), std::string("Microsoft Windows 10 ") + text + " (build 19045), 64-bit");
    }
}

// The default system is 64-bit Windows 10 Professional, build 19045, with eight processors, run by
// a native 64-bit process.
TEST_F(OsVersionTest, DefaultSystemIsWindows10X64) {
    TOsVersion* v = TOsVersion::Instance();
    EXPECT_EQ(v->GetFlags(0xFFFF), 0x4C1u);
    EXPECT_STREQ(v->GetName(), "Microsoft Windows 10 Professional (build 19045), 64-bit");
    EXPECT_EQ(v->GetProcessorCount(), 8u);
    EXPECT_TRUE(v->IsNotWow64());
}

// When the version query fails, the object keeps its zeroed state: an empty name, no flags and no
// processor count.
TEST_F(OsVersionTest, FailedVersionQueryLeavesAnEmptyObject) {
    VersionConfig c = DefaultVersionConfig();
    c.QueryFails = true;
    SetVersionConfigForTesting(c);
    TOsVersion v;
    EXPECT_STREQ(v.Name, "");
    EXPECT_EQ(v.GetFlags(0xFFFFFFFF), 0u);
    EXPECT_EQ(v.GetProcessorCount(), 0u);
    EXPECT_LT(v.GetFlags(0xFFFF), 16u);
}

TEST_F(OsVersionTest, Wow64AndMissingFunctions) {
    VersionConfig c = DefaultVersionConfig();
    c.ProcessArchitecture = X86;  // a 32-bit program on 64-bit Windows
    c.ProcessorCount = 16;
    SetVersionConfigForTesting(c);
    {
        // Flags and bitness follow the native architecture, while IsNotWow64 turns false because
        // the process architecture differs.
        TOsVersion v;
        EXPECT_EQ(v.GetFlags(0xFFFF), 0x4C1u);
        EXPECT_TRUE(v.IsX64());
        EXPECT_FALSE(v.IsNotWow64());
        EXPECT_EQ(v.GetProcessorCount(), 16u);
    }
    // Without the native query the process's own view decides.
    c.HasGetNativeSystemInfo = false;
    SetVersionConfigForTesting(c);
    {
        TOsVersion v;
        // The x64 bit is gone and the name says 32-bit, since the process's x86 view is all that
        // remains.
        EXPECT_EQ(v.GetFlags(0xFFFF), 0x4C0u);
        EXPECT_STREQ(v.Name, "Microsoft Windows 10 Professional (build 19045), 32-bit");
        EXPECT_EQ(v.GetProcessorCount(), 16u);
    }
    // Without the product query there is no edition; without the WOW64 query no WOW64.
    c.HasGetProductInfo = false;
    c.HasIsWow64Process = false;
    SetVersionConfigForTesting(c);
    {
        TOsVersion v;
        EXPECT_STREQ(v.Name, "Microsoft Windows 10  (build 19045), 32-bit");
        // With the WOW64 query missing, IsNotWow64 answers true even for this 32-bit process on
        // 64-bit Windows.
        EXPECT_TRUE(v.IsNotWow64());
    }
    // A 32-bit Windows: no WOW64.
    c = DefaultVersionConfig();
    // With both views x86, the flags lose the x64 bit and IsNotWow64 is true.
    c.NativeArchitecture = c.ProcessArchitecture = X86;
    SetVersionConfigForTesting(c);
    TOsVersion v;
    EXPECT_EQ(v.GetFlags(0xFFFF), 0x4C0u);
    EXPECT_FALSE(v.IsX64());
    EXPECT_TRUE(v.IsNotWow64());
}

// v is built from the default config, then the config changes to a 32-bit process. IsNotWow64
// follows the change, so its answer is not a value kept from construction.
TEST_F(OsVersionTest, IsNotWow64AsksAnewEachTime) {
    TOsVersion v;
    EXPECT_TRUE(v.IsNotWow64());
    VersionConfig c = DefaultVersionConfig();
    c.ProcessArchitecture = X86;
    SetVersionConfigForTesting(c);
    EXPECT_FALSE(v.IsNotWow64());
}

// A 400-character service-pack text makes the name too long. It is cut to 255 characters with a
// zero at index 255, and the leading words stay intact.
TEST_F(OsVersionTest, LongNameIsCutAt255Characters) {
    VersionConfig c = DefaultVersionConfig();
    c.Version.CsdVersion = std::string(400, 'S');
    SetVersionConfigForTesting(c);
    TOsVersion v;
    EXPECT_EQ(std::strlen(v.Name), 255u);
    EXPECT_EQ(std::string(v.Name).substr(0, 34), "Microsoft Windows 10 Professional ");
    EXPECT_EQ(v.Name[255], '\0');
}

// Instance detects the system once, so changing the config to build 22631 has no effect until
// ResetForTesting. After the reset the flags become 0x8C1, the value the table gives to Windows 11
// x64.
TEST_F(OsVersionTest, InstanceIsSharedUntilReset) {
    TOsVersion* first = TOsVersion::Instance();
    EXPECT_EQ(TOsVersion::Instance(), first);
    EXPECT_EQ(first->GetFlags(0xFFFF), 0x4C1u);
    VersionConfig c = DefaultVersionConfig();
    c.Version.BuildNumber = 22631;
    SetVersionConfigForTesting(c);
    EXPECT_EQ(TOsVersion::Instance()->GetFlags(0xFFFF), 0x4C1u);  // detected once
    TOsVersion::ResetForTesting();
    EXPECT_EQ(TOsVersion::Instance()->GetFlags(0xFFFF), 0x8C1u);
}

}  // namespace
