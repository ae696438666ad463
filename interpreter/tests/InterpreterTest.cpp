// Scripts that touch no hardware: blocks, locals, break prefixes, the
// arithmetic statements, their values and message texts.
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

#include "interpreter/tests/InterpreterFixture.h"

namespace {

using interpreter_testing::InterpreterFixture;
using interpreter_testing::ScriptCase;

// The exact text every out-of-range or malformed local name must produce; the tables and the
// helper test below compare messages character for character.
const wchar_t* const Locals = L"Support 16 local variables only, i.e. Local# where # is in hex from 0 to 0F";

// An empty subclass, so that each INSTANTIATE_TEST_SUITE_P below gets its own suite prefix while
// all of them share one test body.
class ScriptTest : public interpreter_testing::ScriptCaseFixture {};

// Each row runs once on a fresh interpreter and is checked on three things: whether Evaluate
// succeeds, the value it leaves and the final message.
TEST_P(ScriptTest, RunsToItsValueAndMessage) { RunCase(); }

// Marks rows where the caller's value must still equal Untouched afterwards, meaning the script
// delivered no value.
constexpr std::nullopt_t None = std::nullopt;
constexpr i32 Minus1 = -1;

// Arithmetic wraps at 32 bits: 0xFFFFFFFF + 1 gives 0, and 0x10000 * 0x10000 = 2^32 also gives 0.
// DIV and MOD read their operands as unsigned, so -1 / 2 is 0xFFFFFFFF / 2 = 0x7FFFFFFF and -1 mod
// 16 is 15. Shift counts act modulo 32: SHL 1 33 gives 2, and SHR -1 -1 shifts by 31 to give 1.
// Extra operands are ignored and too few fail. Decimal 4294967295 is refused even though
// 0xFFFFFFFF is accepted. Message padding differs by keyword, as the expected texts show.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, ScriptTest,
    ::testing::Values(
        ScriptCase{L"ADD 0xFFFFFFFF 1", true, 0, L"Add (0xFFFFFFFF, 0x1) = 0x00000000"},
        ScriptCase{L"Add(2,3)", true, 5, L"Add (0x2, 0x3) = 0x00000005"},
        ScriptCase{L"SUB 0 1", true, Minus1, L"Sub (0x0, 0x1) = 0xFFFFFFFF"},
        ScriptCase{L"LOCAL0=7; SUB LOCAL0 LOCAL0", true, 0, L"Sub (0x7, 0x7) = 0x00000000"},
        ScriptCase{L"MUL 0x10000 0x10000", true, 0, L"Mul (0x10000, 0x10000) = 0x00000000"},
        ScriptCase{L"MUL -1 3", true, -3, L"Mul (0xFFFFFFFF, 0x3) = 0xFFFFFFFD"},
        ScriptCase{L"DIV 7 2", true, 3, L"Div (0x7, 0x2) = 0x00000003"},
        ScriptCase{L"MOD 7 2", true, 1, L"Mod (0x7, 0x2) = 0x00000001"},
        ScriptCase{L"DIV -1 2", true, 0x7FFFFFFF, L"Div (0xFFFFFFFF, 0x2) = 0x7FFFFFFF"},
        ScriptCase{L"MOD -1 16", true, 15, L"Mod (0xFFFFFFFF, 0x10) = 0x0000000F"},
        ScriptCase{L"DIV 1 0", false, None, L"Command fail!"},
        ScriptCase{L"MOD 1 0", false, None, L"Command fail!"},
        ScriptCase{L"LOCAL2=DIV 5 LOCAL3", false, None, L"Command fail!"},
        ScriptCase{L"AND 0x1234 0xFF", true, 0x34, L"And (0x1234, 0xFF) = 0x00000034"},
        ScriptCase{L"OR 1 2", true, 3, L"Or (0x00000001, 0x00000002) = 0x00000003"},
        ScriptCase{L"XOR 0xFF 0x0F", true, 0xF0, L"Xor (0x000000FF, 0x0000000F) = 0x000000F0"},
        ScriptCase{L"NOT 0", true, Minus1, L"Not (0x00000000) = 0xFFFFFFFF"},
        ScriptCase{L"SHL 1 31", true, static_cast<i32>(0x80000000),
                   L"Shl (0x00000001, 0x0000001F) = 0x80000000"},
        ScriptCase{L"SHL 1 32", true, 1, L"Shl (0x00000001, 0x00000020) = 0x00000001"},
        ScriptCase{L"SHL 1 33", true, 2, L"Shl (0x00000001, 0x00000021) = 0x00000002"},
        ScriptCase{L"SHR 0x80000000 31", true, 1, L"Shr (0x80000000, 0x0000001F) = 0x00000001"},
        ScriptCase{L"SHR -1 -1", true, 1, L"Shr (0xFFFFFFFF, 0xFFFFFFFF) = 0x00000001"},
        ScriptCase{L"CMZ 0", true, Minus1, L"Complement Zero (0x0) = 0xFFFFFFFF"},
        ScriptCase{L"CMZ 5", true, 0, L"Complement Zero (0x5) = 0x0"},
        ScriptCase{L"ADD 1 2 3", true, 3, L"Add (0x1, 0x2) = 0x00000003"},
        ScriptCase{L"ADD 1", false, None, L"parameter error!"},
        ScriptCase{L"NOT()", false, None, L"Command error!"},
        ScriptCase{L"ADD 1 ZZ", false, None, L"Operand format error."},
        ScriptCase{L"ADD 1 \"\"", false, None, L"Operand format error."},
        ScriptCase{L"ADD 4294967295 1", false, None, L"Operand format error."},
        ScriptCase{L"ADD 1 LOCAL10", false, None, Locals},
        ScriptCase{L"ADD 0FFH 10H", true, 0x10F, L"Add (0xFF, 0x10) = 0x0000010F"}));

// Statements that succeed before a failing one still deliver their value: the empty statement
// between two semicolons fails but leaves 2. A store such as LOCAL1=ADD 10 10 leaves the RESULT
// register alone, so RESULT still shows 5. A read ("LOCALn=") delivers the local and pads its
// index to two hex digits. A bare "LOCAL4" is a store and keeps the index unpadded. RWEXIT does
// not stop later statements here. DELAY accepts only 0 to 0x7FFFFFFF, so -1 is refused.
INSTANTIATE_TEST_SUITE_P(
    Statements, ScriptTest,
    ::testing::Values(
        ScriptCase{L"", true, None, L""},
        ScriptCase{L" ;;; ", true, None, L""},
        ScriptCase{L"FOO 1", false, None, L"Unknown command!"},
        ScriptCase{L"ADDRESS 1", false, None, L"Unknown command!"},
        ScriptCase{L"ADD 1 1; ; SUB 1 1", false, 2, L"Command error!"},
        ScriptCase{L"ADD 1 1;;SUB 1 1", false, 2, L"Command error!"},
        ScriptCase{L"ADD 1 1;", true, 2, L"Add (0x1, 0x1) = 0x00000002"},
        ScriptCase{L"RESULT", true, 0, L"Last result = 0x00000000"},
        ScriptCase{L"ADD 2 3; LOCAL1=ADD 10 10; RESULT", true, 5, L"Last result = 0x00000005"},
        ScriptCase{L"LOCAL1=5", true, None, L"Local1 = 0x00000005 (5)"},
        ScriptCase{L"LOCAL1=5; LOCAL1=", true, 5, L"Local01 = 0x00000005 (5)"},
        ScriptCase{L"LOCALF=-1; LOCALF=", true, Minus1, L"Local0F = 0xFFFFFFFF (-1)"},
        ScriptCase{L"LOCAL0A=3; LOCALA=", true, 3, L"Local0A = 0x00000003 (3)"},
        ScriptCase{L"LOCAL2=9; LOCAL3=LOCAL2; LOCAL3=", true, 9, L"Local03 = 0x00000009 (9)"},
        ScriptCase{L"LOCAL4=ADD 1 1; LOCAL4", true, 2, L"Local4 = 0x00000002 (2)"},
        ScriptCase{L"LOCAL10=1", false, None, Locals},
        ScriptCase{L"LOCAL1 =1", false, None, Locals},
        ScriptCase{L"LOCAL1=RESULT", false, None, L"Command error!"},
        ScriptCase{L"RWEXIT", true, None, L""},
        ScriptCase{L"ADD 1 1; RWEXIT", true, 2, L"Add (0x1, 0x1) = 0x00000002"},
        ScriptCase{L"ADD 1 1; RWEXIT; ADD 2 2", true, 4, L"Add (0x2, 0x2) = 0x00000004"},
        ScriptCase{L"LOGFILE", true, None, L"Logfile is not set."},
        ScriptCase{L"DELAY 0", true, None, L"Delay 0 ms"},
        ScriptCase{L"DELAY -1", false, None, L"Operand range is 0 to 0x7FFFFFFF!"},
        ScriptCase{L"DELAY 0x80000000", false, None, L"Operand range is 0 to 0x7FFFFFFF!"}));

// A BKIF0 statement whose result is 0, or a BKIF1 statement whose result is nonzero, ends the rest
// of its part with "Command break" and keeps that result as the value. A later block still runs,
// which is why the second row ends at 14. A break inside CMDS ends only that block, so ADD 3 3
// follows. In "BKIF1 DELAY 1" the DELAY delivers no value, the break still fires, and the value
// stays at 2.
INSTANTIATE_TEST_SUITE_P(
    Breaks, ScriptTest,
    ::testing::Values(
        ScriptCase{L"BKIF0 SUB LOCAL0 LOCAL0; ADD 5 5", true, 0, L"Command break"},
        ScriptCase{L"BKIF0 SUB LOCAL0 LOCAL0; ADD 5 5; CMDS{ADD 7 7}", true, 14, L"Add (0x7, 0x7) = 0x0000000E"},
        ScriptCase{L"BKIF1 SUB 1 1; ADD 5 5", true, 10, L"Add (0x5, 0x5) = 0x0000000A"},
        ScriptCase{L"BKIF1 SUB 2 1; ADD 5 5", true, 1, L"Command break"},
        ScriptCase{L"bkif0(Sub(1,1))", true, 0, L"Command break"},
        ScriptCase{L"ADD 1 1; BKIF1 DELAY 1; ADD 3 3", true, 2, L"Command break"},
        ScriptCase{L"BKIF0 LOCAL1=I 0X80", false, None, L"Unknown command!"},
        ScriptCase{L"BKIF0 RESULT", false, None, L"Command error!"},
        ScriptCase{L"CMDS{BKIF0 SUB 1 1; ADD 9 9}; ADD 3 3", true, 6, L"Add (0x3, 0x3) = 0x00000006"}));

// WAIT{expected count body} repeats its body until the body's last value equals expected or the
// count of passes is spent; a spent count still succeeds. With count 0, WAIT{5 0 ...} runs until
// LOCAL0 reaches 5. In the Wait{2,8,...} row, pass 1 gives Local1=1 and And(1,2)=0, while pass 2
// gives Local1=2 and And(2,2)=2, which matches. The LOOP row with BKIF0 breaks on pass 2, when
// LOCAL0-2 is 0. In the last row LOCAL0 doubles 1→2→4, so the single WAIT pass reads 4 and
// matches.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ScriptTest,
    ::testing::Values(
        ScriptCase{L"CMDS{ADD 1 1", false, None, L"CMDS miss '}'"},
        ScriptCase{L"ADD 4 4; CMDS{ADD 1 1", false, 8, L"CMDS miss '}'"},
        ScriptCase{L"CMDS{ADD 1 1}", true, 2, L"Add (0x1, 0x1) = 0x00000002"},
        ScriptCase{L"CMDS{}", true, None, L""},
        ScriptCase{L"WAIT{5}", false, None, L"parameter error!"},
        ScriptCase{L"WAIT{5 3}", false, None, L"parameter error!"},
        ScriptCase{L"WAIT{5 3 ADD 0 1", false, None, L"WAIT miss '}'"},
        ScriptCase{L"WAIT{Q 3 ADD 0 1}", false, None, L"Operand format error."},
        ScriptCase{L"WAIT{5 3 ADD 0 1}", true, 1, L"Add (0x0, 0x1) = 0x00000001"},
        ScriptCase{L"WAIT{1 3 ADD 0 1}", true, 1, L"Add (0x0, 0x1) = 0x00000001"},
        ScriptCase{L"WAIT{3 10 LOCAL0=ADD LOCAL0 1}", true, 3, L"Add (0x2, 0x1) = 0x00000003"},
        ScriptCase{L"WAIT{5 0 LOCAL0=ADD LOCAL0 1}", true, 5, L"Add (0x4, 0x1) = 0x00000005"},
        ScriptCase{L"WAIT{9 0 LOCAL0=ADD LOCAL0 1; BKIF1 AND LOCAL0 4}", true, 4, L"Command break"},
        ScriptCase{L"Wait{2,8,Local1=Add(Local1,1); BkIf1(And(Local1,4)); And(Local1,2)}", true, 2,
                   L"And (0x2, 0x2) = 0x00000002"},
        ScriptCase{L"LOCAL1=2; WAIT{LOCAL1 5 LOCAL0=ADD LOCAL0 1}", true, 2, L"Add (0x1, 0x1) = 0x00000002"},
        ScriptCase{L"WAIT{5 3 ADD 0 1; FOO 1}", false, 1, L"Unknown command!"},
        ScriptCase{L"LOOP{3 LOCAL0=ADD LOCAL0 1}", true, 3, L"Add (0x2, 0x1) = 0x00000003"},
        ScriptCase{L"LOOP{3 LOCAL0=ADD LOCAL0 1; BKIF0 SUB LOCAL0 2}", true, 0, L"Command break"},
        ScriptCase{L"LOOP{3}", false, None, L"parameter error!"},
        ScriptCase{L"LOOP{3 ADD 1 1", false, None, L"LOOP miss '}'"},
        // Plain text ends at the earliest block head, whatever its keyword.
        ScriptCase{L"ADD 1 1; WAIT{2 5 ADD 1 1}; CMDS{SUB 9 1}", true, 8, L"Sub (0x9, 0x1) = 0x00000008"},
        ScriptCase{L"LOCAL0=1; LOOP{2 LOCAL0=SHL LOCAL0 1}; WAIT{4 1 LOCAL0=}", true, 4,
                   L"Local00 = 0x00000004 (4)"}));

// Seven passes bring LOCAL0 only to 7 and never to 100, so the count runs out. Run still returns
// true, and WaitTimedOut is how callers learn of it.
TEST_F(InterpreterFixture, CountedWaitPassesAreExact) {
    EXPECT_TRUE(Run(L"WAIT{100 7 LOCAL0=ADD LOCAL0 1}"));
    EXPECT_EQ(Local(0), 7);
    EXPECT_TRUE(interp->WaitTimedOut());
}

// The second script continues from LOCAL0=3 because locals persist. Pass 1 makes it 4 and AND 4 1
// is 0; pass 2 makes it 5 and AND 5 1 is 1, which breaks. Neither a match nor a break counts as a
// timeout.
TEST_F(InterpreterFixture, WaitThatMatchesOrBreaksIsNoTimeout) {
    EXPECT_TRUE(Run(L"WAIT{3 5 LOCAL0=ADD LOCAL0 1}"));
    EXPECT_FALSE(interp->WaitTimedOut());
    EXPECT_TRUE(Run(L"WAIT{100 5 LOCAL0=ADD LOCAL0 1; BKIF1 AND LOCAL0 1}"));
    EXPECT_FALSE(interp->WaitTimedOut());
    EXPECT_EQ(Message(), L"Command break");
}

// The timeout flag covers a whole Run: a later WAIT that matches does not clear it, and only the
// next Run resets it.
TEST_F(InterpreterFixture, TimeoutOfOneWaitIsToldEvenWhenALaterOneMatches) {
    EXPECT_TRUE(Run(L"WAIT{100 2 ADD 0 1}; WAIT{1 2 ADD 0 1}"));
    EXPECT_TRUE(interp->WaitTimedOut());
    EXPECT_TRUE(Run(L"ADD 1 1"));
    EXPECT_FALSE(interp->WaitTimedOut());
}

// Count 0 is unbounded for both WAIT and LOOP, and SetUnboundedPassLimit caps such blocks at 50
// passes. Reaching the cap is a timeout for WAIT, but not for LOOP.
TEST_F(InterpreterFixture, UnboundedBlocksEndAtThePassLimit) {
    interp->SetUnboundedPassLimit(50);
    EXPECT_TRUE(Run(L"WAIT{-1 0 LOCAL0=ADD LOCAL0 1}"));
    EXPECT_EQ(Local(0), 50);
    EXPECT_TRUE(interp->WaitTimedOut());
    EXPECT_TRUE(Run(L"LOOP{0 LOCAL1=ADD LOCAL1 1}"));
    EXPECT_EQ(Local(1), 50);
    EXPECT_FALSE(interp->WaitTimedOut());
}

// Count -1 is taken as a large pass count rather than as unbounded or an error. The body therefore
// reaches 1000 and matches, with no timeout.
TEST_F(InterpreterFixture, CountMinusOneMeansAllPassesOfThirtyTwoBits) {
    EXPECT_TRUE(Run(L"WAIT{1000 -1 LOCAL0=ADD LOCAL0 1}"));
    EXPECT_EQ(Local(0), 1000);
    EXPECT_FALSE(interp->WaitTimedOut());
}

// Resetting value between scripts shows the second script delivers 0x500 + 8 = 0x508 itself.
// RESULT then still gives 3 from the first script's ADD 1 2, because a store to a local does not
// update it.
TEST_F(InterpreterFixture, LocalsAndResultRegisterLiveAcrossScripts) {
    EXPECT_TRUE(Run(L"LOCAL6=0x500; ADD 1 2"));
    value = Untouched;
    EXPECT_TRUE(Run(L"LOCAL7=ADD LOCAL6 8"));
    EXPECT_EQ(value, 0x508);
    EXPECT_EQ(Local(7), 0x508);
    EXPECT_TRUE(Run(L"RESULT"));
    EXPECT_EQ(value, 3);
}

// Stores of plain numbers and DELAY deliver nothing. A command whose result is stored in a local
// does count as a delivered value.
TEST_F(InterpreterFixture, ValueDeliveredTellsWhetherTheScriptHadAValue) {
    EXPECT_TRUE(Run(L"LOCAL1=5; DELAY 0"));
    EXPECT_FALSE(interp->ValueDelivered());
    EXPECT_TRUE(Run(L"LOCAL1=5; LOCAL1=ADD 1 1; DELAY 0"));
    EXPECT_TRUE(interp->ValueDelivered());
}

// Execute keeps its value in ExecuteResult instead of writing to a caller's pointer.
TEST_F(InterpreterFixture, ExecuteKeepsItsOwnValue) {
    EXPECT_TRUE(interp->Execute(L"LOCAL2=ADD 40 2"));
    EXPECT_EQ(Local(2), 42);
    EXPECT_EQ(interp->ExecuteResult, 42);
}

// The fixture's sleep hook records each DELAY instead of sleeping, and Delay(0x20) records 32. The
// value stays 2 because DELAY delivers none, while the message comes from the last statement.
TEST_F(InterpreterFixture, DelayWaitsItsCountInMilliseconds) {
    EXPECT_TRUE(Run(L"ADD 1 1; DELAY 10; Delay(0x20)"));
    EXPECT_EQ(sleeps, (std::vector<u32>{10, 32}));
    EXPECT_EQ(value, 2);
    EXPECT_EQ(Message(), L"Delay 32 ms");
}

// RunStatements takes a semicolon list with a leading ';'. Its BKIF1 ADD LOCAL1 0 gives 2, which
// is nonzero, so ADD 9 9 never runs. ExecuteStatement on empty text fails with "Command error!".
TEST_F(InterpreterFixture, StatementAndListEntryPointsRunText) {
    i32 v = 0;
    EXPECT_TRUE(interp->ExecuteStatement(L"ADD 2 2", &v));
    EXPECT_EQ(v, 4);
    EXPECT_TRUE(interp->RunStatements(L";LOCAL1=ADD 1 1; BKIF1 ADD LOCAL1 0; ADD 9 9", &v));
    EXPECT_EQ(v, 2);
    EXPECT_EQ(Message(), L"Command break");
    EXPECT_FALSE(interp->ExecuteStatement(L"", &v));
    EXPECT_EQ(Message(), L"Command error!");
}

TEST_F(InterpreterFixture, LogfileCreatesAnEmptyFileAndClosesIt) {
    // The relative name "x.log" is resolved against the working directory, so the test moves into
    // the sysroot.
    ASSERT_EQ(::chdir(sysroot.Path().c_str()), 0);
    std::filesystem::path file = std::filesystem::path(sysroot.Path()) / "x.log";
    {
        // Writing content first shows that LOGFILE truncates an existing file to zero bytes.
        std::ofstream old(file);
        old << "old contents";
    }
    EXPECT_TRUE(Run(L"logfile x.log"));
    EXPECT_EQ(Message(), L"Logfile = x.log");
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    // A bare LOGFILE cancels a set logfile once; a second one reports that none is set.
    EXPECT_TRUE(Run(L"ADD 1 1; LOGFILE"));
    EXPECT_EQ(Message(), L"Logfile is canceled.");
    EXPECT_TRUE(Run(L"LOGFILE"));
    EXPECT_EQ(Message(), L"Logfile is not set.");
}

// The folder does not exist, yet the name is reported as set and later cancelled, so the set state
// does not depend on the file opening.
TEST_F(InterpreterFixture, LogfileThatCannotBeCreatedStillCountsAsSet) {
    ASSERT_EQ(::chdir(sysroot.Path().c_str()), 0);
    EXPECT_TRUE(Run(L"LOGFILE \"NO/SUCH/FOLDER/A.LOG\""));
    EXPECT_EQ(Message(), L"Logfile = NO/SUCH/FOLDER/A.LOG");
    EXPECT_TRUE(Run(L"LOGFILE"));
    EXPECT_EQ(Message(), L"Logfile is canceled.");
}

// CheckRange compares unsigned, so 0xFFFFFFFF exceeds 255, and the message gives the limit in hex.
// GetLocalIndex also accepts the read form with a trailing '='.
TEST_F(InterpreterFixture, OperandHelpersReportTheirErrors) {
    EXPECT_FALSE(interp->CheckRange(0xFFFFFFFF, 255));
    EXPECT_EQ(Message(), L"Operand range is 0 to 0xFF!");
    EXPECT_TRUE(interp->CheckRange(255, 255));
    i32 v = 0;
    EXPECT_TRUE(interp->GetOperand(L"0FFH", &v));
    EXPECT_EQ(v, 255);
    EXPECT_FALSE(interp->GetOperand(L"", &v));
    EXPECT_EQ(Message(), L"Operand format error.");
    EXPECT_FALSE(interp->GetLocalIndex(L"LOCAL10", &v));
    EXPECT_EQ(Message(), Locals);
    EXPECT_TRUE(interp->GetLocalIndex(L"LOCALF=", &v));
    EXPECT_EQ(v, 15);
}

TEST(BinaryTextTest, GroupsOfEightDigits) {
    EXPECT_EQ(TInterpreter::Binary8Text(0x81), L"10000001");
    EXPECT_EQ(TInterpreter::Binary16Text(0x1234), L"00010010-00110100");
    EXPECT_EQ(TInterpreter::Binary32Text(0x80000001), L"10000000-00000000-00000000-00000001");
    EXPECT_EQ(TInterpreter::Binary64Text(1),
              L"00000000-00000000-00000000-00000000-00000000-00000000-00000000-00000001");
    TStringList lines;
    // Each of the two lines holds 64 digits plus 7 dashes, 71 characters. The first line carries
    // bit numbers starting with "63" and ending in "0", and the second line's first digit is the
    // top bit.
    TInterpreter::PrintBinary64(&lines, 0x8000000000000000ull);
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines[0].size(), 71u);
    EXPECT_EQ(lines[1].size(), 71u);
    // The bit numbers stand above the first and last digit of each group.
    EXPECT_EQ(lines[0].substr(0, 2), L"63");
    EXPECT_EQ(lines[1][0], L'1');
    EXPECT_EQ(lines[0].substr(70), L"0");
}

}  // namespace
