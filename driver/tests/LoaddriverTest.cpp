/*
 * Tests how TLoadDriver brings up the driver on the simulated system. It picks the image by
 * architecture, writes it under the system folder, creates or reopens the KvrDrv202 service and
 * opens its device. It also covers what the loader shows or logs when a step fails. The TearDown
 * here releases the loader before the base TearDown, so any stop or delete requested at load runs
 * first. Within a test, Instance hands back the same loader until Release.
 */
#include "driver/Loaddriver.h"

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

#include "driver/Driverimages.h"
#include "driver/tests/DriverFixture.h"
#include "os/Console.h"
#include "os/DeviceIo.h"
#include "os/Error.h"
#include "os/Files.h"
#include "os/Sysroot.h"

namespace {

using drivertest::DriverTest;

class LoaddriverTest : public DriverTest {
protected:
    void TearDown() override {
        TLoadDriver::Release();
        DriverTest::TearDown();
    }

    // Where the driver file lands when the process is not under WOW64, as with the fixture's
    // default version record.
    std::string SysFile() { return os::SysPath("Windows/System32/drivers/KvrDrv202.sys"); }

    std::vector<u8> FileBytes(const std::string& path) {
        std::vector<u8> data;
        os::ReadWholeFile(path, data);
        return data;
    }

    static std::vector<u8> Bytes(const u8* data, size_t size) { return std::vector<u8>(data, data + size); }

    u32 ServiceState() {
        auto manager = os::OpenSCManager(os::SC_MANAGER_ALL_ACCESS);
        auto service = os::OpenService(manager, "KvrDrv202", os::SERVICE_ALL_ACCESS);
        u32 state = 0;
        // 0 stands for a service that cannot be opened or queried, so tests can expect "no
        // service" as 0.
        return service && os::QueryServiceState(service, state) ? state : 0;
    }

    // Reads port 0x80 through the device of the loader: proof it works.
    bool DeviceAnswers(os::Handle device) {
        // Cleared first so that an error left by an earlier call cannot make the check below pass.
        os::SetLastError(0);
        u32 returned = 0;
        u8 out[8];
        // A bare request is refused with ERROR_INVALID_FUNCTION by a live device.
        bool ok = os::DeviceIoControl(device, IOCTL_RW_READ_PORT_BYTE, out, 8, out, 8, &returned);
        // A closed or invalid handle fails with a different error, so only a refusal with this
        // exact code counts as an answer.
        return !ok && os::GetLastError() == os::ERROR_INVALID_FUNCTION;
    }
};

TEST_F(LoaddriverTest, FirstStartWritesTheImageCreatesAndStartsTheService) {
    // All flags false is the default load; the RunningDriverIsReopenedAndKeptOnRelease test shows
    // that its Release leaves the service running.
    TLoadDriver* loader = TLoadDriver::Instance(false, false, false);
    ASSERT_NE(loader->GetHandle(), os::InvalidHandle);
    EXPECT_TRUE(DeviceAnswers(loader->GetHandle()));
    // The x64 image is written because the default record has an x64 process on an x64 processor.
    EXPECT_EQ(FileBytes(SysFile()), Bytes(DriverImageX64, sizeof DriverImageX64));
    EXPECT_EQ(ServiceState(), os::SERVICE_RUNNING);
    auto manager = os::OpenSCManager(os::SC_MANAGER_ALL_ACCESS);
    std::string path;
    os::QueryServicePath(os::OpenService(manager, "KvrDrv202", 0), path);
    // The service must point at the file just written.
    EXPECT_EQ(path, SysFile());
    EXPECT_TRUE(messages.empty());
    // A second call with other flags returns the existing loader instead of building a new one.
    EXPECT_EQ(TLoadDriver::Instance(true, true, true), loader);
}

// The image follows the native processor; the folder follows WOW64.
TEST_F(LoaddriverTest, ImageIsChosenByTheNativeArchitecture) {
    struct Case {
        u16 native, process;
        const u8* image;
        size_t size;
        const char* file;
    } cases[] = {
        {os::PROCESSOR_ARCHITECTURE_AMD64, os::PROCESSOR_ARCHITECTURE_AMD64, DriverImageX64,
         sizeof DriverImageX64, "Windows/System32/drivers/KvrDrv202.sys"},
        {os::PROCESSOR_ARCHITECTURE_AMD64, os::PROCESSOR_ARCHITECTURE_INTEL, DriverImageX64,
         sizeof DriverImageX64, "Windows/SysWOW64/drivers/KvrDrv202.sys"},
        {os::PROCESSOR_ARCHITECTURE_INTEL, os::PROCESSOR_ARCHITECTURE_INTEL, DriverImageX86,
         sizeof DriverImageX86, "Windows/System32/drivers/KvrDrv202.sys"},
        {os::PROCESSOR_ARCHITECTURE_IA64, os::PROCESSOR_ARCHITECTURE_INTEL, DriverImageIa64,
         sizeof DriverImageIa64, "Windows/SysWOW64/drivers/KvrDrv202.sys"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // SetVersion also resets the version singleton, so each case sees its own architectures.
        SetVersion([&](os::VersionConfig& v) {
            v.NativeArchitecture = c.native;
            v.ProcessArchitecture = c.process;
        });
        // TDriverImage takes its image from the version singleton as it stands when the object is
        // built.
        TDriverImage image;
        EXPECT_EQ(image.Data, c.image);
        EXPECT_EQ(image.Size, c.size);
        // Dropping the loader and deleting the service makes each case write, create and start
        // again. The file left by an earlier case in the same folder differs, so it is replaced.
        TLoadDriver::Release();
        auto manager = os::OpenSCManager(os::SC_MANAGER_ALL_ACCESS);
        os::DeleteService(os::OpenService(manager, "KvrDrv202", 0));
        TLoadDriver* loader = TLoadDriver::Instance(false, false, false);
        EXPECT_NE(loader->GetHandle(), os::InvalidHandle);
        // The folder follows the process architecture while the bytes follow the native one. The
        // fourth case therefore puts the IA-64 image under SysWOW64.
        EXPECT_EQ(FileBytes(os::SysPath(c.file)), Bytes(c.image, c.size));
    }
    EXPECT_TRUE(messages.empty());
}

// A 32-bit process under WOW64 on a processor that is neither x64 nor IA-64:
// no image fits, nothing is written, the service cannot start, the message shows.
TEST_F(LoaddriverTest, NoImageFitsUnderWow64OnAnotherProcessor) {
    SetVersion([](os::VersionConfig& v) {
        v.NativeArchitecture = os::PROCESSOR_ARCHITECTURE_ARM64;
        v.ProcessArchitecture = os::PROCESSOR_ARCHITECTURE_INTEL;
    });
    // An ARM64 processor running an x86 process counts as WOW64, so only the SysWOW64 images could
    // apply.
    ASSERT_FALSE(TOsVersion::Instance()->IsNotWow64());
    TDriverImage image;
    EXPECT_EQ(image.Data, nullptr);
    EXPECT_EQ(image.Size, 0u);
    EXPECT_EQ(TLoadDriver::Instance(false, false, false)->GetHandle(), os::InvalidHandle);
    EXPECT_FALSE(os::FileExists(os::SysPath("Windows/SysWOW64/drivers/KvrDrv202.sys")));
    ASSERT_EQ(messages.size(), 1u);
    // Exactly one message box, carrying the loader's fixed error text.
    EXPECT_EQ(messages[0], TLoadDriver::LoadErrorText);
}

TEST_F(LoaddriverTest, PresentFileIsKeptWhenSameAndReplacedWhenDifferent) {
    // The folders must exist before the test can place its own copy of the file.
    os::SetUpSystemFolders();
    ASSERT_TRUE(os::WriteWholeFile(SysFile(), DriverImageX64, sizeof DriverImageX64));
    struct stat before {};
    ::stat(SysFile().c_str(), &before);
    ASSERT_NE(TLoadDriver::Instance(false, false, false)->GetHandle(), os::InvalidHandle);
    struct stat after {};
    ::stat(SysFile().c_str(), &after);
    // The same inode shows the identical file was left in place rather than written again.
    EXPECT_EQ(before.st_ino, after.st_ino);
    TLoadDriver::Release();

    // An older release's file (an x86 image, here) is replaced, and the
    // stopped service then starts from the new file.
    auto manager = os::OpenSCManager(os::SC_MANAGER_ALL_ACCESS);
    // Stopping the service means the loader has to start it again, this time from the file it
    // rewrites.
    os::ControlService(os::OpenService(manager, "KvrDrv202", 0), os::SERVICE_CONTROL_STOP);
    ASSERT_TRUE(os::WriteWholeFile(SysFile(), DriverImageX86, sizeof DriverImageX86));
    ASSERT_NE(TLoadDriver::Instance(false, false, false)->GetHandle(), os::InvalidHandle);
    // The x86 bytes were replaced by the x64 image that the default version calls for.
    EXPECT_EQ(FileBytes(SysFile()), Bytes(DriverImageX64, sizeof DriverImageX64));
    EXPECT_TRUE(messages.empty());
}

TEST_F(LoaddriverTest, StoppedServiceIsOpenedAndStarted) {
    os::SetUpSystemFolders();
    auto manager = os::OpenSCManager(os::SC_MANAGER_ALL_ACCESS);
    // A demand-start service that was never started, so the loader must open the existing service
    // rather than create one, and then start it.
    ASSERT_TRUE(os::CreateService(manager, "KvrDrv202", "KvrDrv202", os::SERVICE_ALL_ACCESS,
                                  os::SERVICE_KERNEL_DRIVER, os::SERVICE_DEMAND_START,
                                  os::SERVICE_ERROR_NORMAL, SysFile()));
    EXPECT_NE(TLoadDriver::Instance(false, false, false)->GetHandle(), os::InvalidHandle);
    EXPECT_EQ(ServiceState(), os::SERVICE_RUNNING);
}

TEST_F(LoaddriverTest, RunningDriverIsReopenedAndKeptOnRelease) {
    ASSERT_NE(TLoadDriver::Instance(false, false, false)->GetHandle(), os::InvalidHandle);
    TLoadDriver::Release();
    // Release after a default load leaves the service running.
    EXPECT_EQ(ServiceState(), os::SERVICE_RUNNING);
    // The second load finds the running service and only reopens its device.
    TLoadDriver* loader = TLoadDriver::Instance(false, false, false);
    EXPECT_NE(loader->GetHandle(), os::InvalidHandle);
    EXPECT_TRUE(DeviceAnswers(loader->GetHandle()));
    EXPECT_TRUE(messages.empty());
}

TEST_F(LoaddriverTest, StopAndDeleteOnFree) {
    // With the second and third flags set, Release stops the driver and deletes the service, so
    // neither can be found afterwards.
    ASSERT_NE(TLoadDriver::Instance(false, true, true)->GetHandle(), os::InvalidHandle);
    TLoadDriver::Release();
    auto manager = os::OpenSCManager(os::SC_MANAGER_ALL_ACCESS);
    EXPECT_FALSE(os::OpenService(manager, "KvrDrv202", 0));
    EXPECT_FALSE(os::IsDeviceRunning("KvrDrv202"));
}

TEST_F(LoaddriverTest, NotAdministratorShowsTheMessage) {
    // Without administrator rights and with no driver running, the load fails and one message box
    // appears.
    os::SetAdministratorForTesting(false);
    EXPECT_EQ(TLoadDriver::Instance(false, false, false)->GetHandle(), os::InvalidHandle);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], TLoadDriver::LoadErrorText);
}

TEST_F(LoaddriverTest, RunningDriverServesAProcessThatIsNotAdministrator) {
    ASSERT_NE(TLoadDriver::Instance(false, false, false)->GetHandle(), os::InvalidHandle);
    TLoadDriver::Release();
    os::SetAdministratorForTesting(false);
    // Once the driver runs, opening its device needs no administrator rights, unlike the first
    // load.
    EXPECT_NE(TLoadDriver::Instance(false, false, false)->GetHandle(), os::InvalidHandle);
    EXPECT_TRUE(messages.empty());
}

// The system folder without its driver folder: the folder is made again and
// the driver written and loaded.
TEST_F(LoaddriverTest, MissingDriverFolderIsMadeAgain) {
    os::SetUpSystemFolders();
    // Only the drivers folder is removed and System32 stays, so the loader has to make just that
    // one folder.
    ASSERT_EQ(::rmdir(os::SysPath("Windows/System32/drivers").c_str()), 0);
    EXPECT_NE(TLoadDriver::Instance(false, false, false)->GetHandle(), os::InvalidHandle);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(FileBytes(SysFile()), Bytes(DriverImageX64, sizeof DriverImageX64));
}

// A different file that cannot be replaced while the driver runs: the
// running driver serves, and the failure is logged.
TEST_F(LoaddriverTest, DifferentFileThatCannotBeReplacedKeepsTheRunningDriver) {
    ASSERT_NE(TLoadDriver::Instance(false, false, false)->GetHandle(), os::InvalidHandle);
    TLoadDriver::Release();
    // The file now differs from the x64 image the loader wants, while the driver from the first
    // load keeps running.
    ASSERT_TRUE(os::WriteWholeFile(SysFile(), DriverImageX86, sizeof DriverImageX86));

    os::ConsoleCapture capture;
    // Turns the debug console on so that the loader's log line reaches the capture.
    TDebugConsole::Instance(true);
    // No file of the image's size can be written (for the superuser too).
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // One byte below the x64 image size, so writing the whole image goes past the file size limit.
    small.rlim_cur = sizeof DriverImageX64 - 1;
    // Passing the limit would otherwise raise SIGXFSZ and end the process; with the signal
    // ignored, the write fails with an error instead.
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    TLoadDriver* loader = TLoadDriver::Instance(false, false, false);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);

    ASSERT_NE(loader->GetHandle(), os::InvalidHandle);
    EXPECT_TRUE(DeviceAnswers(loader->GetHandle()));
    EXPECT_TRUE(messages.empty());
    // The old x86 file stays untouched, and the running driver still answers through it.
    EXPECT_EQ(FileBytes(SysFile()), Bytes(DriverImageX86, sizeof DriverImageX86));
    EXPECT_NE(capture.Text().find(SysFile() + " could not be replaced"), std::string::npos) << capture.Text();
    os::ResetConsoleForTesting();
}

TEST_F(LoaddriverTest, FailedWriteShowsTheMessage) {
    os::SetUpSystemFolders();
    // A folder with a child stands at the file's path, so the driver file cannot be written there.
    ASSERT_TRUE(os::CreateFolders(SysFile() + "/blocker"));  // a folder where the file belongs
    // Here the first flag is set; the failed write still ends in exactly one message box.
    EXPECT_EQ(TLoadDriver::Instance(true, false, false)->GetHandle(), os::InvalidHandle);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(ServiceState(), 0u);  // no service was made
}

TEST_F(LoaddriverTest, UnknownFamilyLoadsNothingAndSaysNothing) {
    // Major version 7 fits no family known to the version singleton, so its flags stay below 16,
    // the Windows 9x value.
    SetVersion([](os::VersionConfig& v) { v.Version.MajorVersion = 7; });
    ASSERT_LT(static_cast<int>(TOsVersion::Instance()->GetFlags(0xFFFF)), 16);
    EXPECT_EQ(TLoadDriver::Instance(false, false, false)->GetHandle(), os::InvalidHandle);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(os::FileExists(SysFile()));
    // No image is chosen either, so there is nothing that could be written.
    EXPECT_EQ(TDriverImage().Data, nullptr);
}

TEST_F(LoaddriverTest, Windows9xLoadsTheVxdByItsPath) {
    SetVersion([](os::VersionConfig& v) {
        v.Version.PlatformId = os::VER_PLATFORM_WIN32_WINDOWS;
        v.Version.MajorVersion = 4;
        v.Version.MinorVersion = 10;
        v.NativeArchitecture = v.ProcessArchitecture = os::PROCESSOR_ARCHITECTURE_INTEL;
    });
    // Flags 16 mark the Windows 9x family, here platform WINDOWS version 4.10.
    ASSERT_EQ(TOsVersion::Instance()->GetFlags(0xFFFF), 16u);
    TLoadDriver* loader = TLoadDriver::Instance(false, false, false);
    EXPECT_NE(loader->GetHandle(), os::InvalidHandle);
    // On this family the loader writes a .vxd straight into System32 and opens the device by the
    // file's path, so no service is involved.
    std::string vxd = os::SysPath("Windows/System32/KvrDrv202.vxd");
    EXPECT_EQ(FileBytes(vxd), Bytes(DriverImageVxd, sizeof DriverImageVxd));
    EXPECT_EQ(ServiceState(), 0u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(LoaddriverTest, PathBuilders) {
    std::string folder = "/s/System32", device;
    TLoadDriver::BuildSysPaths(folder, device, "KvrDrv202");
    EXPECT_EQ(folder, "/s/System32/drivers/KvrDrv202.sys");
    EXPECT_EQ(device, "\\\\.\\KvrDrv202");
    folder = "/s/System32";
    TLoadDriver::BuildVxdPaths(folder, device, "KvrDrv202");
    EXPECT_EQ(folder, "/s/System32/KvrDrv202.vxd");
    EXPECT_EQ(device, "\\\\.\\/s/System32/KvrDrv202.vxd");
}

}  // namespace
