/*
 * Tests records, marker files at the ObjectPath for a name with a .record suffix inside a per-test
 * sysroot: making one, checking for it and removing it, and how each call treats a symlink, a FIFO
 * or a folder standing under the record's name.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "os/Error.h"
#include "os/Objects.h"
#include "os/testing/ScopedFolder.h"
#include "os/testing/ScopedSysroot.h"

namespace {

namespace fs = std::filesystem;

// A record is made owner-only, kept while it is there, and gone after its
// removal, which also holds when nothing was there.
TEST(Record, IsThereFromItsMakingUntilItsRemoval) {
    os::testing::ScopedSysroot sysroot;
    const std::string file = os::ObjectPath("LedFlash", ".record");
    EXPECT_FALSE(os::RecordExists("LedFlash"));
    EXPECT_TRUE(os::RemoveRecord("LedFlash"));
    ASSERT_TRUE(os::CreateRecord("LedFlash"));
    EXPECT_TRUE(os::RecordExists("LedFlash"));
    EXPECT_FALSE(os::RecordExists("Other"));
    struct stat st {};
    // lstat, not stat, so the check looks at the entry itself and a link could not pass as the
    // regular file.
    ASSERT_EQ(::lstat(file.c_str(), &st), 0) << file;
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Only the permission bits (07777) are compared: read and write for the owner, nothing for
    // group or others.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_TRUE(os::CreateRecord("LedFlash")) << "one that is there is kept";
    EXPECT_TRUE(os::RemoveRecord("LedFlash"));
    EXPECT_FALSE(os::RecordExists("LedFlash"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
}

// What stands under a record's name and is not a regular file is neither
// followed nor taken for the record; it cannot be made over it, and a
// removal takes the symlink itself.
TEST(Record, NothingButARegularFileIsOne) {
    os::testing::ScopedSysroot sysroot;
    os::testing::ScopedFolder elsewhere("record-target");
    const std::string target = elsewhere.Path() + "/target";
    std::ofstream(target) << "kept";
    const std::string file = os::ObjectPath("LedFlash", ".record");

    fs::create_symlink(target, file);
    EXPECT_FALSE(os::RecordExists("LedFlash")) << "a symlink to a file";
    EXPECT_FALSE(os::CreateRecord("LedFlash"));
    EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);
    // The error text names the path and what was found there; RemoveRecord below deletes the link,
    // not its target.
    EXPECT_NE(os::LastErrorText().find(file + " is a symbolic link"), std::string::npos) << os::LastErrorText();
    EXPECT_TRUE(os::RemoveRecord("LedFlash"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    EXPECT_TRUE(fs::exists(target)) << "the link's target stays";

    fs::create_symlink(elsewhere.Path() + "/missing", file);
    EXPECT_FALSE(os::CreateRecord("LedFlash")) << "nothing is made through a dangling link";
    EXPECT_FALSE(fs::exists(elsewhere.Path() + "/missing"));
    fs::remove(file);

    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_FALSE(os::RecordExists("LedFlash"));
    // Opening a FIFO that has no reader could wait forever, so this test would hang rather than
    // fail if CreateRecord opened it in a blocking way.
    EXPECT_FALSE(os::CreateRecord("LedFlash")) << "a FIFO, without blocking";
    EXPECT_NE(os::LastErrorText().find(file + " is a FIFO"), std::string::npos) << os::LastErrorText();
    fs::remove(file);

    fs::create_directory(file);
    EXPECT_FALSE(os::RecordExists("LedFlash"));
    EXPECT_FALSE(os::CreateRecord("LedFlash"));
    EXPECT_NE(os::LastErrorText().find(file + " is a folder"), std::string::npos) << os::LastErrorText();
    // A folder is refused by RemoveRecord as well, unlike a symlink, and stays in place.
    EXPECT_FALSE(os::RemoveRecord("LedFlash")) << "a folder is not removed";
    EXPECT_TRUE(fs::is_directory(file));
}

TEST(Record, AnEmptyNameIsRefused) {
    os::testing::ScopedSysroot sysroot;
    EXPECT_FALSE(os::CreateRecord(""));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(os::RecordExists(""));
}

}  // namespace
