/*
 * Tests the console layer: how a 16-bit console attribute becomes an ANSI escape sequence, and how
 * ConsoleCapture records each write with its stream, text and attribute. Each standard stream
 * keeps its own attribute, starting at 7. Wide text is stored and written as UTF-8. Tests that
 * redirect standard error check that a file gets plain text and a pseudo-terminal gets escape
 * codes. Handles that are not console output streams fail every call.
 */
#include "os/Console.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Resets before and after each test, so no capture or attribute set by one test reaches the next.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { os::ResetConsoleForTesting(); }
    void TearDown() override { os::ResetConsoleForTesting(); }
};

// Attribute 7 gives a bare reset; any other value sets both colours. Per the table, 0x4F gives
// background 4 (red, 41) and foreground 15 (bright white, 97).
TEST(AnsiColorSequence, MapsConsoleBitsToAnsiColours) {
    struct Case {
        u16 Attribute;
        const char* Sequence;
    } cases[] = {
        {7, "\x1b[0m"},            // the default: the terminal's own colours
        {0, "\x1b[0;30;49m"},      // black text
        {1, "\x1b[0;34;49m"},      // blue
        {2, "\x1b[0;32;49m"},      // green
        {4, "\x1b[0;31;49m"},      // red
        {6, "\x1b[0;33;49m"},      // red + green = yellow
        {9, "\x1b[0;94;49m"},      // light blue
        {10, "\x1b[0;92;49m"},     // light green
        {12, "\x1b[0;91;49m"},     // light red
        {14, "\x1b[0;93;49m"},     // yellow
        {15, "\x1b[0;97;49m"},     // bright white
        {0x17, "\x1b[0;37;44m"},   // grey on blue
        {0x4F, "\x1b[0;97;41m"},   // white on red
        {0x87, "\x1b[0;37;100m"},  // grey on bright black
        {0xF0, "\x1b[0;30;107m"},  // black on bright white
    };
    for (const auto& c : cases) {
        EXPECT_EQ(os::AnsiColorSequence(c.Attribute), c.Sequence) << "attribute " << c.Attribute;
    }
}

// A write records the attribute its stream holds at that moment; the change to 12 affects only
// later writes on standard error.
TEST_F(ConsoleTest, CaptureRecordsEachWriteWithItsStreamAndAttribute) {
    os::ConsoleCapture capture;
    os::Handle err = os::GetStdHandle(os::STD_ERROR_HANDLE);
    os::Handle out = os::GetStdHandle(os::STD_OUTPUT_HANDLE);
    ASSERT_TRUE(os::WriteConsoleA(err, "label"));
    ASSERT_TRUE(os::SetConsoleTextAttribute(err, 12));
    ASSERT_TRUE(os::WriteConsoleW(err, L"r\u00e9d"));
    ASSERT_TRUE(os::WriteConsoleA(out, "other"));

    const auto writes = capture.Writes();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].Stream, os::STD_ERROR_HANDLE);
    EXPECT_EQ(writes[0].Text, "label");
    EXPECT_EQ(writes[0].Attribute, 7);
    // The wide "é" is kept as its two UTF-8 bytes C3 A9.
    EXPECT_EQ(writes[1].Text, "r\xC3\xA9" "d");
    EXPECT_EQ(writes[1].Attribute, 12);
    // Each stream keeps its own attribute.
    EXPECT_EQ(writes[2].Stream, os::STD_OUTPUT_HANDLE);
    EXPECT_EQ(writes[2].Attribute, 7);
    // Text() joins every write on one stream in order.
    EXPECT_EQ(capture.Text(os::STD_ERROR_HANDLE), "labelr\xC3\xA9" "d");
}

// AllocConsole then FreeConsole takes the attribute back to 7.
TEST_F(ConsoleTest, AttributeIsHeldByTheLayerAndFreeConsoleResetsIt) {
    os::Handle err = os::GetStdHandle(os::STD_ERROR_HANDLE);
    u16 attr = 0;
    ASSERT_TRUE(os::GetConsoleTextAttribute(err, attr));
    EXPECT_EQ(attr, 7);
    ASSERT_TRUE(os::SetConsoleTextAttribute(err, 0x1E));
    ASSERT_TRUE(os::GetConsoleTextAttribute(err, attr));
    EXPECT_EQ(attr, 0x1E);
    EXPECT_TRUE(os::AllocConsole());
    EXPECT_TRUE(os::FreeConsole());
    ASSERT_TRUE(os::GetConsoleTextAttribute(err, attr));
    EXPECT_EQ(attr, 7);
}

// A null handle, the invalid handle, a pointer to an unrelated int and the input stream all fail,
// and nothing is captured.
TEST_F(ConsoleTest, HandlesThatAreNotConsoleStreamsFail) {
    os::ConsoleCapture capture;
    int dummy = 0;
    u16 attr = 0;
    for (os::Handle h : {os::Handle(nullptr), os::InvalidHandle, os::Handle(&dummy),
                         os::GetStdHandle(os::STD_INPUT_HANDLE)}) {
        EXPECT_FALSE(os::WriteConsoleA(h, "x"));
        EXPECT_FALSE(os::WriteConsoleW(h, L"x"));
        EXPECT_FALSE(os::SetConsoleTextAttribute(h, 12));
        EXPECT_FALSE(os::GetConsoleTextAttribute(h, attr));
    }
    EXPECT_TRUE(capture.Writes().empty());
}

// Points standard error at `fd` for the life of the object.
class StderrRedirect {
public:
    // The dup keeps the original standard error so the destructor can put it back and close the
    // copy.
    explicit StderrRedirect(int fd) : saved_(::dup(STDERR_FILENO)) { ::dup2(fd, STDERR_FILENO); }
    ~StderrRedirect() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }

private:
    int saved_;
};

// A regular file is not a terminal, so the attribute changes add no escape codes and only the text
// reaches the file.
TEST_F(ConsoleTest, OutputThatIsNotATerminalGetsPlainText) {
    char path[] = "/tmp/console-XXXXXX";
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    {
        StderrRedirect redirect(fd);
        os::Handle err = os::GetStdHandle(os::STD_ERROR_HANDLE);
        os::SetConsoleTextAttribute(err, 12);
        os::WriteConsoleA(err, "red");
        os::SetConsoleTextAttribute(err, 7);
        os::WriteConsoleW(err, L" \u00e9\n");
    }
    std::string text(64, '\0');
    // The writes moved the file offset that redirect and `fd` share, so the read uses pread from
    // offset 0.
    ssize_t n = ::pread(fd, text.data(), text.size(), 0);
    ::close(fd);
    ::unlink(path);
    ASSERT_GE(n, 0);
    text.resize(static_cast<size_t>(n));
    EXPECT_EQ(text, "red \xC3\xA9\n");
}

TEST_F(ConsoleTest, TerminalGetsTheColourBeforeTheTextAndTheResetAfter) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    // Skips rather than fails on machines that cannot open a pseudo-terminal.
    if (master < 0) GTEST_SKIP() << "no pseudo-terminal available";
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    {
        StderrRedirect redirect(slave);
        os::Handle err = os::GetStdHandle(os::STD_ERROR_HANDLE);
        os::WriteConsoleA(err, "a");
        os::SetConsoleTextAttribute(err, 10);
        os::WriteConsoleA(err, "b");
        os::WriteConsoleA(err, "c");
        os::SetConsoleTextAttribute(err, 7);
        os::WriteConsoleA(err, "d");
    }
    std::string got;
    char buf[256];
    pollfd p{master, POLLIN, 0};
    // Reads until the terminal has been quiet for 200 ms or enough bytes have come.
    while (::poll(&p, 1, 200) > 0) {
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
        // 18 is the expected length: "a" (1), the colour sequence (10), "bc" (2), the reset (4)
        // and "d" (1).
        if (got.size() >= 18) break;
    }
    ::close(slave);
    ::close(master);
    // The colour is sent once, when it changes, and the text stays whole.
    EXPECT_EQ(got, "a\x1b[0;92;49mbc\x1b[0md");
}

}  // namespace
