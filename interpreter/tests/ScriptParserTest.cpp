// The text side of the script language: normalisation, operand words, local
// names, byte lists, statements and blocks, without hardware.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "interpreter/ScriptParser.h"
#include "interpreter/tests/Narrow.h"

using namespace script;

namespace {

// The expectation is picked in order: number when set, else a local when local >= 0, else the
// error text.
struct OperandCase {
    const wchar_t* word;
    std::optional<i32> number;   // set: a number with this value
    int local;                   // >= 0: a local with this index
    const wchar_t* error;        // otherwise: this error
};

using interpreter_testing::Narrow;

// Lets gtest name a failing parameter by its word instead of by its bytes.
void PrintTo(const OperandCase& c, std::ostream* os) { *os << '"' << Narrow(c.word) << '"'; }

class OperandTest : public ::testing::TestWithParam<OperandCase> {};

TEST_P(OperandTest, ConvertsOrRefuses) {
    const OperandCase& c = GetParam();
    const Operand operand = ParseOperand(c.word);
    if (c.number) {
        ASSERT_EQ(operand.kind, Operand::Kind::Number);
        EXPECT_EQ(operand.value, *c.number);
    } else if (c.local >= 0) {
        ASSERT_EQ(operand.kind, Operand::Kind::Local);
        EXPECT_EQ(operand.value, c.local);
    } else {
        ASSERT_EQ(operand.kind, Operand::Kind::Bad);
        EXPECT_STREQ(operand.error, c.error);
    }
}

// Hex is written with a 0X prefix, an H suffix, or an X or $ prefix. Hex may fill all 32 bits, so
// 0XFFFFFFFF is -1, but decimal must fit a signed i32, so 2147483648 is refused. Leading zeros are
// fine. A prefix combined with H, a sign with H, or any stray character is a format error. After
// LOCAL, a missing, non-hex, signed or too-large index gives the locals error instead.
INSTANTIATE_TEST_SUITE_P(
    Words, OperandTest,
    ::testing::Values(
        OperandCase{L"255", 255, -1, nullptr},
        OperandCase{L"0XFF", 255, -1, nullptr},
        OperandCase{L"0FFH", 255, -1, nullptr},
        OperandCase{L"FFH", 255, -1, nullptr},
        OperandCase{L"10H", 16, -1, nullptr},
        OperandCase{L"X1F", 31, -1, nullptr},
        OperandCase{L"$1F", 31, -1, nullptr},
        OperandCase{L"0XFFFFFFFF", -1, -1, nullptr},
        OperandCase{L"0X000000001", 1, -1, nullptr},
        OperandCase{L"-1", -1, -1, nullptr},
        OperandCase{L"+7", 7, -1, nullptr},
        OperandCase{L"-0X10", -16, -1, nullptr},
        OperandCase{L"2147483647", 2147483647, -1, nullptr},
        OperandCase{L"-2147483648", std::numeric_limits<i32>::min(), -1, nullptr},
        OperandCase{L"LOCAL0", std::nullopt, 0, nullptr},
        OperandCase{L"LOCALF", std::nullopt, 15, nullptr},
        OperandCase{L"LOCAL0A", std::nullopt, 10, nullptr},
        OperandCase{L"LOCAL000F", std::nullopt, 15, nullptr},
        OperandCase{L"4294967295", std::nullopt, -1, OperandFormatError},
        OperandCase{L"2147483648", std::nullopt, -1, OperandFormatError},
        OperandCase{L"0X100000000", std::nullopt, -1, OperandFormatError},
        OperandCase{L"", std::nullopt, -1, OperandFormatError},
        OperandCase{L"H", std::nullopt, -1, OperandFormatError},
        OperandCase{L"0X", std::nullopt, -1, OperandFormatError},
        OperandCase{L"-", std::nullopt, -1, OperandFormatError},
        OperandCase{L"0X10H", std::nullopt, -1, OperandFormatError},
        OperandCase{L"-1H", std::nullopt, -1, OperandFormatError},
        OperandCase{L"12Z", std::nullopt, -1, OperandFormatError},
        OperandCase{L"1 2", std::nullopt, -1, OperandFormatError},
        OperandCase{L"/S", std::nullopt, -1, OperandFormatError},
        OperandCase{L"LOCAL10", std::nullopt, -1, LocalsError},
        OperandCase{L"LOCAL", std::nullopt, -1, LocalsError},
        OperandCase{L"LOCALG", std::nullopt, -1, LocalsError},
        OperandCase{L"LOCAL-1", std::nullopt, -1, LocalsError},
        OperandCase{L"LOCAL0XFFFFFFFF", std::nullopt, -1, LocalsError}));

// Interpreter tests compare messages exactly, so this text must stay as written.
TEST(ScriptTextTest, LocalsErrorReadsAsTheLanguageStatesIt) {
    EXPECT_STREQ(LocalsError, L"Support 16 local variables only, i.e. Local# where # is in hex from 0 to 0F");
}

// Normalisation uppercases the text and turns '(' , ',' and ')' into blanks; each closing
// parenthesis leaves its own blank. It drops leading blanks and trailing semicolons and
// whitespace, so ";;;" becomes empty.
TEST(ScriptTextTest, NormalisationTurnsCallNotationIntoWords) {
    EXPECT_EQ(NormalizeScript(L"  Local0=Rpci32(0,0x1f,0,0); bkif0(Sub(Local0,0x24008086));;  \t"),
              L"LOCAL0=RPCI32 0 0X1F 0 0 ; BKIF0 SUB LOCAL0 0X24008086  ");
    EXPECT_EQ(NormalizeScript(L";;;"), L"");
    EXPECT_EQ(NormalizeScript(L"wait{1 2 i(0x80)}"), L"WAIT{1 2 I 0X80 }");
}

// In "; ;ADD 1 1" only the first semicolon and the blank after it are removed, and the second
// semicolon stays.
TEST(ScriptTextTest, LeadingSemicolonsGoUpToTheFirstBlank) {
    EXPECT_EQ(StripLeadingSemicolons(L"  ;;ADD 1 1"), L"ADD 1 1");
    EXPECT_EQ(StripLeadingSemicolons(L"; ;ADD 1 1"), L";ADD 1 1");
}

// Blanks, tabs and commas separate words. Quotes group a word, a doubled quote inside quotes
// stands for one quote, an unclosed quote runs to the end, and "" is kept as one empty word.
TEST(ScriptTextTest, CommaTextSplitsAtBlanksAndKeepsQuotedWordsWhole) {
    using V = std::vector<UnicodeString>;
    EXPECT_EQ(SplitCommaText(L"A  B\tC"), (V{L"A", L"B", L"C"}));
    EXPECT_EQ(SplitCommaText(L"A,B"), (V{L"A", L"B"}));
    EXPECT_EQ(SplitCommaText(L"\"5FH 53H\" X"), (V{L"5FH 53H", L"X"}));
    EXPECT_EQ(SplitCommaText(L"\"\""), (V{L""}));
    EXPECT_EQ(SplitCommaText(L"\"A\"\"B\""), (V{L"A\"B"}));
    EXPECT_EQ(SplitCommaText(L"\"OPEN END"), (V{L"OPEN END"}));
    EXPECT_EQ(SplitCommaText(L""), V{});
}

// count reports the bytes stored before the first bad item: with 300 above 0xFF it is 1, and with
// 256 first it is 0. Empty text and negative numbers fail.
TEST(ScriptTextTest, ByteListsStoreUpToTheFirstBadItem) {
    u8 buffer[256] = {};
    i32 count = -1;
    EXPECT_TRUE(ParseByteList(L"1 2 0FFH", buffer, 256, &count));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[1], 2);
    EXPECT_EQ(buffer[2], 0xFF);

    EXPECT_FALSE(ParseByteList(L"1 300 2", buffer, 256, &count));
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(ParseByteList(L"256", buffer, 256, &count));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(ParseByteList(L"", buffer, 256, &count));
    EXPECT_FALSE(ParseByteList(L"-1", buffer, 256, &count));
}

// 257 items into a 256-byte limit fail after storing 256, and the guard byte proves nothing was
// written past the limit.
TEST(ScriptTextTest, ByteListLongerThanTheBufferIsRefusedWithoutOverrun) {
    UnicodeString list;
    for (int i = 0; i < 257; ++i) list += L"7 ";
    u8 buffer[257] = {};
    buffer[256] = 0xAA;   // guard byte beyond the 256 the list may fill
    i32 count = 0;
    EXPECT_FALSE(ParseByteList(list, buffer, 256, &count));
    EXPECT_EQ(count, 256);
    EXPECT_EQ(buffer[256], 0xAA);

    list.resize(list.size() - 2);   // exactly 256 items fit
    EXPECT_TRUE(ParseByteList(list, buffer, 256, &count));
    EXPECT_EQ(count, 256);
}

// ---------------------------------------------------------------- statements

struct StatementCase {
    const wchar_t* text;
    Statement::Kind kind;
    const wchar_t* error;   // Fail only
    // 16 means no local target, since locals run from 0 to 15.
    u8 target;
    Keyword keyword;
    // Number of operand words after the keyword.
    size_t words;
};

void PrintTo(const StatementCase& c, std::ostream* os) { *os << '"' << Narrow(c.text) << '"'; }

class StatementTest : public ::testing::TestWithParam<StatementCase> {};

TEST_P(StatementTest, Parses) {
    const StatementCase& c = GetParam();
    const Statement s = ParseStatement(c.text);
    ASSERT_EQ(s.kind, c.kind);
    if (c.kind == Statement::Kind::Fail) {
        EXPECT_STREQ(s.error, c.error);
        return;
    }
    EXPECT_EQ(s.target, c.target);
    EXPECT_EQ(s.keyword, c.keyword);
    EXPECT_EQ(s.words.size(), c.words);
}

using K = Statement::Kind;
// A bare "LOCAL1" parses as a store just like "LOCAL1=5". A blank before '=' gives the locals
// error. RESULT can neither be assigned nor prefixed. A BKIF prefix is removed, leaving the
// following command's keyword. In FMEM the quoted list and "/S" each count as one word, for 6 in
// all.
INSTANTIATE_TEST_SUITE_P(
    Forms, StatementTest,
    ::testing::Values(
        StatementCase{L"ADD 1 2", K::Command, nullptr, 16, Keyword::Add, 2},
        StatementCase{L"LOCAL1=ADD LOCAL0 1", K::Command, nullptr, 1, Keyword::Add, 2},
        StatementCase{L"LOCAL1=5", K::StoreLocal, nullptr, 1, Keyword::None, 0},
        StatementCase{L"LOCAL1=LOCAL2", K::StoreLocal, nullptr, 1, Keyword::None, 0},
        StatementCase{L"LOCAL1", K::StoreLocal, nullptr, 1, Keyword::None, 0},
        StatementCase{L"LOCALF=", K::ReadLocal, nullptr, 15, Keyword::None, 0},
        StatementCase{L"LOCAL10=1", K::Fail, LocalsError, 0, Keyword::None, 0},
        StatementCase{L"LOCAL1 =1", K::Fail, LocalsError, 0, Keyword::None, 0},
        StatementCase{L"LOCAL1=RESULT", K::Fail, CommandError, 0, Keyword::None, 0},
        StatementCase{L"LOCAL1=FOO 1", K::Fail, UnknownCommand, 0, Keyword::None, 0},
        StatementCase{L"RESULT", K::Result, nullptr, 16, Keyword::None, 0},
        StatementCase{L"RWEXIT", K::RwExit, nullptr, 16, Keyword::None, 0},
        StatementCase{L"LOGFILE", K::LogfileClose, nullptr, 16, Keyword::None, 0},
        StatementCase{L"LOGFILE X.LOG", K::Command, nullptr, 16, Keyword::Logfile, 1},
        StatementCase{L"BKIF0 RESULT", K::Fail, CommandError, 0, Keyword::None, 0},
        StatementCase{L"BKIF0 LOCAL1=I 0X80", K::Fail, UnknownCommand, 0, Keyword::None, 0},
        StatementCase{L"BKIF1 AND LOCAL1 4", K::Command, nullptr, 16, Keyword::And, 2},
        StatementCase{L"", K::Fail, CommandError, 0, Keyword::None, 0},
        StatementCase{L"ADD", K::Fail, CommandError, 0, Keyword::None, 0},
        StatementCase{L"ADDX 1 1", K::Fail, UnknownCommand, 0, Keyword::None, 0},
        StatementCase{L"IID16 0X2E 0X2F 7", K::Command, nullptr, 16, Keyword::Iid16, 3},
        StatementCase{L"RDMSR 0X1A0", K::Command, nullptr, 16, Keyword::Rdmsr, 1},
        StatementCase{L"R 0XF0000", K::Command, nullptr, 16, Keyword::R, 1},
        StatementCase{L"FMEM 0 16 1 0 \"5FH 53H\" /S", K::Command, nullptr, 16, Keyword::Fmem, 6}));

TEST(StatementTest, BreakPrefixesSetTheirFlag) {
    EXPECT_TRUE(ParseStatement(L"BKIF0 SUB 1 1").breakIfZero);
    EXPECT_FALSE(ParseStatement(L"BKIF0 SUB 1 1").breakIfNonZero);
    EXPECT_TRUE(ParseStatement(L"BKIF1 SUB 1 1").breakIfNonZero);
    EXPECT_FALSE(ParseStatement(L"SUB 1 1").breakIfZero);
}

// Leading and trailing semicolons produce no statement, but a blank between two semicolons is an
// empty statement that fails with CommandError. Text of only blanks and semicolons gives an empty
// list.
TEST(StatementTest, ListKeepsEmptyStatementsBetweenSemicolons) {
    const StatementList list = ParseStatementList(L";ADD 1 1; ;SUB 2 1;");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].keyword, Keyword::Add);
    EXPECT_EQ(list[1].kind, K::Fail);
    EXPECT_STREQ(list[1].error, CommandError);
    EXPECT_EQ(list[2].keyword, Keyword::Sub);
    EXPECT_TRUE(ParseStatementList(L" ; ").empty());
    EXPECT_TRUE(ParseStatementList(L";;").empty());
}

// ---------------------------------------------------------------- blocks

using PK = Part::Kind;

std::vector<PK> Kinds(const Program& program) {
    std::vector<PK> kinds;
    for (const Part& part : program.parts) kinds.push_back(part.kind);
    return kinds;
}

// Text before the first block head is one plain part. "XOR 1 1" after the LOOP, even without a
// semicolon, becomes its own plain part. Each block's first words are read as expected and count.
TEST(BlockTest, PlainTextIsCutAtTheEarliestBlockHead) {
    const Program p = ParseScript(L"ADD 1 1; WAIT{2 3 ADD 1 1}; CMDS{SUB 1 1}; LOOP{2 ADD 0 0} XOR 1 1");
    ASSERT_EQ(Kinds(p), (std::vector<PK>{PK::Plain, PK::Wait, PK::Cmds, PK::Loop, PK::Plain}));
    EXPECT_EQ(p.parts[0].body.size(), 1u);
    EXPECT_EQ(p.parts[1].expected.value, 2);
    EXPECT_EQ(p.parts[1].count.value, 3);
    EXPECT_EQ(p.parts[3].count.value, 2);
    EXPECT_EQ(p.parts[4].body[0].keyword, Keyword::Xor);
}

// Commas separate block operands, and a local operand's value is its index, so local2 gives
// count.value 2.
TEST(BlockTest, BlockOperandsMayBeLocals) {
    const Program p = ParseScript(L"wait{local1,local2,i(local0)}");
    ASSERT_EQ(Kinds(p), (std::vector<PK>{PK::Wait}));
    EXPECT_EQ(p.parts[0].expected.kind, Operand::Kind::Local);
    EXPECT_EQ(p.parts[0].count.value, 2);
}

struct BlockErrorCase {
    const wchar_t* script;
    const wchar_t* error;
    // The number of successfully parsed parts that come before the failing one.
    size_t partsBefore;
};

void PrintTo(const BlockErrorCase& c, std::ostream* os) { *os << '"' << Narrow(c.script) << '"'; }

class BlockErrorTest : public ::testing::TestWithParam<BlockErrorCase> {};

// Parsing stops at the first error, which becomes the last part with kind Fail.
TEST_P(BlockErrorTest, ErrorIsReportedWhereTheScriptReachesIt) {
    const BlockErrorCase& c = GetParam();
    const Program p = ParseScript(c.script);
    ASSERT_EQ(p.parts.size(), c.partsBefore + 1);
    EXPECT_EQ(p.parts.back().kind, PK::Fail);
    EXPECT_STREQ(p.parts.back().error, c.error);
}

// WAIT needs expected, count and a body, while LOOP needs a count and a body; each keyword has its
// own missing-brace error. The last row keeps the good CMDS part ahead of the failing LOOP.
INSTANTIATE_TEST_SUITE_P(
    Errors, BlockErrorTest,
    ::testing::Values(BlockErrorCase{L"CMDS{ADD 1 1", CmdsMissBrace, 0},
                      BlockErrorCase{L"ADD 1 1; CMDS{ADD 1 1", CmdsMissBrace, 1},
                      BlockErrorCase{L"WAIT{5}", ParameterError, 0},
                      BlockErrorCase{L"WAIT{5 3}", ParameterError, 0},
                      BlockErrorCase{L"WAIT{5 3 ADD 1 1", WaitMissBrace, 0},
                      BlockErrorCase{L"WAIT{Z 3 ADD 1 1}", OperandFormatError, 0},
                      BlockErrorCase{L"WAIT{1 LOCAL10 ADD 1 1}", LocalsError, 0},
                      BlockErrorCase{L"LOOP{3}", ParameterError, 0},
                      BlockErrorCase{L"LOOP{3 ADD 1 1", LoopMissBrace, 0},
                      BlockErrorCase{L"CMDS{ADD 1 1} LOOP{X ADD 1 1}", OperandFormatError, 1}));

TEST(BlockTest, EmptyScriptHasNoParts) {
    EXPECT_TRUE(ParseScript(L"").parts.empty());
    EXPECT_TRUE(ParseScript(L" ;;; ").parts.empty());
}

// "CMDS{ADD 1 1" becomes a body statement whose keyword is unknown, and the leftover " }" becomes
// a plain part.
TEST(BlockTest, BlocksDoNotNest) {
    // The WAIT block ends at the first "}", the rest is plain text.
    const Program p = ParseScript(L"WAIT{1 2 CMDS{ADD 1 1} }");
    ASSERT_EQ(Kinds(p), (std::vector<PK>{PK::Wait, PK::Plain}));
    EXPECT_EQ(p.parts[0].body[0].kind, K::Fail);   // "CMDS{ADD 1 1" is an unknown command
    EXPECT_STREQ(p.parts[0].body[0].error, UnknownCommand);
}

}  // namespace
