/*
 * Checks the file layer that works inside the sysroot. It covers handle-based CreateFile,
 * ReadFile, WriteFile and CloseHandle with their GetLastError codes. WriteWholeFile and
 * ReadWholeFile replace and read whole files. The tests also check refusals of symbolic links,
 * FIFOs and a sysroot that others may write, and the on-demand creation of the Windows system
 * folders with owner-only modes. The fixture's ScopedSysroot makes os::SysPath resolve into a
 * fresh folder for each test, which is why tests can count that folder's entries directly.
 */
#include "os/Files.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "os/Error.h"
#include "os/Sysroot.h"
#include "os/testing/ScopedSysroot.h"

namespace {

class FilesTest : public ::testing::Test {
protected:
    os::testing::ScopedSysroot sysroot;
};

// The code for a missing file depends on whether its parent folder exists: ERROR_FILE_NOT_FOUND
// when it does, ERROR_PATH_NOT_FOUND when it does not.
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
    // The handle value survives the first close but is no longer valid, so a second close and a
    // later write both fail with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(os::CloseHandle(h));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE);
    EXPECT_FALSE(os::WriteFile(h, "x", 1, &written));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE);

    h = os::CreateFile(path, os::GENERIC_READ, 0, os::OPEN_EXISTING, 0);
    ASSERT_NE(h, os::InvalidHandle);
    char buffer[16] = {};
    u32 read = 0;
    // The buffer holds 16 bytes but the file has 6, so the count read reports the file's length,
    // not the buffer's.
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
    // Only one regular file may remain after two writes, which shows that the temporary file was
    // renamed over the target and not left beside it.
    int files = 0;
    for (auto& entry : std::filesystem::directory_iterator(sysroot.Path())) {
        files += entry.is_regular_file();
    }
    EXPECT_EQ(files, 1);
    // The third argument caps the size that will be read: the 5-byte file exceeds a cap of 2 and
    // is refused with ERROR_FILE_TOO_LARGE.
    EXPECT_FALSE(os::ReadWholeFile(path, data, 2));
    EXPECT_EQ(os::GetLastError(), os::ERROR_FILE_TOO_LARGE);
}

// A write that cannot be completed leaves no temporary file behind.
TEST_F(FilesTest, FailedWholeFileWriteLeavesNoTemporaryFile) {
    // Giving "taken" a child folder makes it a non-empty folder, so no file can be renamed over
    // it.
    ASSERT_TRUE(os::CreateFolders(os::SysPath("taken/inner")));  // a folder where the file belongs
    EXPECT_FALSE(os::WriteWholeFile(os::SysPath("taken"), "data", 4));
    int entries = 0;
    // Every entry except "taken" is counted, so any leftover temporary file makes the count
    // nonzero.
    for (auto& entry : std::filesystem::directory_iterator(sysroot.Path())) entries += entry.path().filename() != "taken";
    EXPECT_EQ(entries, 0);
}

// A name that stands for a FIFO (or a device) keeps it: no regular file is
// renamed over it.
TEST_F(FilesTest, WholeFileNeverReplacesWhatIsNotAFile) {
    const std::string fifo = os::SysPath("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The write is refused before anything is renamed onto the FIFO's name, and the next check
    // proves the FIFO is still there.
    EXPECT_FALSE(os::WriteWholeFile(fifo, "data", 4));
    EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// Below the sysroot no symlink is followed, on the way or at the end.
TEST_F(FilesTest, SymlinksBelowTheSysrootAreNotFollowed) {
    // The outside folder is a sibling of the sysroot, so links into it lead out of the sysroot
    // while still sitting next to it.
    const std::filesystem::path outside = std::filesystem::path(sysroot.Path()).parent_path() /
                                          (std::filesystem::path(sysroot.Path()).filename().string() + "-outside");
    std::filesystem::create_directories(outside / "System32");
    // Making "Windows" itself a link means every system path passes through a link on the way, not
    // only at its last part.
    std::filesystem::create_symlink(outside, os::SysPath("Windows"));
    std::filesystem::create_symlink(outside / "target.txt", os::SysPath("registry.txt"));
    {
        std::ofstream(outside / "target.txt") << "outside";
    }
    EXPECT_FALSE(os::WriteWholeFile(os::SysPath("Windows/System32/file.sys"), "x", 1));
    // Setting up the system folders fails because "Windows" is a link, not a folder.
    EXPECT_FALSE(os::SetUpSystemFolders());
    EXPECT_FALSE(os::CreateFolders(os::SysPath("Windows/System32/drivers")));
    std::vector<u8> data;
    EXPECT_FALSE(os::ReadWholeFile(os::SysPath("registry.txt"), data));
    EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);
    EXPECT_EQ(os::CreateFile(os::SysPath("registry.txt"), os::GENERIC_WRITE, 0, os::OPEN_ALWAYS, 0), os::InvalidHandle);
    // These checks confirm that nothing was created through the links, not just that the calls
    // reported failure.
    EXPECT_FALSE(std::filesystem::exists(outside / "System32" / "file.sys"));
    EXPECT_FALSE(std::filesystem::exists(outside / "System32" / "drivers"));
    std::ifstream in(outside / "target.txt");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "outside");
    // The outside folder lies beyond the sysroot, so the test removes it itself.
    std::filesystem::remove_all(outside);
}

// A FIFO is refused at once, inside the sysroot and out of it.
TEST_F(FilesTest, FifosAreRefusedWithoutBlocking) {
    const std::string inside = os::SysPath("services.txt");
    const std::string outside = sysroot.Path() + "-fifo";
    // One FIFO sits inside the sysroot and one beside it, so the refusal cannot depend on the
    // sysroot's link checks.
    for (const std::string& path : {inside, outside}) {
        SCOPED_TRACE(path);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        std::vector<u8> data;
        // A plain open of a FIFO for reading blocks until some writer opens it, so the test would
        // hang here unless the FIFO is refused without opening it.
        EXPECT_FALSE(os::ReadWholeFile(path, data));
        EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);
        EXPECT_EQ(os::CreateFile(path, os::GENERIC_READ, 0, os::OPEN_EXISTING, 0), os::InvalidHandle);
        EXPECT_EQ(os::CreateFile(path, os::GENERIC_WRITE, 0, os::OPEN_ALWAYS, 0), os::InvalidHandle);
    }
    ::unlink(outside.c_str());
}

// The sysroot must be the user's own and closed to others.
TEST_F(FilesTest, SysrootOpenToOthersOrOfAnotherUserIsRefused) {
    std::string why;
    // A freshly made sysroot passes, which sets the baseline before each case breaks it.
    EXPECT_TRUE(os::SysRootIsSafe(&why));
    struct Case {
        const char* what;
        mode_t mode;
        uid_t owner;
        const char* says;
    } cases[] = {
        {"writable by others", 0707, ::geteuid(), "may be written by others (mode 0707)"},
        {"writable by the group", 0770, ::geteuid(), "may be written by others (mode 0770)"},
        {"another user's", 0700, ::geteuid() + 1, "belongs to user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case for another user's folder needs a successful chown, so a failed one skips just
        // that case.
        if (c.owner != ::geteuid() && ::chown(sysroot.Path().c_str(), c.owner, static_cast<gid_t>(-1)) != 0)
            continue;  // only the superuser can give the folder away
        ASSERT_EQ(::chmod(sysroot.Path().c_str(), c.mode), 0);
        EXPECT_FALSE(os::SysRootIsSafe(&why));
        // The reason text must name both the cause, such as the offending mode, and the sysroot's
        // path.
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        EXPECT_NE(why.find(sysroot.Path()), std::string::npos) << why;
        // An unsafe sysroot also blocks writes, and no file appears in it.
        EXPECT_FALSE(os::WriteWholeFile(os::SysPath("file.txt"), "x", 1));
        EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);
        EXPECT_FALSE(std::filesystem::exists(os::SysPath("file.txt")));
        // The owner and mode 0700 are restored so that the next case and the fixture's teardown
        // start from a safe sysroot.
        ASSERT_EQ(::chown(sysroot.Path().c_str(), ::geteuid(), static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::chmod(sysroot.Path().c_str(), 0700), 0);
    }
}

// Folders made below the sysroot are owner-only whatever the umask.
TEST_F(FilesTest, FoldersAreOwnerOnlyUnderAnyUmask) {
    // With umask 0 nothing masks the mode the code asks for, so a mode wider than 0700 would show.
    // The umask is restored before the assertion so that a failure cannot leave it at 0.
    const mode_t old = ::umask(0);
    const bool made = os::SetUpSystemFolders();
    ::umask(old);
    ASSERT_TRUE(made);
    for (const char* folder : {"Windows", "Windows/System32", "Windows/System32/drivers", "Windows/SysWOW64/drivers"}) {
        struct stat st {};
        ASSERT_EQ(::stat(os::SysPath(folder).c_str(), &st), 0);
        // Masking with 0777 drops the file-type bits, leaving only the permission bits to compare.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
}

TEST_F(FilesTest, WriteIntoMissingFolderFailsWithPathNotFound) {
    EXPECT_FALSE(os::WriteWholeFile(os::SysPath("no/such/file"), "x", 1));
    EXPECT_EQ(os::GetLastError(), os::ERROR_PATH_NOT_FOUND);
}

TEST_F(FilesTest, SystemFoldersAreMadeOnFirstNeed) {
    // The folder is absent at first, and GetSystemDirectory creates the whole tree as a side
    // effect, driver folders included.
    EXPECT_FALSE(os::FolderExists(os::SysPath("Windows/System32")));
    EXPECT_EQ(os::GetSystemDirectory(), os::SysPath("Windows/System32"));
    for (const char* folder : {"Windows", "Windows/System32/drivers", "Windows/SysWOW64/drivers"}) {
        EXPECT_TRUE(os::FolderExists(os::SysPath(folder))) << folder;
    }
    EXPECT_EQ(os::GetWindowsDirectory(), os::SysPath("Windows"));
}

// A system folder without its driver folder gets one again.
TEST_F(FilesTest, MissingDriverFolderIsMadeAgain) {
    for (const char* removed : {"Windows/System32/drivers", "Windows/SysWOW64/drivers"}) {
        SCOPED_TRACE(removed);
        ASSERT_TRUE(os::SetUpSystemFolders());
        // std::filesystem::remove deletes only an empty folder, and a freshly made drivers folder
        // is empty.
        std::filesystem::remove(os::SysPath(removed));
        // GetSystemDirectory notices the missing drivers folder and makes it again even though
        // System32 itself exists.
        EXPECT_EQ(os::GetSystemDirectory(), os::SysPath("Windows/System32"));
        EXPECT_TRUE(os::FolderExists(os::SysPath(removed)));
    }
}

TEST_F(FilesTest, DirectoryCannotBeOpenedAsFile) {
    // The return value is not checked because only the existing "Windows" folder matters here.
    os::SetUpSystemFolders();
    EXPECT_EQ(os::CreateFile(os::SysPath("Windows"), os::GENERIC_READ, 0, os::OPEN_EXISTING, 0),
              os::InvalidHandle);
    // Opening a folder as a file fails with ERROR_ACCESS_DENIED.
    EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);
}

}  // namespace
