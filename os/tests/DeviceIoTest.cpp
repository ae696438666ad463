/*
 * Tests device I/O. A test driver registered at start-up is loaded for a handle opened with the
 * "\\.\" prefix on its driver file: Start on open, Stop on close, with control codes answered by
 * its device object. It also checks refusal of an unknown image, control on handles that are not
 * devices, and port and CPUID calls without hardware. Each test runs in its own sysroot.
 */
#include "os/DeviceIo.h"

#include <cstring>
#include <gtest/gtest.h>

#include "os/Error.h"
#include "os/Files.h"
#include "os/Sysroot.h"
#include "os/testing/ScopedSysroot.h"

namespace {

// Answers only code 7 with a 4-byte output buffer or larger, writing "done"; anything else sets
// ERROR_INVALID_FUNCTION.
class CountingDevice : public os::DeviceObject {
public:
    bool Control(u32 code, const void*, u32, void* out, u32 outSize, u32* returned) override {
        if (code != 7 || outSize < 4) {
            os::SetLastError(os::ERROR_INVALID_FUNCTION);
            return false;
        }
        std::memcpy(out, "done", 4);
        *returned = 4;
        return true;
    }
};

// A 9x-style driver loaded from its file for each handle.
class VxdDriver : public os::KernelDriver {
public:
    const char* Name() const override { return "VxdDrv"; }
    // Accepts only the 3-byte image "VXD"; anything else is ERROR_BAD_EXE_FORMAT.
    u32 CheckImage(const u8* image, size_t size) const override {
        return size == 3 && std::memcmp(image, "VXD", 3) == 0 ? os::ERROR_SUCCESS : os::ERROR_BAD_EXE_FORMAT;
    }
    u32 Start() override { return ++live, os::ERROR_SUCCESS; }
    void Stop() override { --live; }
    std::shared_ptr<os::DeviceObject> Open(u32*) override { return std::make_shared<CountingDevice>(); }
    // Counts starts minus stops, so the test can see the driver running only while its handle is
    // open.
    int live = 0;
};

VxdDriver vxd;
// Registers during static initialisation, before any test runs.
const bool registered = os::RegisterKernelDriver(&vxd);

class DeviceIoTest : public ::testing::Test {
protected:
    // Each test gets its own sysroot, so the driver files it writes land apart from other tests.
    os::testing::ScopedSysroot sysroot;
};

TEST_F(DeviceIoTest, DeviceFileIsLoadedForItsHandleOnly) {
    std::string path = os::SysPath("VxdDrv.vxd");
    os::WriteWholeFile(path, "VXD", 3);
    os::Handle device = os::CreateFile(std::string("\\\\.\\") + path, 0, 0, 0, os::FILE_FLAG_DELETE_ON_CLOSE);
    ASSERT_NE(device, os::InvalidHandle);
    // Opening the handle started the driver once.
    EXPECT_EQ(vxd.live, 1);
    char out[4];
    u32 returned = 0;
    EXPECT_TRUE(os::DeviceIoControl(device, 7, nullptr, 0, out, 4, &returned));
    EXPECT_EQ(std::string(out, 4), "done");
    EXPECT_FALSE(os::DeviceIoControl(device, 8, nullptr, 0, out, 4, &returned));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_FUNCTION);
    // A failed control call leaves `returned` at 0.
    EXPECT_EQ(returned, 0u);
    os::CloseHandle(device);
    EXPECT_EQ(vxd.live, 0);
    // Closing stops the driver, and the delete-on-close flag leaves the driver file in place.
    EXPECT_TRUE(os::FileExists(path));
}

TEST_F(DeviceIoTest, UnknownImageIsRefused) {
    std::string path = os::SysPath("Other.vxd");
    os::WriteWholeFile(path, "XYZ", 3);
    EXPECT_EQ(os::CreateFile(std::string("\\\\.\\") + path, 0, 0, 0, 0), os::InvalidHandle);
    EXPECT_EQ(os::GetLastError(), os::ERROR_BAD_EXE_FORMAT);
}

TEST_F(DeviceIoTest, ControlNeedsADeviceHandle) {
    char out[4];
    // Starts at 9 so the test can see the failed call set it to 0.
    u32 returned = 9;
    EXPECT_FALSE(os::DeviceIoControl(os::InvalidHandle, 7, nullptr, 0, out, 4, &returned));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE);
    EXPECT_EQ(returned, 0u);
    os::Handle file = os::CreateFile(os::SysPath("plain"), os::GENERIC_WRITE, 0, os::CREATE_ALWAYS, 0);
    ASSERT_NE(file, os::InvalidHandle);
    EXPECT_FALSE(os::DeviceIoControl(file, 7, nullptr, 0, out, 4, &returned));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE);
    os::CloseHandle(file);
}

// Without hardware access PortIn fails and reads all ones, PortOut fails and Cpuid fails with
// every register zeroed.
TEST_F(DeviceIoTest, WithoutHardwarePortsReadAllOnes) {
    u32 value = 0;
    EXPECT_FALSE(os::PortIn(0x80, 1, value));
    EXPECT_EQ(value, 0xFFFFFFFFu);
    EXPECT_FALSE(os::PortOut(0x80, 1, 0));
    u32 regs[4] = {1, 2, 3, 4};
    EXPECT_FALSE(os::Cpuid(0, 0, regs));
    EXPECT_EQ(regs[0] | regs[1] | regs[2] | regs[3], 0u);
}

}  // namespace
