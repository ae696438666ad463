#include "os/Files.h"

#include <gtest/gtest.h>
#include <filesystem>

#include "os/Error.h"
#include "os/Sysroot.h"
#include "os/testing/ScopedSysroot.h"

namespace {

class FilesTest : public ::testing::Test {
protected:
    os::testing::ScopedSysroot sysroot;
};

TEST_F(FilesTest, MissingFileCodeDependsOnItsFolder) {
    std::string inRoot = os::SysPath("absent.sys");
    EXPECT_EQ(os::CreateFile(inRoot, os::GENERIC_READ, 0, os::OPEN_EXISTING, 0), os::InvalidHandle);
    EXPECT_EQ(os::GetLastError(), os::ERROR_FILE_NOT_FOUND);

    std::string inMissingFolder = os::SysPath("nofolder/absent.sys");
    EXPECT_EQ(os::CreateFile(inMissingFolder, os::GENERIC_READ, 0, os::OPEN_EXISTING, 0),
              os::InvalidHandle);
    EXPECT_EQ(os::GetLastError(), os::ERROR_PATH_NOT_FOUND);
}

TEST_F(FilesTest, WriteReadAndCloseThroughHandles) {
    std::string path = os::SysPath("data.bin");
    os::Handle h = os::CreateFile(path, os::GENERIC_READ | os::GENERIC_WRITE, 0, os::CREATE_ALWAYS,
                                  os::FILE_ATTRIBUTE_NORMAL);
    ASSERT_NE(h, os::InvalidHandle);
    u32 written = 0;
    EXPECT_TRUE(os::WriteFile(h, "abcdef", 6, &written));
    EXPECT_EQ(written, 6u);
    EXPECT_TRUE(os::CloseHandle(h));
    EXPECT_FALSE(os::CloseHandle(h));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE);
    EXPECT_FALSE(os::WriteFile(h, "x", 1, &written));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE);

    h = os::CreateFile(path, os::GENERIC_READ, 0, os::OPEN_EXISTING, 0);
    ASSERT_NE(h, os::InvalidHandle);
    char buffer[16] = {};
    u32 read = 0;
    EXPECT_TRUE(os::ReadFile(h, buffer, sizeof buffer, &read));
    EXPECT_EQ(read, 6u);
    EXPECT_EQ(std::string(buffer, read), "abcdef");
    os::CloseHandle(h);
}

TEST_F(FilesTest, WholeFileIsReplacedThroughATemporaryFile) {
    std::string path = os::SysPath("whole.txt");
    ASSERT_TRUE(os::WriteWholeFile(path, "old", 3));
    ASSERT_TRUE(os::WriteWholeFile(path, "newer", 5));
    std::vector<u8> data;
    ASSERT_TRUE(os::ReadWholeFile(path, data));
    EXPECT_EQ(std::string(data.begin(), data.end()), "newer");
    int files = 0;
    for (auto& entry : std::filesystem::directory_iterator(sysroot.Path())) {
        files += entry.is_regular_file();
    }
    EXPECT_EQ(files, 1);
    EXPECT_FALSE(os::ReadWholeFile(path, data, 2));
    EXPECT_EQ(os::GetLastError(), os::ERROR_NOT_ENOUGH_MEMORY);
}

TEST_F(FilesTest, WriteIntoMissingFolderFailsWithPathNotFound) {
    EXPECT_FALSE(os::WriteWholeFile(os::SysPath("no/such/file"), "x", 1));
    EXPECT_EQ(os::GetLastError(), os::ERROR_PATH_NOT_FOUND);
}

TEST_F(FilesTest, SystemFoldersAreMadeOnFirstNeed) {
    EXPECT_FALSE(os::FolderExists(os::SysPath("Windows/System32")));
    EXPECT_EQ(os::GetSystemDirectory(), os::SysPath("Windows/System32"));
    for (const char* folder : {"Windows", "Windows/System32/drivers", "Windows/SysWOW64/drivers"}) {
        EXPECT_TRUE(os::FolderExists(os::SysPath(folder))) << folder;
    }
    EXPECT_EQ(os::GetWindowsDirectory(), os::SysPath("Windows"));
}

TEST_F(FilesTest, DirectoryCannotBeOpenedAsFile) {
    os::SetUpSystemFolders();
    EXPECT_EQ(os::CreateFile(os::SysPath("Windows"), os::GENERIC_READ, 0, os::OPEN_EXISTING, 0),
              os::InvalidHandle);
    EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);
}

}  // namespace
