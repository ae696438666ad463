/*
 * Exercises the service manager with a kernel driver registered during static initialization.
 * Tests create a demand-start service whose image file is written into the fixture's sysroot. They
 * then start and stop the service and open its device through CreateFile. FakeDriver accepts one
 * eight-byte image and counts calls to Start and Stop. An EchoDevice stands behind each opened
 * device handle. The driver object and the administrator override are process-wide, so SetUp and
 * TearDown reset them and each test begins with zero counts and the default administrator check.
 */
#include "os/Services.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/DeviceIo.h"
#include "os/Error.h"
#include "os/Files.h"
#include "os/Sysroot.h"
#include "os/testing/ScopedSysroot.h"

namespace {

// The eight image bytes FakeDriver accepts. SetUp writes exactly these to the image path, so
// StartService succeeds unless a test replaces the file.
constexpr char kImage[] = "FAKEIMG1";

class EchoDevice : public os::DeviceObject {
public:
    // Echoes the input into the output. With "abc" (3 bytes) and a 4-byte buffer it copies 3 bytes
    // and reports 3. An input larger than the output fails with ERROR_INSUFFICIENT_BUFFER and
    // copies nothing.
    bool Control(u32 code, const void* in, u32 inSize, void* out, u32 outSize, u32* returned) override {
        if (inSize > outSize) {
            os::SetLastError(os::ERROR_INSUFFICIENT_BUFFER);
            return false;
        }
        std::memcpy(out, in, inSize);
        *returned = inSize;
        return true;
    }
};

// A driver that knows one image and counts its starts and stops.
class FakeDriver : public os::KernelDriver {
public:
    const char* Name() const override { return "FakeDrv"; }
    // Only the size and the bytes decide the result. An eight-byte match of kImage passes and an
    // eight-byte "FAKEIMG2" gives the machine-type error. Anything else, including a shorter file,
    // gives ERROR_BAD_EXE_FORMAT.
    u32 CheckImage(const u8* image, size_t size) const override {
        if (size == 8 && std::memcmp(image, kImage, 8) == 0) return os::ERROR_SUCCESS;
        if (size == 8 && std::memcmp(image, "FAKEIMG2", 8) == 0) return os::ERROR_EXE_MACHINE_TYPE_MISMATCH;
        return os::ERROR_BAD_EXE_FORMAT;
    }
    u32 Start() override {
        ++starts;
        return os::ERROR_SUCCESS;
    }
    void Stop() override { ++stops; }
    std::shared_ptr<os::DeviceObject> Open(u32*) override { return std::make_shared<EchoDevice>(); }
    int starts = 0, stops = 0;
};

FakeDriver fakeDriver;
// Registration runs during static initialization, before any test; the result is kept only so that
// the call takes place.
const bool registered = os::RegisterKernelDriver(&fakeDriver);

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears any administrator override left by another test, so the default check applies.
        os::ResetAdministratorForTesting();
        fakeDriver.starts = fakeDriver.stops = 0;
        // SysPath resolves under the fixture's sysroot member, which already exists when SetUp
        // runs.
        imagePath = os::SysPath("FakeDrv.sys");
        os::WriteWholeFile(imagePath, kImage, 8);
    }
    void TearDown() override { os::ResetAdministratorForTesting(); }

    os::ScHandle Create(const os::ScHandle& manager) {
        return os::CreateService(manager, "FakeDrv", "FakeDrv", os::SERVICE_ALL_ACCESS,
                                 os::SERVICE_KERNEL_DRIVER, os::SERVICE_DEMAND_START,
                                 os::SERVICE_ERROR_NORMAL, imagePath);
    }
    os::Handle OpenDevice() {
        return os::CreateFile("\\\\.\\FakeDrv", os::GENERIC_READ | os::GENERIC_WRITE, 3,
                              os::OPEN_EXISTING, os::FILE_ATTRIBUTE_NORMAL);
    }

    os::testing::ScopedSysroot sysroot;
    std::string imagePath;
};

TEST_F(ServicesTest, OnlyAnAdministratorOpensTheManager) {
    os::SetAdministratorForTesting(false);
    EXPECT_FALSE(os::OpenSCManager(os::SC_MANAGER_ALL_ACCESS));
    EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);
    os::ResetAdministratorForTesting();
    EXPECT_TRUE(os::OpenSCManager(os::SC_MANAGER_ALL_ACCESS));
    // After the reset, the administrator answer comes from user.conf in the sysroot, so writing
    // administrator=0 (16 bytes) makes the next open fail.
    os::WriteWholeFile(os::SysPath("user.conf"), "administrator=0\n", 16);
    EXPECT_FALSE(os::OpenSCManager(os::SC_MANAGER_ALL_ACCESS));
}

TEST_F(ServicesTest, CreateOpenAndTheirErrors) {
    auto manager = os::OpenSCManager(os::SC_MANAGER_ALL_ACCESS);
    EXPECT_FALSE(os::OpenService(manager, "FakeDrv", os::SERVICE_ALL_ACCESS));
    EXPECT_EQ(os::GetLastError(), os::ERROR_SERVICE_DOES_NOT_EXIST);
    EXPECT_TRUE(Create(manager));
    EXPECT_FALSE(Create(manager));
    EXPECT_EQ(os::GetLastError(), os::ERROR_SERVICE_EXISTS);
    // Lookup ignores case: the lower-case name finds the service created as "FakeDrv".
    auto service = os::OpenService(manager, "fakedrv", os::SERVICE_ALL_ACCESS);
    ASSERT_TRUE(service);
    std::string path;
    EXPECT_TRUE(os::QueryServicePath(service, path));
    EXPECT_EQ(path, imagePath);
    // A tab in the service name is refused with ERROR_INVALID_NAME.
    EXPECT_FALSE(os::CreateService(manager, "Bad\tName", "x", 0, os::SERVICE_KERNEL_DRIVER, 3, 1, "p"));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_NAME);
}

TEST_F(ServicesTest, StartChecksTheImageFile) {
    auto manager = os::OpenSCManager(os::SC_MANAGER_ALL_ACCESS);
    auto service = Create(manager);
    struct Case {
        const char* content;  // null: no file
        u32 error;
    } cases[] = {
        {nullptr, os::ERROR_FILE_NOT_FOUND},
        {"NOTMINE!", os::ERROR_BAD_EXE_FORMAT},
        {"FAKEIMG2", os::ERROR_EXE_MACHINE_TYPE_MISMATCH},
    };
    for (const auto& c : cases) {
        // Each case starts from a deleted image. The null case leaves the image absent, so
        // StartService reports ERROR_FILE_NOT_FOUND.
        os::DeleteFile(imagePath);
        if (c.content) os::WriteWholeFile(imagePath, c.content, 8);
        EXPECT_FALSE(os::StartService(service)) << (c.content ? c.content : "none");
        EXPECT_EQ(os::GetLastError(), c.error);
    }
    // None of the rejected images reached the driver's Start.
    EXPECT_EQ(fakeDriver.starts, 0);
}

TEST_F(ServicesTest, DeviceOpensOnlyWhileTheServiceRuns) {
    auto manager = os::OpenSCManager(os::SC_MANAGER_ALL_ACCESS);
    auto service = Create(manager);
    // Before the service runs, the device name is unknown and CreateFile fails with
    // ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(OpenDevice(), os::InvalidHandle);
    EXPECT_EQ(os::GetLastError(), os::ERROR_FILE_NOT_FOUND);

    ASSERT_TRUE(os::StartService(service));
    EXPECT_EQ(fakeDriver.starts, 1);
    EXPECT_FALSE(os::StartService(service));
    EXPECT_EQ(os::GetLastError(), os::ERROR_SERVICE_ALREADY_RUNNING);
    u32 state = 0;
    EXPECT_TRUE(os::QueryServiceState(service, state));
    EXPECT_EQ(state, os::SERVICE_RUNNING);

    os::Handle device = OpenDevice();
    ASSERT_NE(device, os::InvalidHandle);
    u8 out[4] = {};
    u32 returned = 0;
    // Three input bytes go into a four-byte buffer, so EchoDevice copies them and reports 3.
    EXPECT_TRUE(os::DeviceIoControl(device, 1, "abc", 3, out, 4, &returned));
    EXPECT_EQ(returned, 3u);
    os::CloseHandle(device);

    EXPECT_TRUE(os::ControlService(service, os::SERVICE_CONTROL_STOP));
    EXPECT_EQ(fakeDriver.stops, 1);
    // A second stop finds the service inactive, and afterwards the device can no longer be opened.
    EXPECT_FALSE(os::ControlService(service, os::SERVICE_CONTROL_STOP));
    EXPECT_EQ(os::GetLastError(), os::ERROR_SERVICE_NOT_ACTIVE);
    EXPECT_EQ(OpenDevice(), os::InvalidHandle);
}

TEST_F(ServicesTest, RunningStateOutlivesTheProcessThatStartedIt) {
    // The child starts the service and leaves through _exit, which skips the framework's exit
    // handling. The child's fakeDriver counts stay in the child, so only the running state it
    // recorded can reach the parent.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto manager = os::OpenSCManager(os::SC_MANAGER_ALL_ACCESS);
        bool ok = os::StartService(Create(manager));
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The parent never called StartService, yet it sees the device running and can open it.
    EXPECT_TRUE(os::IsDeviceRunning("FakeDrv"));
    os::Handle device = OpenDevice();
    EXPECT_NE(device, os::InvalidHandle);
    os::CloseHandle(device);
}

TEST_F(ServicesTest, DeletingARunningServiceStopsIt) {
    auto manager = os::OpenSCManager(os::SC_MANAGER_ALL_ACCESS);
    auto service = Create(manager);
    ASSERT_TRUE(os::StartService(service));
    // Deleting a running service stops the driver once, takes the device out of the running state
    // and removes the service entry.
    EXPECT_TRUE(os::DeleteService(service));
    EXPECT_EQ(fakeDriver.stops, 1);
    EXPECT_FALSE(os::IsDeviceRunning("FakeDrv"));
    EXPECT_FALSE(os::OpenService(manager, "FakeDrv", os::SERVICE_ALL_ACCESS));
}

TEST_F(ServicesTest, DamagedTableLinesAreSkipped) {
    // A hand-written services table holds one line without tab-separated fields and one complete
    // line for FakeDrv. The damaged line is ignored, and the complete line alone makes the device
    // report running.
    std::string table = "garbage line\nFakeDrv\tFakeDrv\t1\t3\t1\t4\tFakeDrv\t" + imagePath + "\n";
    os::WriteWholeFile(os::SysPath("services.txt"), table.data(), table.size());
    EXPECT_TRUE(os::IsDeviceRunning("FakeDrv"));
    auto manager = os::OpenSCManager(os::SC_MANAGER_ALL_ACCESS);
    EXPECT_TRUE(os::OpenService(manager, "FakeDrv", 0));
}

}  // namespace
