// The files of the objects folder (records, the lock files of semaphores and
// of the instance lock) on a file system that refuses to write them: the
// refusal names the cause and the folder written into.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/mount.h>

#include "os/Error.h"
#include "os/Files.h"
#include "os/Instance.h"
#include "os/Objects.h"
#include "os/Semaphore.h"
#include "os/testing/OwnMount.h"
#include "os/testing/ScopedSysroot.h"

namespace {

namespace fs = std::filesystem;

// The last error's code and text, as one line to compare.
std::string Said() { return std::to_string(os::GetLastError()) + ": " + os::LastErrorText(); }

std::string Said(u32 code, const std::string& note) {
    return std::to_string(code) + ": " + os::FormatMessageText(code) + " " + note;
}

bool MakeRecord() { return os::CreateRecord("LedFlashIncomplete"); }
bool MakeSemaphore() { return os::CreateSemaphore("Global\\NORVIK_ICP_LINK", 1, 1) != os::InvalidHandle; }
bool TakeInstanceLock() { return os::SingleInstance::Acquire("Velarin") != nullptr; }

// Each maker of a file in the objects folder; true when it made it.
const struct Maker {
    const char* what;
    bool (*make)();
} kMakers[] = {
    {"a record", MakeRecord},
    {"a semaphore's lock file", MakeSemaphore},
    {"the instance lock", TakeInstanceLock},
};

class ObjectFilesTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directory(objects); }

    os::testing::ScopedSysroot sysroot;
    const std::string objects = sysroot.Path() + "/objects";
};

// A read-only or full file system under the objects folder, or a read-only
// sysroot where the folder is still to be made. Skipped where no mount
// namespace can be made.
TEST_F(ObjectFilesTest, AFileSystemThatRefusesTheWriteIsNamed) {
    const std::string onReadOnly = " is on a read-only file system.";
    const struct {
        const char* what;
        std::string mountedOver;
        os::testing::Tmpfs tmpfs;
        std::string said;
    } cases[] = {
        {"a read-only objects folder", objects, {MS_RDONLY, "mode=0700"},
         Said(os::ERROR_WRITE_PROTECT, objects + onReadOnly)},
        {"a full objects folder", objects, {0, "mode=0700,nr_inodes=1"},
         Said(os::ERROR_DISK_FULL, objects + " is on a file system with no space left.")},
        {"a read-only sysroot", sysroot.Path(), {MS_RDONLY, "mode=0700"},
         Said(os::ERROR_WRITE_PROTECT, sysroot.Path() + onReadOnly)},
    };
    for (const auto& c : cases) {
        for (const Maker& maker : kMakers) {
            SCOPED_TRACE(std::string(maker.what) + " on " + c.what);
            const std::optional<std::string> said =
                os::testing::OverOwnMount(c.mountedOver, c.tmpfs, [&] { return maker.make() ? "made" : Said(); });
            if (!said) GTEST_SKIP() << "no mount namespace of its own here";
            EXPECT_EQ(*said, c.said);
        }
    }
}

// Files made before their file system turned read-only: a lock file there
// cannot be opened for its lock, and a record there cannot be removed.
TEST_F(ObjectFilesTest, FilesThereWhenTheFileSystemTurnsReadOnlySayWhy) {
    const std::optional<std::string> said = os::testing::OverOwnMount(objects, {0, "mode=0700"}, [&] {
        if (!MakeRecord() || !MakeSemaphore()) return "not made: " + Said();
        if (::mount(nullptr, objects.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return std::string("not remounted");
        std::string text = MakeSemaphore() ? "semaphore made" : Said();
        text += "\n";
        text += os::RemoveRecord("LedFlashIncomplete") ? "record removed" : Said();
        return text;
    });
    if (!said) GTEST_SKIP() << "no mount namespace of its own here";
    const std::string refusal = Said(os::ERROR_WRITE_PROTECT, objects + " is on a read-only file system.");
    EXPECT_EQ(*said, refusal + "\n" + refusal);
}

// Each cause a file system gives for a refused write, with the folder
// named. A failing device (an I/O error) and a used-up quota are beyond what
// a test can make on this machine, so those two causes are met here only.
TEST(FileSystemError, NamesTheCauseAndTheFolder) {
    const struct {
        int err;
        u32 code;
        const char* said;
    } cases[] = {
        {EROFS, os::ERROR_WRITE_PROTECT, "The medium is write-protected. /x is on a read-only file system."},
        {ENOSPC, os::ERROR_DISK_FULL,
         "There is not enough space on the disk. /x is on a file system with no space left."},
        {EDQUOT, os::ERROR_DISK_FULL,
         "There is not enough space on the disk. /x is on a file system where this user's quota is used up."},
        {EIO, os::ERROR_WRITE_FAULT,
         "The data could not be written. /x is on a file system whose device reported an I/O error."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        EXPECT_TRUE(os::SetFileSystemError(c.err, "/x"));
        EXPECT_EQ(os::GetLastError(), c.code);
        EXPECT_EQ(os::LastErrorText(), c.said);
    }
    // Any other cause is not the file system's: the last error stays.
    os::SetLastError(os::ERROR_ACCESS_DENIED, "kept.");
    for (int err : {EACCES, ELOOP, ENOENT, 0}) EXPECT_FALSE(os::SetFileSystemError(err, "/x")) << err;
    EXPECT_EQ(os::LastErrorText(), "Access was refused. kept.");
}

}  // namespace
