/*
 * Checks the named semaphore calls against a fresh sysroot for each test. The fixture creates one
 * with a count of 1 and a maximum of 1 through CreateSemaphore, and TearDown closes every handle
 * it opened. The tests show that a hold is seen across threads, handles and processes, and that
 * any handle may release it. Killing the holder or closing the last handle frees the hold, and
 * each name becomes a plain file under the sysroot's objects folder. Refused arguments and files
 * planted in the way are checked through GetLastError and LastErrorText.
 */
#include "os/Semaphore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "os/Error.h"
#include "os/testing/FolderOthersCanReach.h"
#include "os/testing/ScopedSysroot.h"
#include "os/testing/SemaphoreHolder.h"

namespace {

using Clock = std::chrono::steady_clock;

// The backslash in this name appears as %5C in the lock file paths that later tests build by hand.
constexpr const char* kName = "Global\\TEST_SEMAPHORE";

// Measures elapsed time on the monotonic steady_clock, as fractional seconds, so changes to the
// wall clock cannot affect timing checks.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Fresh fixture per test: TearDown closes the handles before the members, the sysroot among them,
// are destroyed.
class SemaphoreTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (os::Handle h : handles) os::CloseHandle(h);
    }
    // Count 1 of maximum 1, so the first wait takes the semaphore and any later wait blocks until
    // a release. A failed create is a non-fatal expectation that reports the error code, and even
    // that handle is recorded for TearDown.
    os::Handle Open(const char* name = kName) {
        os::Handle h = os::CreateSemaphore(name, 1, 1);
        EXPECT_NE(h, os::InvalidHandle) << name << ": " << os::GetLastError();
        handles.push_back(h);
        return h;
    }

    os::testing::ScopedSysroot sysroot;
    std::vector<os::Handle> handles;
};

TEST_F(SemaphoreTest, ThreadsOfOneProcessExcludeEachOtherAndAnyThreadReleases) {
    os::Handle semaphore = Open();
    // Takes the only count with a zero wait, so the other thread finds the semaphore held.
    ASSERT_EQ(os::WaitForSingleObject(semaphore, 0), os::WAIT_OBJECT_0);

    u32 whileHeld = 0, afterRelease = 0;
    std::thread other([&] {
        // Times out after 50 ms, because the main thread is still sleeping through its 200 ms.
        whileHeld = os::WaitForSingleObject(semaphore, 50);
        // The main thread gives it back only after this first wait.
        afterRelease = os::WaitForSingleObject(semaphore, 5000);
    });
    // 200 ms lets the other thread's 50 ms wait run out first; its later wait of up to 5 s then
    // succeeds after this release.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(os::ReleaseSemaphore(semaphore, 1, nullptr));
    other.join();
    EXPECT_EQ(whileHeld, os::WAIT_TIMEOUT);
    EXPECT_EQ(afterRelease, os::WAIT_OBJECT_0);

    // The other thread's hold, given back by this thread through a second
    // handle of the same name: a semaphore has no owner.
    i32 previous = -1;
    // Open() returns a second handle of the same name; previous receives the count before the
    // release, which is 0 because the other thread took it.
    EXPECT_TRUE(os::ReleaseSemaphore(Open(), 1, &previous));
    EXPECT_EQ(previous, 0);
    // The count is already back at its maximum of 1, so one more post through the first handle
    // goes past it.
    EXPECT_FALSE(os::ReleaseSemaphore(semaphore, 1, nullptr));
    EXPECT_EQ(os::GetLastError(), os::ERROR_TOO_MANY_POSTS);
}

TEST_F(SemaphoreTest, AnotherProcessHoldsUntilItReleases) {
    // The holder takes the semaphore in another process; the second argument sets how long it
    // keeps it.
    os::testing::SemaphoreHolder holder(kName, 600);
    ASSERT_TRUE(holder.Holding());
    os::Handle semaphore = Open();
    // 100 ms is too short for the holder to let go.
    EXPECT_EQ(os::WaitForSingleObject(semaphore, 100), os::WAIT_TIMEOUT);
    const Clock::time_point start = Clock::now();
    // The wait must end through the holder's release, not its time-out: it must finish in under 5
    // s of the 10 s allowed.
    EXPECT_EQ(os::WaitForSingleObject(semaphore, 10000), os::WAIT_OBJECT_0);
    EXPECT_LT(SecondsSince(start), 5.0);
    // Gives the count back so the fixture closes a free semaphore.
    EXPECT_TRUE(os::ReleaseSemaphore(semaphore, 1, nullptr));
}

TEST_F(SemaphoreTest, AKilledHolderBlocksNothing) {
    // A hold far longer than the test, so only the kill can free it.
    os::testing::SemaphoreHolder holder(kName, 60000);
    ASSERT_TRUE(holder.Holding());
    os::Handle semaphore = Open();
    EXPECT_EQ(os::WaitForSingleObject(semaphore, 0), os::WAIT_TIMEOUT);
    holder.Kill();
    // A zero wait succeeds right after the kill, so a dead process's hold is not waited out.
    EXPECT_EQ(os::WaitForSingleObject(semaphore, 0), os::WAIT_OBJECT_0);
}

TEST_F(SemaphoreTest, ClosingTheLastHandleFreesAHold) {
    // Created without Open() so that it is not in the fixture's list; once it is closed here, no
    // handle of the name stays open.
    os::Handle first = os::CreateSemaphore(kName, 1, 1);
    ASSERT_EQ(os::WaitForSingleObject(first, 0), os::WAIT_OBJECT_0);
    os::CloseHandle(first);
    // A new handle finds the count back at 1: the hold went away with the last handle.
    EXPECT_EQ(os::WaitForSingleObject(Open(), 0), os::WAIT_OBJECT_0);
}

// A name opened twice gives two handles of one semaphore: a hold taken
// through one shows through the other, and closing one leaves the other.
TEST_F(SemaphoreTest, ClosingOneHandleOfANameLeavesTheOther) {
    os::Handle kept = Open();
    os::Handle closed = os::CreateSemaphore(kName, 1, 1);
    ASSERT_NE(closed, os::InvalidHandle);
    // A second open of the same name gives a handle value of its own.
    EXPECT_NE(closed, kept);
    ASSERT_EQ(os::WaitForSingleObject(closed, 0), os::WAIT_OBJECT_0);
    EXPECT_TRUE(os::CloseHandle(closed));
    EXPECT_EQ(os::WaitForSingleObject(kept, 0), os::WAIT_TIMEOUT) << "the hold stays while a handle is open";
    // Releasing through kept gives back the count that was taken through the closed handle.
    EXPECT_TRUE(os::ReleaseSemaphore(kept, 1, nullptr));
    EXPECT_EQ(os::WaitForSingleObject(kept, 0), os::WAIT_OBJECT_0);
    // Leaves the count free before teardown.
    EXPECT_TRUE(os::ReleaseSemaphore(kept, 1, nullptr));
}

TEST_F(SemaphoreTest, NamesStayInsideTheObjectsFolderAndDifferByCase) {
    // If names were used as paths, '/../' would climb out of objects. The checks below show that
    // each name becomes a plain file inside objects and that no x appears at the sysroot's top.
    os::Handle lower = Open("Global\\lower/../x");
    os::Handle upper = Open("Global\\LOWER/../x");
    ASSERT_EQ(os::WaitForSingleObject(lower, 0), os::WAIT_OBJECT_0);
    // The two names differ only in case, yet each gets a semaphore of its own, so both zero waits
    // succeed.
    EXPECT_EQ(os::WaitForSingleObject(upper, 0), os::WAIT_OBJECT_0);
    namespace fs = std::filesystem;
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(sysroot.Path() + "/objects")) {
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
        ++files;
    }
    // Exactly one file per name and nothing else in the folder.
    EXPECT_EQ(files, 2u);
    EXPECT_FALSE(fs::exists(sysroot.Path() + "/x"));
}

TEST_F(SemaphoreTest, RefusesWhatItCannotBe) {
    // An empty name, a zero initial count and a maximum above 1 are refused as parameters; a name
    // of 100 backslashes is refused as too long.
    struct Case {
        std::string name;
        i32 initial, maximum;
        u32 error;
    } cases[] = {
        {"", 1, 1, os::ERROR_INVALID_PARAMETER},
        {"x", 0, 1, os::ERROR_INVALID_PARAMETER},
        {"x", 1, 2, os::ERROR_INVALID_PARAMETER},
        {std::string(100, '\\'), 1, 1, os::ERROR_FILENAME_EXCED_RANGE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(os::CreateSemaphore(c.name, c.initial, c.maximum), os::InvalidHandle) << c.name;
        EXPECT_EQ(os::GetLastError(), c.error) << c.name;
    }
    // A symlink in place of the lock file is not followed.
    std::filesystem::create_directories(sysroot.Path() + "/objects");
    std::filesystem::create_symlink(sysroot.Path() + "/elsewhere", sysroot.Path() + "/objects/linked");
    // The lock file for "linked" is a dangling link; the create fails without making the link's
    // target.
    EXPECT_EQ(os::CreateSemaphore("linked", 1, 1), os::InvalidHandle);
    EXPECT_FALSE(std::filesystem::exists(sysroot.Path() + "/elsewhere"));

    EXPECT_EQ(os::WaitForSingleObject(os::InvalidHandle, 0), os::WAIT_FAILED);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE);
    os::Handle semaphore = Open();
    // Open() left the count at its maximum of 1, so releasing either 2 or 1 goes past it.
    EXPECT_FALSE(os::ReleaseSemaphore(semaphore, 2, nullptr));
    EXPECT_FALSE(os::ReleaseSemaphore(semaphore, 1, nullptr));
    EXPECT_EQ(os::GetLastError(), os::ERROR_TOO_MANY_POSTS);
}

// A lock file that cannot be made says what lies in its way and why that is
// refused, so that a program can tell its user more than "Access was refused."
TEST_F(SemaphoreTest, ARefusedLockFileSaysWhatWasFoundAndWhy) {
    namespace fs = std::filesystem;
    const std::string root = sysroot.Path();
    const std::string objects = root + "/objects";
    // The lock file path for kName, with its backslash written as %5C.
    const std::string file = objects + "/Global%5CTEST_SEMAPHORE";
    // Shared tails of the expected messages; each case adds what it found at the path.
    const std::string noLockFile = ", and only a regular file serves as a lock file.";
    const std::string noLink = " is a symbolic link, and nothing below the sysroot is opened through a link.";
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::string said;
    } cases[] = {
        {"a folder", [&] { fs::create_directory(file); }, file + " is a folder" + noLockFile},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, file + " is a FIFO" + noLockFile},
        {"a link", [&] { fs::create_symlink(root + "/elsewhere", file); }, file + noLink},
        {"the objects folder a link",
         [&] {
             fs::rename(objects, root + "/elsewhere");
             fs::create_directory_symlink(root + "/elsewhere", objects);
         },
         objects + noLink},
        {"a file in place of the objects folder",
         [&] {
             fs::remove(objects);
             std::ofstream(objects) << "x";
         },
         objects + " is a regular file, not a folder."},
        {"a sysroot others may write", [&] { fs::permissions(root, fs::perms::all); },
         "The sysroot " + root + " may be written by others (mode 0777); close it with `chmod 700 " + root + "`."},
    };
    // Each case starts from the same state: the sysroot is owner-only, elsewhere is gone and
    // objects is empty. This keeps one case's planted file or widened mode from reaching the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::permissions(root, fs::perms::owner_all);
        fs::remove_all(objects);
        fs::remove_all(root + "/elsewhere");
        fs::create_directory(objects);
        c.plant();
        EXPECT_EQ(os::CreateSemaphore(kName, 1, 1), os::InvalidHandle);
        EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);
        // The text joins the general refusal with what was found at the path and the rule it
        // breaks.
        EXPECT_EQ(os::LastErrorText(), "Access was refused. " + c.said);
    }
    // Restores the mode that the last case widened, before the fixture removes the sysroot.
    fs::permissions(root, fs::perms::owner_all);
}

// A lock file of another user that this one may not open names its owner.
// The user is changed in a child, so the test needs root to run, and a
// sysroot that the other user can reach wherever the checkout lies.
TEST_F(SemaphoreTest, ALockFileOfAnotherUserNamesItsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to play two users";
    // An empty result means no such folder was found.
    const std::string reachable = os::testing::FolderOthersCanReach();
    if (reachable.empty()) GTEST_SKIP() << "neither $TMPDIR nor /tmp lets other users pass up to the root";
    os::testing::ScopedSysroot reachableRoot(reachable);  // in place of the fixture's while it lives
    namespace fs = std::filesystem;
    // The other user id the child switches to; the lock file stays owned by user 0.
    constexpr uid_t kOther = 65534;
    const std::string objects = reachableRoot.Path() + "/objects";
    const std::string file = objects + "/Global%5CTEST_SEMAPHORE";
    fs::create_directory(objects);
    std::ofstream(file) << "";
    // Read and write for the owner only, so the other user cannot open it.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    // The sysroot and its folder become the other user's; the lock file stays root's.
    ASSERT_EQ(::chown(reachableRoot.Path().c_str(), kOther, kOther), 0);
    ASSERT_EQ(::chown(objects.c_str(), kOther, kOther), 0);
    // The child sends its error text back through this pipe; its exit status tells whether the
    // create was refused.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // setgid comes before setuid because, once root is given up, the group can no longer be
        // changed. Exit 2 marks a failed switch, as distinct from exit 1, a create that was not
        // refused.
        if (::setgid(kOther) != 0 || ::setuid(kOther) != 0) _exit(2);
        const bool refused = os::CreateSemaphore(kName, 1, 1) == os::InvalidHandle;
        const std::string said = os::LastErrorText();
        (void)!::write(out[1], said.data(), said.size());
        _exit(refused ? 0 : 1);
    }
    ::close(out[1]);
    std::string said;
    char buffer[512];
    // Reads until end of file or an error, collecting everything the child wrote.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
    ::close(out[0]);
    // status stays -1 if waitpid fails, which the exit check below then reports.
    int status = -1;
    ::waitpid(child, &status, 0);
    ::chown(objects.c_str(), 0, 0);
    ::chown(reachableRoot.Path().c_str(), 0, 0);
    // Ownership was given back to user 0 just above, before these checks, so the sysroot can be
    // removed whatever the result.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The message names the owner by user id.
    EXPECT_EQ(said, "Access was refused. " + file + " is a regular file of user 0, which this user may not open.");
}

}  // namespace
