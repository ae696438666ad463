/*
 * Builds driver images in memory and checks them in two ways: parsing with KvrParseImage, and
 * CheckImage on the registered kernel driver under a faked OS version. An image has an 8-byte
 * magic, four u32 fields (version, architecture, body size and the body's sum), a name at offset
 * 24 of up to 16 bytes, and then the body. The fixture swaps the version configuration per case
 * and restores it after each test.
 */
#include "iodriver/Driverimage.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "iodriver/Kvrdrv.h"
#include "os/DeviceIo.h"
#include "os/Error.h"
#include "os/Version.h"

namespace {

std::vector<u8> MakeImage(u32 version, KvrImageArch arch, const char* name = "KvrDrv202") {
    std::vector<u8> body = {1, 2, 3, 4, 5, 6, 7};
    // The header is zero-filled, so a name shorter than 16 bytes is padded with zeros.
    std::vector<u8> image(KvrImageHeaderSize, 0);
    std::memcpy(image.data(), "NVKDRV\r\n", 8);
    u32 fields[4] = {version, static_cast<u32>(arch), static_cast<u32>(body.size()),
                     KvrImageSum(body.data(), body.size())};
    std::memcpy(image.data() + 8, fields, 16);
    std::strncpy(reinterpret_cast<char*>(image.data() + 24), name, 16);
    image.insert(image.end(), body.begin(), body.end());
    return image;
}

class DriverimageTest : public ::testing::Test {
protected:
    // Restores the real version configuration so a faked architecture does not leak into other
    // tests.
    void TearDown() override { os::ResetVersionConfigForTesting(); }
    void Native(u16 arch, u32 platform = os::VER_PLATFORM_WIN32_NT) {
        os::VersionConfig c = os::DefaultVersionConfig();
        c.NativeArchitecture = arch;
        c.Version.PlatformId = platform;
        os::SetVersionConfigForTesting(c);
    }
    u32 Check(const std::vector<u8>& image) {
        os::KernelDriver* driver = os::FindKernelDriver(KvrDriverName);
        // 0xFFFFFFFF when no driver is registered under that name, so the expectation fails
        // instead of dereferencing null.
        return driver ? driver->CheckImage(image.data(), image.size()) : 0xFFFFFFFF;
    }
};

TEST_F(DriverimageTest, ParsesOnlyWholeIntactImages) {
    KvrImageInfo info;
    auto image = MakeImage(KvrImageVersion, KvrImageArch::X64);
    ASSERT_TRUE(KvrParseImage(image.data(), image.size(), info));
    EXPECT_EQ(info.Arch, KvrImageArch::X64);
    EXPECT_EQ(info.BodySize, 7u);

    auto tampered = image;
    // The last byte belongs to the body, so the stored sum no longer matches.
    tampered.back() ^= 1;
    EXPECT_FALSE(KvrParseImage(tampered.data(), tampered.size(), info));
    auto cut = image;
    cut.pop_back();
    EXPECT_FALSE(KvrParseImage(cut.data(), cut.size(), info));
    // The name field ends at offset 40, so 39 bytes cannot hold a whole header.
    EXPECT_FALSE(KvrParseImage(image.data(), 39, info));
    auto other = MakeImage(KvrImageVersion, KvrImageArch::X64, "OtherDrv");
    EXPECT_FALSE(KvrParseImage(other.data(), other.size(), info));
    EXPECT_FALSE(KvrParseImage(nullptr, 100, info));
}

// An image passes only when its architecture matches the faked native architecture and platform;
// the Vxd kind is accepted only on the WIN32_WINDOWS platform. A version other than
// KvrImageVersion is a bad format.
TEST_F(DriverimageTest, DriverAcceptsItsImageForTheNativeArchitectureOnly) {
    struct Case {
        u16 native;
        u32 platform;
        KvrImageArch arch;
        u32 version;
        u32 expected;
    } cases[] = {
        {os::PROCESSOR_ARCHITECTURE_AMD64, os::VER_PLATFORM_WIN32_NT, KvrImageArch::X64, KvrImageVersion, os::ERROR_SUCCESS},
        {os::PROCESSOR_ARCHITECTURE_AMD64, os::VER_PLATFORM_WIN32_NT, KvrImageArch::X86, KvrImageVersion, os::ERROR_EXE_MACHINE_TYPE_MISMATCH},
        {os::PROCESSOR_ARCHITECTURE_INTEL, os::VER_PLATFORM_WIN32_NT, KvrImageArch::X86, KvrImageVersion, os::ERROR_SUCCESS},
        {os::PROCESSOR_ARCHITECTURE_IA64, os::VER_PLATFORM_WIN32_NT, KvrImageArch::Ia64, KvrImageVersion, os::ERROR_SUCCESS},
        {os::PROCESSOR_ARCHITECTURE_INTEL, os::VER_PLATFORM_WIN32_WINDOWS, KvrImageArch::Vxd, KvrImageVersion, os::ERROR_SUCCESS},
        {os::PROCESSOR_ARCHITECTURE_INTEL, os::VER_PLATFORM_WIN32_WINDOWS, KvrImageArch::X86, KvrImageVersion, os::ERROR_EXE_MACHINE_TYPE_MISMATCH},
        {os::PROCESSOR_ARCHITECTURE_ARM64, os::VER_PLATFORM_WIN32_NT, KvrImageArch::X64, KvrImageVersion, os::ERROR_EXE_MACHINE_TYPE_MISMATCH},
        {os::PROCESSOR_ARCHITECTURE_AMD64, os::VER_PLATFORM_WIN32_NT, KvrImageArch::X64, 0x0201, os::ERROR_BAD_EXE_FORMAT},
    };
    for (const auto& c : cases) {
        Native(c.native, c.platform);
        EXPECT_EQ(Check(MakeImage(c.version, c.arch)), c.expected)
            << c.native << "/" << c.platform << "/" << static_cast<u32>(c.arch);
    }
    // Four bytes without the image magic are refused as a bad format.
    EXPECT_EQ(Check({'M', 'Z', 0, 0}), os::ERROR_BAD_EXE_FORMAT);
}

}  // namespace
