// Saving a file a user names, as an editor does: what each kind of name
// becomes, and the temporary files that killed saves leave.
#include "os/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <poll.h>
#include <sstream>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/Error.h"
#include "os/Sysroot.h"
#include "os/WriteAll.h"
#include "os/testing/OwnMount.h"
#include "os/testing/ScopedFolder.h"
#include "os/testing/ScopedSysroot.h"
#include "os/testing/StoppedChild.h"

namespace {

namespace fs = std::filesystem;

std::string Text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

u32 ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFFFFF;
}

bool Save(const std::string& path, const std::string& text) {
    return os::SaveFile(path, [&](int fd) { return os::WriteAll(fd, text.data(), text.size()) == text.size(); });
}

void MakeFile(const std::string& path, const std::string& text, u32 mode) {
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

// A child stopped in the middle of a save of `path`: its temporary file
// made and half written.
os::testing::StoppedChild StartBlockedSave(const std::string& path) {
    return os::testing::StoppedChild([&](const std::function<void()>& stop) {
        os::SaveFile(path, [&](int fd) {
            os::WriteAll(fd, "half", 4);
            stop();
            return false;
        });
    });
}

class SaveFileTest : public ::testing::Test {
protected:
    std::string In(const std::string& name) const { return folder.Path() + "/" + name; }
    // The names in the folder (not below), sorted.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder.Path())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    bool AnyTemporary() const {
        for (const auto& e : fs::recursive_directory_iterator(folder.Path()))
            if (e.path().filename().string().find(".tmp-") != std::string::npos) return true;
        return false;
    }

    os::testing::ScopedSysroot sysroot;
    os::testing::ScopedFolder folder{"save"};  // outside the sysroot
};

TEST_F(SaveFileTest, TheFileTheNameStandsForIsReplacedAndKeepsItsPermissions) {
    fs::create_directory(In("sub"));
    // Names as long as a folder takes (255 bytes): the temporary file's
    // longer name must still fit.
    const std::string longest(255, 'n'), longExisting = std::string(250, 'e') + ".bin";
    const struct {
        const char* what;
        std::function<void()> make;
        const char* name;     // saved
        const char* written;  // the file that holds the text afterwards
        u32 mode;
    } cases[] = {
        {"a new file", [] {}, "new.txt", "new.txt", 0600},
        {"a file", [&] { MakeFile(In("file.txt"), "old", 0640); }, "file.txt", "file.txt", 0640},
        {"a read-only file", [&] { MakeFile(In("ro.txt"), "old", 0444); }, "ro.txt", "ro.txt", 0444},
        {"a relative link", [&] {
             MakeFile(In("target.txt"), "old", 0644);
             fs::create_symlink("target.txt", In("link.txt"));
         }, "link.txt", "target.txt", 0644},
        {"an absolute link into another folder", [&] {
             MakeFile(In("sub/far.txt"), "old", 0604);
             fs::create_symlink(In("sub/far.txt"), In("far-link.txt"));
         }, "far-link.txt", "sub/far.txt", 0604},
        {"a link to a link", [&] {
             MakeFile(In("sub/end.txt"), "old", 0660);
             fs::create_symlink("end.txt", In("sub/middle.txt"));
             fs::create_symlink("sub/middle.txt", In("first.txt"));
         }, "first.txt", "sub/end.txt", 0660},
        {"a link to a missing file", [&] { fs::create_symlink("made.txt", In("dangling.txt")); },
         "dangling.txt", "made.txt", 0600},
        {"a new file of the longest name", [] {}, longest.c_str(), longest.c_str(), 0600},
        {"a file of a long name", [&] { MakeFile(In(longExisting), "old", 0640); }, longExisting.c_str(),
         longExisting.c_str(), 0640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const bool link = fs::is_symlink(In(c.name));
        ASSERT_TRUE(Save(In(c.name), "new")) << os::GetLastError();
        EXPECT_EQ(Text(In(c.written)), "new");
        EXPECT_EQ(ModeOf(In(c.written)), c.mode);
        EXPECT_EQ(fs::is_symlink(In(c.name)), link) << "a link stays a link";
        EXPECT_FALSE(AnyTemporary());
    }
}

TEST_F(SaveFileTest, WhatIsNotARegularFileIsRefusedAndKept) {
    ASSERT_EQ(::mkfifo(In("fifo").c_str(), 0600), 0);
    fs::create_directory(In("folder"));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(In("socket").size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, In("socket").c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    fs::create_symlink("/dev/null", In("null"));
    fs::create_symlink("fifo", In("fifo-link"));
    fs::create_symlink("loop-b", In("loop-a"));
    fs::create_symlink("loop-a", In("loop-b"));
    const auto before = Entries();
    for (const char* name : {"fifo", "folder", "socket", "null", "fifo-link", "loop-a"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Save(In(name), "new"));
        EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(Entries(), before);
    EXPECT_TRUE(fs::is_fifo(In("fifo")));
    EXPECT_TRUE(fs::is_empty(In("folder")));
    EXPECT_TRUE(fs::is_socket(In("socket")));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    ::close(listener);

    // A writer that fails leaves the old file.
    MakeFile(In("kept.txt"), "old", 0600);
    EXPECT_FALSE(os::SaveFile(In("kept.txt"), [](int fd) { return os::WriteAll(fd, "ne", 2) == 3; }));
    EXPECT_EQ(Text(In("kept.txt")), "old");
    EXPECT_FALSE(AnyTemporary());
}

// Below the sysroot no link is followed: the link itself is replaced.
TEST_F(SaveFileTest, BelowTheSysrootALinkIsReplacedNotFollowed) {
    MakeFile(In("outside.txt"), "outside", 0644);
    const std::string inside = os::SysPath("settings.xml");
    fs::create_symlink(In("outside.txt"), inside);
    ASSERT_TRUE(Save(inside, "new"));
    EXPECT_FALSE(fs::is_symlink(inside));
    EXPECT_EQ(Text(inside), "new");
    EXPECT_EQ(Text(In("outside.txt")), "outside");
}

// A name outside the sysroot that leads into it, by its own link or by a
// folder's on the way, is refused like a device: the system's files (the
// service table, the driver) are never replaced by what a user saves. The
// refusal says so, with the folder the name reached. Named in the sysroot
// itself, a file there is saved as before.
TEST_F(SaveFileTest, ANameThatLeadsIntoTheSysrootIsRefused) {
    const std::string services = os::SysPath("services.txt");
    const std::string driver = os::SysPath("Windows/System32/drivers/KvrDrv202.sys");
    fs::create_directories(fs::path(driver).parent_path());
    MakeFile(services, "services", 0600);
    MakeFile(driver, "driver", 0600);
    fs::create_symlink(services, In("services"));
    fs::create_symlink(driver, In("driver"));
    fs::create_symlink(fs::relative(services, folder.Path()), In("relative"));
    fs::create_symlink(os::SysPath("new.txt"), In("missing"));
    fs::create_symlink("services", In("link-to-link"));
    fs::create_symlink(os::SysPath("Windows"), In("windows"));
    fs::create_symlink(sysroot.Path(), In("sysroot"));
    const std::string root = fs::canonical(sysroot.Path()).string();
    const struct {
        const char* name;
        std::string reached;
    } cases[] = {
        {"services", root},
        {"driver", root + "/Windows/System32/drivers"},
        {"relative", root},
        {"missing", root},
        {"link-to-link", root},
        {"windows/win.ini", root + "/Windows"},
        {"sysroot/services.txt", root},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Save(In(c.name), "new"));
        EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);
        EXPECT_EQ(os::LastErrorText(), "Access was refused. " + In(c.name) + " leads into the sysroot, to the folder " +
                                           c.reached + ", whose files are never saved over.");
    }
    EXPECT_EQ(Text(services), "services");
    EXPECT_EQ(Text(driver), "driver");
    EXPECT_FALSE(fs::exists(os::SysPath("new.txt")));
    EXPECT_FALSE(fs::exists(os::SysPath("Windows/win.ini")));
    for (const auto& e : fs::recursive_directory_iterator(sysroot.Path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();

    ASSERT_TRUE(Save(services, "saved"));
    EXPECT_EQ(Text(services), "saved");
}

// A save into a read-only file system says so, with the folder written
// into. Skipped where no mount namespace can be made.
TEST_F(SaveFileTest, AReadOnlyFileSystemIsNamedInTheRefusal) {
    fs::create_directory(In("mounted"));
    const std::optional<std::string> said = os::testing::OverOwnMount(In("mounted"), {MS_RDONLY, ""}, [&] {
        return Save(In("mounted/dump.bin"), "new") ? "saved" : os::LastErrorText();
    });
    if (!said) GTEST_SKIP() << "no mount namespace of its own here";
    EXPECT_EQ(*said, "The medium is write-protected. " + fs::canonical(In("mounted")).string() +
                         " is on a read-only file system.");
    EXPECT_FALSE(fs::exists(In("mounted/dump.bin")));
}

// Saves killed with SIGKILL in the middle leave their temporary files; the
// next save of the name removes those whose writer is gone, never a live
// writer's, nor files it cannot be sure of.
TEST_F(SaveFileTest, TheNextSaveRemovesWhatKilledSavesLeft) {
    const std::string path = In("Velarin.xml");
    ASSERT_TRUE(Save(path, "old"));
    os::testing::StoppedChild killed = StartBlockedSave(path), live = StartBlockedSave(path);
    ASSERT_GT(killed.Pid(), 0);
    ASSERT_GT(live.Pid(), 0);
    const std::string dead = "-" + std::to_string(killed.Pid()) + "-";
    const std::string killedPrefix = "Velarin.xml.tmp" + dead, livePrefix = "Velarin.xml.tmp-" + std::to_string(live.Pid()) + "-";
    killed.Kill();
    auto entries = Entries();
    const auto starting = [&](const std::string& prefix) {
        return std::count_if(entries.begin(), entries.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    };
    ASSERT_EQ(entries.size(), 3u);
    ASSERT_EQ(starting(killedPrefix), 1);
    ASSERT_EQ(starting(livePrefix), 1);

    // Not sure to be leftovers: another form, another file's, and one whose
    // lock is held (its writer of another pid namespace lives).
    MakeFile(In("Velarin.xml.tmp-notes"), "", 0600);
    MakeFile(In("Other.xml.tmp" + dead + "1-1"), "", 0600);
    MakeFile(In("Velarin.xml.tmp" + dead + "1-2"), "", 0600);
    const int held = ::open(In("Velarin.xml.tmp" + dead + "1-2").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    ASSERT_TRUE(Save(path, "new"));
    EXPECT_EQ(Text(path), "new");
    entries = Entries();
    const std::vector<std::string> kept = {"Other.xml.tmp" + dead + "1-1", "Velarin.xml", "Velarin.xml.tmp" + dead + "1-2",
                                           "Velarin.xml.tmp-notes"};
    ASSERT_EQ(entries.size(), kept.size() + 1) << "the killed save's file is gone, the live one's stays";
    const auto liveFile = std::find_if(entries.begin(), entries.end(),
                                       [&](const std::string& e) { return e.rfind(livePrefix, 0) == 0; });
    ASSERT_NE(liveFile, entries.end());
    entries.erase(liveFile);
    EXPECT_EQ(entries, kept);

    // Once the writer is gone and the lock free, the next write (also one
    // of WriteWholeFile) removes them too.
    live.Kill();
    ::close(held);
    ASSERT_TRUE(os::WriteWholeFile(path, "newer", 5));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Other.xml.tmp" + dead + "1-1", "Velarin.xml", "Velarin.xml.tmp-notes"}));
    EXPECT_EQ(Text(path), "newer");
}

// The stopped children of these tests end with the test whatever its
// outcome: one left stopped by a failed assertion would hold the output
// pipe it shares with the test, and the run would hang instead of failing.
TEST(StoppedChildTest, IsKilledAndReapedWhenATestLeavesEarly) {
    int output[2];
    ASSERT_EQ(::pipe(output), 0);  // stands for the test's output, shared with the child
    pid_t pid = -1;
    [&] {
        os::testing::StoppedChild child([](const std::function<void()>& stop) { stop(); });
        pid = child.Pid();
        // A failed assertion returns here, before the test's own Kill.
    }();
    ::close(output[1]);
    ASSERT_GT(pid, 0);
    // The child is gone, and with it its end of the pipe: the reader sees
    // the end at once.
    pollfd p{output[0], POLLIN, 0};
    const bool ended = ::poll(&p, 1, 0) == 1;
    if (!ended) ::kill(pid, SIGKILL);  // so that this test fails instead of hanging
    EXPECT_TRUE(ended) << "the child still holds the pipe";
    EXPECT_EQ(::waitpid(pid, nullptr, 0), -1) << "reaped";
    ::close(output[0]);
}

}  // namespace
