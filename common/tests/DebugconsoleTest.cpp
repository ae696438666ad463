/*
 * Tests TDebugConsole against a captured console and a fixed clock. Each write is recorded with
 * its stream and the attribute in force, and ErrWrites fails any write that did not go to standard
 * error. SetUp and TearDown reset the singleton, the console and the clock. Every test therefore
 * gets a fresh instance whose enabled state comes from its first Instance call.
 */
#include "common/Debugconsole.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "os/Clock.h"
#include "os/Console.h"

namespace {

using Writes = std::vector<std::pair<std::string, u16>>;

class DebugConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        TDebugConsole::ResetForTesting();
        os::ResetConsoleForTesting();
        os::LocalTime t;
        t.Year = 2024;
        t.Month = 7;
        t.Day = 31;
        t.Hour = 7;
        t.Minute = 9;
        t.Second = 50;
        t.Milliseconds = 42;
        // The fixed time has one-digit fields to show the zero padding of timed lines: month 7
        // prints as 07, and 42 ms as 042.
        os::SetClockForTesting([t] { return t; });
    }
    void TearDown() override {
        TDebugConsole::ResetForTesting();
        os::ResetClockForTesting();
        os::ResetConsoleForTesting();
    }

    // The writes to standard error as (text, attribute) pairs.
    Writes ErrWrites() const {
        Writes out;
        for (const auto& w : capture.Writes()) {
            EXPECT_EQ(w.Stream, os::STD_ERROR_HANDLE) << "debug console wrote to standard output";
            out.emplace_back(w.Text, w.Attribute);
        }
        return out;
    }

    os::ConsoleCapture capture;
};

// The flag of the first Instance call sticks, so a later true does not enable the console. Every
// write is dropped, and SetColor answers 7 without touching the attribute.
TEST_F(DebugConsoleTest, FirstFlagDecidesForGood) {
    TDebugConsole* first = TDebugConsole::Instance(false);
    TDebugConsole* second = TDebugConsole::Instance(true);
    EXPECT_EQ(first, second);
    EXPECT_FALSE(second->IsEnabled());
    EXPECT_EQ(second->GetHandle(), os::InvalidHandle);

    second->WriteLine(L"x");
    second->WriteLineA("x");
    second->WriteStatus(L"a", L"b", 10);
    second->WriteStatusA("a", "b", 10);
    second->WriteTimed("m", 12, true);
    EXPECT_EQ(second->SetColor(12), 7);
    EXPECT_TRUE(capture.Writes().empty());
    u16 attr = 0;
    os::GetConsoleTextAttribute(os::GetStdHandle(os::STD_ERROR_HANDLE), attr);
    EXPECT_EQ(attr, 7);
}

TEST_F(DebugConsoleTest, PlainLinesKeepTheAttributeInForce) {
    TDebugConsole* con = TDebugConsole::Instance(true);
    con->WriteLine(L"");
    // An embedded newline passes through unchanged and one newline is appended. Wide text is
    // written as UTF-8 in the attribute that SetColor put in force.
    con->WriteLineA("two\nlines");
    EXPECT_EQ(con->SetColor(14), 7);
    con->WriteLineW(L"caf\u00e9");
    con->WriteLine(UnicodeString(L"tab\there"));
    EXPECT_EQ(ErrWrites(), (Writes{{"\n", 7}, {"two\nlines\n", 7}, {"caf\xC3\xA9\n", 14}, {"tab\there\n", 14}}));
}

TEST_F(DebugConsoleTest, StatusLineColoursOnlyTheStatus) {
    struct Case {
        const char* Label;
        const char* Status;
        u16 Color;
        Writes Expected;
    } cases[] = {
        {"Theme Version", "v1", 10, {{"Theme Version ... [", 7}, {"v1", 10}, {"]\n", 7}}},
        {"", "only status", 12, {{" ... [", 7}, {"only status", 12}, {"]\n", 7}}},
        {"only label", "", 14, {{"only label ... [", 7}, {"", 14}, {"]\n", 7}}},
        {"black", "on black", 0, {{"black ... [", 7}, {"on black", 0}, {"]\n", 7}}},
        {"multi\nline", "a\nb", 9, {{"multi\nline ... [", 7}, {"a\nb", 9}, {"]\n", 7}}},
    };
    TDebugConsole* con = TDebugConsole::Instance(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        capture.Clear();
        con->WriteStatusA(c.Label, c.Status, c.Color);
        EXPECT_EQ(ErrWrites(), c.Expected);
        capture.Clear();
        // Widening byte by byte is enough because every case string is ASCII. The narrow and the
        // wide call must give the same three writes.
        const std::wstring label(c.Label, c.Label + std::strlen(c.Label));
        const std::wstring status(c.Status, c.Status + std::strlen(c.Status));
        con->WriteStatus(label, status, c.Color);
        EXPECT_EQ(ErrWrites(), c.Expected);
    }
}

// The tail of a status line goes back to 7, not to the 15 set before it. Later lines stay in 7, as
// SetColor's answer confirms.
TEST_F(DebugConsoleTest, StatusLineUnderAnotherAttributeLeavesTheDefault) {
    TDebugConsole* con = TDebugConsole::Instance(true);
    con->SetColor(15);
    con->WriteStatusW(L"Label", L"\u00e9", 12);
    con->WriteLineA("after");
    EXPECT_EQ(ErrWrites(), (Writes{{"Label ... [", 15}, {"\xC3\xA9", 12}, {"]\n", 7}, {"after\n", 7}}));
    EXPECT_EQ(con->SetColor(9), 7);
}

TEST_F(DebugConsoleTest, TimedLineWithAndWithoutTime) {
    TDebugConsole* con = TDebugConsole::Instance(true);
    con->WriteTimed("started", 10, true);
    // Without the time, the head of a timed line is just '['.
    con->WriteTimed("plain", 12, false);
    EXPECT_EQ(ErrWrites(), (Writes{{"[2024-07-31 07:09:50.042] [", 7},
                                   {"started", 10},
                                   {"]\n", 7},
                                   {"[", 7},
                                   {"plain", 12},
                                   {"]\n", 7}}));
}

TEST_F(DebugConsoleTest, TimedLineWithAFiveDigitYearIsNotCut) {
    os::LocalTime t;
    t.Year = 65535;
    t.Month = 12;
    t.Day = 31;
    t.Hour = 23;
    t.Minute = 59;
    t.Second = 59;
    t.Milliseconds = 999;
    os::SetClockForTesting([t] { return t; });
    TDebugConsole::Instance(true)->WriteTimed("m", 7, true);
    ASSERT_FALSE(ErrWrites().empty());
    // The year is printed in full, so the head grows by one character instead of losing digits.
    EXPECT_EQ(ErrWrites()[0].first, "[65535-12-31 23:59:59.999] [");
}

TEST_F(DebugConsoleTest, SetColorAnswersThePreviousAttribute) {
    TDebugConsole* con = TDebugConsole::Instance(true);
    EXPECT_EQ(con->SetColor(12), 7);
    EXPECT_EQ(con->SetColor(0x1E), 12);
    EXPECT_EQ(con->SetColor(0), 7);  // 0 answers 7 but is still applied
    u16 attr = 99;
    os::GetConsoleTextAttribute(os::GetStdHandle(os::STD_ERROR_HANDLE), attr);
    EXPECT_EQ(attr, 0);
}

TEST_F(DebugConsoleTest, CloseStopsOutput) {
    TDebugConsole* con = TDebugConsole::Instance(true);
    EXPECT_NE(con->GetHandle(), os::InvalidHandle);
    // Close drops the handle but leaves the console enabled. Writes are lost, and SetColor answers
    // 7, until Open gets a handle again.
    con->Close();
    EXPECT_EQ(con->GetHandle(), os::InvalidHandle);
    EXPECT_TRUE(con->IsEnabled());
    con->WriteLineA("lost");
    con->WriteStatusA("a", "b", 10);
    EXPECT_EQ(con->SetColor(12), 7);
    EXPECT_TRUE(capture.Writes().empty());
    con->Open();
    con->WriteLineA("back");
    EXPECT_EQ(ErrWrites(), (Writes{{"back\n", 7}}));
}

TEST_F(DebugConsoleTest, LinesOfTwoThreadsNeverInterleave) {
    TDebugConsole* con = TDebugConsole::Instance(true);
    constexpr int Lines = 300;
    auto writer = [con](const char* who, u16 color) {
        for (int i = 0; i < Lines; ++i) {
            if (i % 2) con->WriteStatusA(who, who, color);
            else con->WriteTimed(who, color, true);
        }
    };
    std::thread a(writer, "A", 10);
    std::thread b(writer, "B", 12);
    a.join();
    b.join();

    const Writes w = ErrWrites();
    // Each status or timed line is three writes, so two threads of 300 lines give 1800 writes,
    // checked in groups of three.
    ASSERT_EQ(w.size(), static_cast<size_t>(2 * Lines * 3));
    std::map<std::string, int> lines;
    for (size_t i = 0; i < w.size(); i += 3) {
        // The middle write carries the writer's name, because it is the status or the message, and
        // both are set to that name.
        const std::string who = w[i + 1].first;
        const u16 color = who == "A" ? 10 : 12;
        // Head and tail in 7, only the middle in the writer's colour.
        EXPECT_TRUE(w[i].first == who + " ... [" || w[i].first == "[2024-07-31 07:09:50.042] [") << w[i].first;
        EXPECT_EQ(w[i].second, 7);
        EXPECT_EQ(w[i + 1].second, color);
        EXPECT_EQ(w[i + 2], (std::pair<std::string, u16>{"]\n", 7}));
        ++lines[who];
    }
    EXPECT_EQ(lines["A"], Lines);
    EXPECT_EQ(lines["B"], Lines);
}

TEST_F(DebugConsoleTest, HoldingWriteLockKeepsSeveralLinesTogether) {
    TDebugConsole* con = TDebugConsole::Instance(true);
    std::thread other;
    {
        // WriteLock is recursive, so this thread's own writes take it again. The other thread's
        // line waits until the block ends and therefore comes last.
        std::lock_guard<std::recursive_mutex> hold(con->WriteLock);
        other = std::thread([con] { con->WriteLineA("other"); });
        con->WriteLineA("one");
        con->SetColor(7);
        con->WriteLineA("two");
    }
    other.join();
    EXPECT_EQ(ErrWrites(), (Writes{{"one\n", 7}, {"two\n", 7}, {"other\n", 7}}));
}

}  // namespace
