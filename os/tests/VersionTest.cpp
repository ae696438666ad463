/*
 * Checks the emulated version and system-information queries. It covers built-in defaults, values
 * read from version.conf in the sysroot, a processor count taken from registered Hardware, and a
 * test override that replaces the whole configuration. TearDown clears any override, so the next
 * test starts from the file or the defaults.
 */
#include "os/Version.h"

#include <fstream>
#include <gtest/gtest.h>

#include "os/DeviceIo.h"
#include "os/Sysroot.h"
#include "os/testing/ScopedSysroot.h"

namespace {

class VersionTest : public ::testing::Test {
protected:
    os::testing::ScopedSysroot sysroot;
    void TearDown() override { os::ResetVersionConfigForTesting(); }
};

TEST_F(VersionTest, DefaultIsA64BitWindows10Workstation) {
    os::VersionRecord v;
    ASSERT_TRUE(os::GetVersionEx(v));
    EXPECT_EQ(v.MajorVersion, 10u);
    EXPECT_EQ(v.MinorVersion, 0u);
    EXPECT_EQ(v.BuildNumber, 19045u);
    EXPECT_EQ(v.PlatformId, os::VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(v.ProductType, os::VER_NT_WORKSTATION);

    os::SystemInfo info;
    ASSERT_NE(os::FindGetNativeSystemInfo(), nullptr);
    os::FindGetNativeSystemInfo()(info);
    EXPECT_EQ(info.ProcessorArchitecture, os::PROCESSOR_ARCHITECTURE_AMD64);
    EXPECT_EQ(info.NumberOfProcessors, 8u);

    // Starts as true so that the call must actively report false.
    bool wow64 = true;
    ASSERT_NE(os::FindIsWow64Process(), nullptr);
    EXPECT_TRUE(os::FindIsWow64Process()(&wow64));
    EXPECT_FALSE(wow64);
}

TEST_F(VersionTest, ConfigFileSetsTheFieldsAndIgnoresBadLines) {
    {
        std::ofstream out(os::SysPath("version.conf"));
        // Lines are key=value with optional spaces around '='. A comment, a line without '=', an
        // unknown key and an unparsable value are all ignored, so minor stays 1 despite
        // minor=bogus.
        out << "# a 32-bit program on 64-bit Windows XP\n"
            << "major = 5\nminor=1\nbuild=2600\nplatform=2\n"
            << "csd=Service Pack 3\nsuite=0x200\n"
            << "native_arch=9\nprocess_arch=0\nprocessors=2\n"
            << "has_product_info=0\n"
            << "minor=bogus\nno equals sign\nunknown=1\n";
    }
    os::VersionRecord v;
    ASSERT_TRUE(os::GetVersionEx(v));
    EXPECT_EQ(v.MajorVersion, 5u);
    EXPECT_EQ(v.MinorVersion, 1u);
    EXPECT_EQ(v.BuildNumber, 2600u);
    EXPECT_EQ(v.CsdVersion, "Service Pack 3");
    EXPECT_EQ(v.SuiteMask, 0x200);
    // has_product_info=0 makes the lookup return null.
    EXPECT_EQ(os::FindGetProductInfo(), nullptr);

    os::SystemInfo own;
    os::GetSystemInfo(own);
    // GetSystemInfo describes the calling process, so process_arch decides the architecture here.
    // With these settings IsWow64Process also reports true.
    EXPECT_EQ(own.ProcessorArchitecture, os::PROCESSOR_ARCHITECTURE_INTEL);
    EXPECT_EQ(own.NumberOfProcessors, 2u);
    bool wow64 = false;
    os::FindIsWow64Process()(&wow64);
    EXPECT_TRUE(wow64);
}

// A machine of two processor groups, three processors each.
class SixProcessors : public os::Hardware {
public:
    bool PortIn(u16, u8, u32&) override { return false; }
    bool PortOut(u16, u8, u32) override { return false; }
    bool Cpuid(u32, u32, u32*) override { return false; }
    bool ProcessorGroups(std::vector<u32>& perGroup) override {
        perGroup = {3, 3};
        return true;
    }
};

TEST_F(VersionTest, ProcessorCountIsTheMachinesUnlessTheFileNamesOne) {
    SixProcessors machine;
    // Registered hardware supplies the processor count, 3 + 3 = 6, for both the process view and
    // the native view.
    os::RegisterHardware(&machine);
    os::SystemInfo info;
    os::GetSystemInfo(info);
    EXPECT_EQ(info.NumberOfProcessors, 6u);
    os::FindGetNativeSystemInfo()(info);
    EXPECT_EQ(info.NumberOfProcessors, 6u);

    // The temporary stream is destroyed, flushing the file, at the end of this statement. The next
    // GetSystemInfo reads the file again, and its 2 replaces the hardware's 6.
    std::ofstream(os::SysPath("version.conf")) << "processors=2\n";
    os::GetSystemInfo(info);
    EXPECT_EQ(info.NumberOfProcessors, 2u);
    // Hardware registration is process-wide and TearDown does not undo it, so the test removes it
    // itself.
    os::RegisterHardware(nullptr);
}

TEST_F(VersionTest, TestOverrideReplacesEverything) {
    os::VersionConfig c = os::DefaultVersionConfig();
    c.QueryFails = true;
    c.HasGetNativeSystemInfo = false;
    c.HasIsWow64Process = false;
    c.ProductInfo = 8;
    c.ServerR2 = true;
    os::SetVersionConfigForTesting(c);

    os::VersionRecord v;
    v.BuildNumber = 1234;
    // With QueryFails set, the call returns false and leaves the record as it was, keeping the
    // preset 1234.
    EXPECT_FALSE(os::GetVersionEx(v));
    EXPECT_EQ(v.BuildNumber, 1234u);
    EXPECT_EQ(os::FindGetNativeSystemInfo(), nullptr);
    EXPECT_EQ(os::FindIsWow64Process(), nullptr);
    EXPECT_EQ(os::GetSystemMetricsServerR2(), 1);
    u32 type = 0;
    ASSERT_NE(os::FindGetProductInfo(), nullptr);
    EXPECT_TRUE(os::FindGetProductInfo()(6, 1, 0, 0, &type));
    EXPECT_EQ(type, 8u);

    // After the reset the query succeeds again.
    os::ResetVersionConfigForTesting();
    EXPECT_TRUE(os::GetVersionEx(v));
}

}  // namespace
