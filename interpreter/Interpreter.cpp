/*
 * Runs parsed scripts and holds the helpers every statement family shares. Evaluate resets the
 * per-run flags, takes the parsed Program from the parse cache and hands it to RunProgram, which
 * runs each part once or through RunBlockPasses. Each statement goes through Run, which records
 * its target register and break flags before dispatching, and RunCommand then lends the
 * statement's words to the Take helpers through Tokens. Values reach the target register and the
 * caller through Deliver, and errors reach MessageText through Fail. The Take helpers remove the
 * words they consume, so the order of their calls decides which word fills which slot.
 */
#include "interpreter/Interpreter.h"

#include "common/Hextext.h"
#include "interpreter/ParseCache.h"

using script::Operand;
using script::Part;
using script::Program;
using script::Statement;
using script::StatementList;

namespace {

// Digit table for the two-character local name in the ReadLocal and StoreLocal messages.
constexpr wchar_t HexDigits[] = L"0123456789ABCDEF";

}  // namespace

TInterpreter::TInterpreter() = default;

// The interpreter owns the log file handle, so it is closed here when the interpreter goes away.
TInterpreter::~TInterpreter() {
    OutputLines.Clear();
    CloseLogFile();
}

// ---------------------------------------------------------------- running

bool TInterpreter::Execute(const UnicodeString& script) {
    // The value lands in the ExecuteResult member, where a caller can still read it afterwards.
    return Evaluate(script, &ExecuteResult);
}

// A null result falls back to ExecuteResult, so every later step can write *result without
// checking. Registers are not cleared, so locals keep their values from an earlier run.
bool TInterpreter::Evaluate(const UnicodeString& script, i32* result) {
    if (result == nullptr) result = &ExecuteResult;
    // These resets make WaitTimedOut and ValueDelivered describe this run only.
    OutputLines.Clear();
    WaitTimeout = false;
    Delivered = false;
    const std::shared_ptr<const Program> program = script::CachedParse(script);
    return RunProgram(*program, result);
}

// Unlike Evaluate, this does not clear OutputLines, WaitTimeout or Delivered.
bool TInterpreter::RunStatements(const UnicodeString& text, i32* result) {
    if (result == nullptr) result = &ExecuteResult;
    return RunList(script::ParseStatementList(text), result);
}

bool TInterpreter::ExecuteStatement(const UnicodeString& statement, i32* result) {
    if (result == nullptr) result = &ExecuteResult;
    return Run(script::ParseStatement(script::Trim(statement)), result);
}

bool TInterpreter::RunProgram(const Program& program, i32* result) {
    for (const Part& part : program.parts) {
        switch (part.kind) {
        // A part the parser could not read stops the script with its error, after the parts before
        // it have already run.
        case Part::Kind::Fail:
            return Fail(part.error);
        case Part::Kind::Plain:
        case Part::Kind::Cmds:
            // A break ends the list only; the script goes on.
            if (!RunList(part.body, result)) return false;
            break;
        case Part::Kind::Wait:
        case Part::Kind::Loop:
            if (!RunBlockPasses(part, result)) return false;
            break;
        }
    }
    return true;
}

// Example: a WAIT with count 3 whose body delivers the expected value on the second pass returns
// true at once and leaves WaitTimeout false. Count 0 sets Unbounded and runs up to
// UnboundedPassLimit passes instead. Only WAIT reads an expected value.
bool TInterpreter::RunBlockPasses(const Part& part, i32* result) {
    const bool wait = part.kind == Part::Kind::Wait;
    i32 count = 0;
    if (wait && !OperandValue(part.expected, &WaitExpected)) return false;
    if (!OperandValue(part.count, &count)) return false;
    RepeatCount = static_cast<u32>(count);
    Unbounded = RepeatCount == 0;
    if (Unbounded) RepeatCount = UnboundedPassLimit;
    while (RepeatCount != 0) {
        if (!RunList(part.body, result)) return false;
        // The break flags are those of the last statement Run executed in the body, and the break
        // is checked before the WAIT match.
        if (BreakHolds(*result)) {
            MessageText = script::CommandBreak;
            return true;
        }
        // *result is the last value any statement delivered; a body that delivers nothing is
        // compared on the value left by earlier statements.
        if (wait && *result == WaitExpected) return true;
        --RepeatCount;
    }
    // Only a WAIT that used up its passes counts as timed out; a LOOP simply ends.
    if (wait) WaitTimeout = true;
    return true;
}

bool TInterpreter::BreakHolds(i32 value) const {
    return (BreakIfZero && value == 0) || (BreakIfNonZero && value != 0);
}

// Stops at the first failing statement. A break ends only this list and still counts as success.
bool TInterpreter::RunList(const StatementList& list, i32* result) {
    for (const Statement& statement : list) {
        if (!Run(statement, result)) return false;
        if (BreakHolds(*result)) {
            MessageText = script::CommandBreak;
            return true;
        }
    }
    return true;
}

bool TInterpreter::Run(const Statement& statement, i32* result) {
    // These are set before dispatch so Deliver writes to this statement's target. They are still
    // set after return, which is what RunList and RunBlockPasses test.
    TargetRegister = statement.target;
    BreakIfZero = statement.breakIfZero;
    BreakIfNonZero = statement.breakIfNonZero;
    switch (statement.kind) {
    case Statement::Kind::Fail:
        return Fail(statement.error);
    case Statement::Kind::ReadLocal: {
        // Read directly instead of through Deliver, so the value goes to the caller without being
        // stored into TargetRegister.
        const i32 value = Registers[statement.target];
        *result = value;
        Delivered = true;
        MessageText = L"Local";
        MessageText += HexDigits[statement.target >> 4];
        MessageText += HexDigits[statement.target & 0xF];
        MessageText += L" = ";
        MessageText += HexDecText(value);
        return true;
    }
    case Statement::Kind::StoreLocal: {
        i32 value = 0;
        // StoreLocal delivers nothing, so *result and Delivered are left as they were.
        OperandValue(statement.operand, &value);
        Registers[statement.target] = value;
        MessageText = L"Local";
        MessageText += HexDigits[statement.target & 0xF];
        MessageText += L" = ";
        MessageText += HexDecText(value);
        return true;
    }
    case Statement::Kind::Result:
        *result = Registers[script::ResultRegister];
        Delivered = true;
        MessageText = L"Last result = " + HexDwordText(static_cast<u32>(*result));
        return true;
    // RWEXIT does nothing at this level and counts as success.
    case Statement::Kind::RwExit:
        return true;
    case Statement::Kind::LogfileClose:
        // The message is chosen from LogFileSet before CloseLogFile runs.
        MessageText = LogFileSet ? L"Logfile is canceled." : L"Logfile is not set.";
        CloseLogFile();
        return true;
    case Statement::Kind::Command:
        return RunCommand(statement, result);
    }
    // Reached only by a kind that none of the cases handle.
    return Fail(script::CommandError);
}

bool TInterpreter::RunCommand(const Statement& statement, i32* result) {
    Tokens.clear();
    // The pointers refer to statement.words, so they are valid only while this statement runs.
    for (const script::Word& word : statement.words) Tokens.push_back(&word);
    bool ok = false;
    switch (statement.keyword) {
    case Keyword::None:
        ok = Fail(script::UnknownCommand);
        break;
    case Keyword::Logfile:
        ok = TakeFileNameParam() && RunLogfile(TextParams[0]);
        break;
    case Keyword::I: case Keyword::I16: case Keyword::I32:
    case Keyword::O: case Keyword::O16: case Keyword::O32:
        ok = RunPort(statement.keyword, result);
        break;
    case Keyword::Iid: case Keyword::Iid16: case Keyword::Iid32:
    case Keyword::Oid: case Keyword::Oid16: case Keyword::Oid32:
        ok = RunIndexed(statement.keyword, result);
        break;
    case Keyword::Rpci: case Keyword::Rpci16: case Keyword::Rpci32:
    case Keyword::Rpcie: case Keyword::Rpcie16: case Keyword::Rpcie32:
    case Keyword::Wpci: case Keyword::Wpci16: case Keyword::Wpci32:
    case Keyword::Wpcie: case Keyword::Wpcie16: case Keyword::Wpcie32:
        ok = RunPci(statement.keyword, result);
        break;
    case Keyword::Erpci: case Keyword::Erpci16: case Keyword::Erpci32:
    case Keyword::Erpcie: case Keyword::Erpcie16: case Keyword::Erpcie32:
    case Keyword::Ewpci: case Keyword::Ewpci16: case Keyword::Ewpci32:
    case Keyword::Ewpcie: case Keyword::Ewpcie16: case Keyword::Ewpcie32:
        ok = RunPciBdf(statement.keyword, result);
        break;
    case Keyword::Fpci: case Keyword::FpciClass:
        ok = RunFindPci(statement.keyword, result);
        break;
    case Keyword::R: case Keyword::R16: case Keyword::R32:
    case Keyword::W: case Keyword::W16: case Keyword::W32:
        ok = RunMemory(statement.keyword, result);
        break;
    case Keyword::Dmem:
        ok = RunDumpMemory();
        break;
    case Keyword::Fmem:
        ok = RunFindMemory(result);
        break;
    case Keyword::Add: case Keyword::Sub: case Keyword::Mul: case Keyword::Div:
    case Keyword::Mod: case Keyword::And: case Keyword::Or: case Keyword::Xor:
    case Keyword::Not: case Keyword::Shr: case Keyword::Shl: case Keyword::Cmz:
        ok = RunArithmetic(statement.keyword, result);
        break;
    case Keyword::Cpu:
        ok = RunCpu();
        break;
    case Keyword::Rdmsr:
        ok = RunReadMsr();
        break;
    case Keyword::Wrmsr:
        ok = RunWriteMsr();
        break;
    case Keyword::Cpuid:
        ok = RunCpuid();
        break;
    case Keyword::Delay:
        ok = RunDelay();
        break;
    }
    // Cleared on failure as well, so no pointer into this statement is left for the next one.
    Tokens.clear();
    return ok;
}

// ---------------------------------------------------------------- values

void TInterpreter::Deliver(u32 value, i32* result) {
    // The cast keeps the bits unchanged, so 0xFFFFFFFF is stored as -1.
    const i32 v = static_cast<i32>(value);
    Registers[static_cast<size_t>(TargetRegister)] = v;
    *result = v;
    Delivered = true;
}

// Returns false so that callers can write return Fail(...).
bool TInterpreter::Fail(std::wstring_view error) {
    MessageText.assign(error);
    return false;
}

bool TInterpreter::OperandValue(const Operand& operand, i32* value) {
    switch (operand.kind) {
    case Operand::Kind::Number:
        *value = operand.value;
        return true;
    case Operand::Kind::Local:
        *value = Registers[static_cast<size_t>(operand.value)];
        return true;
    case Operand::Kind::Bad:
        break;
    }
    // A bad operand fails with the error the parser stored in it.
    return Fail(operand.error);
}

bool TInterpreter::ReserveOutput(int lines) {
    // Only checks that the lines would fit and adds nothing. Example: with Count one below the
    // limit, a request for 2 lines fails.
    if (OutputLines.Count() + lines <= OutputLineLimit) return true;
    return Fail(L"Output list is full!");
}

// ---------------------------------------------------------------- operand helpers

bool TInterpreter::TakeNumberParams(int n) {
    // Consumes the first n words in order. If a word fails to parse, the words taken before it are
    // already gone and the failing word stays at the front.
    if (n > static_cast<int>(NumberParams.size()) || static_cast<int>(Tokens.size()) < n)
        return Fail(script::ParameterError);
    for (int i = 0; i < n; ++i) {
        if (!OperandValue(Tokens.front()->operand, &NumberParams[static_cast<size_t>(i)])) return false;
        Tokens.erase(Tokens.begin());
    }
    return true;
}

// Takes the word at an index rather than the first one. When parsing fails, the word stays in
// Tokens and a later helper can take it as text.
bool TInterpreter::TakeNumberParam(int word, int slot) {
    if (word < 0 || word >= static_cast<int>(Tokens.size()) || slot < 0 ||
        slot >= static_cast<int>(NumberParams.size()))
        return Fail(script::ParameterError);
    if (!OperandValue(Tokens[static_cast<size_t>(word)]->operand, &NumberParams[static_cast<size_t>(slot)]))
        return false;
    Tokens.erase(Tokens.begin() + word);
    return true;
}

bool TInterpreter::TakeTextParams(int n) {
    if (n > static_cast<int>(TextParams.size()) || static_cast<int>(Tokens.size()) < n)
        return Fail(script::ParameterError);
    for (int i = 0; i < n; ++i) {
        // text is the form used for matching; TakeFileNameParam takes written instead, which keeps
        // the script's spelling.
        TextParams[static_cast<size_t>(i)] = Tokens.front()->text;
        Tokens.erase(Tokens.begin());
    }
    return true;
}

bool TInterpreter::TakeFileNameParam() {
    if (Tokens.empty()) return Fail(script::ParameterError);
    TextParams[0] = Tokens.front()->written;
    Tokens.erase(Tokens.begin());
    return true;
}

bool TInterpreter::TakeTextParam(int word, int slot) {
    if (word < 0 || word >= static_cast<int>(Tokens.size()) || slot < 0 ||
        slot >= static_cast<int>(TextParams.size()))
        return Fail(script::ParameterError);
    TextParams[static_cast<size_t>(slot)] = Tokens[static_cast<size_t>(word)]->text;
    Tokens.erase(Tokens.begin() + word);
    return true;
}

// Sees only words not yet taken by a Take helper.
bool TInterpreter::HasToken(const UnicodeString& word) const {
    for (const script::Word* token : Tokens)
        if (token->text == word) return true;
    return false;
}

bool TInterpreter::GetOperand(const UnicodeString& word, i32* value) {
    return OperandValue(script::ParseOperand(word), value);
}

bool TInterpreter::GetLocalIndex(const UnicodeString& text, i32* index) {
    if (script::ParseLocalIndex(text, index)) return true;
    return Fail(script::LocalsError);
}

bool TInterpreter::CheckRange(u32 value, u32 max) {
    // The comparison is unsigned, so a negative operand counts as a huge value and fails.
    if (value <= max) return true;
    MessageText = L"Operand range is 0 to " + HexDwordTextMin(max) + L"!";
    return false;
}

bool TInterpreter::CheckPciAddress() {
    // Stops at the first slot out of range, so the message shows that slot's bound: 0xFF, 0x1F,
    // 0x7 or 0xFF for slots 0 to 3.
    return CheckRange(static_cast<u32>(NumberParams[0]), 0xFF) &&
           CheckRange(static_cast<u32>(NumberParams[1]), 0x1F) &&
           CheckRange(static_cast<u32>(NumberParams[2]), 0x7) &&
           CheckRange(static_cast<u32>(NumberParams[3]), 0xFF);
}

bool TInterpreter::ParseByteList(const UnicodeString& text, u8* buffer, i32* count) {
    // buffer must hold at least 256 bytes.
    return script::ParseByteList(text, buffer, 256, count);
}

UnicodeString TInterpreter::NormalizeScript(const UnicodeString& text) {
    return script::NormalizeScript(text);
}

UnicodeString TInterpreter::StripLeadingSemicolons(const UnicodeString& text) {
    return script::StripLeadingSemicolons(text);
}

// ---------------------------------------------------------------- binary display

UnicodeString TInterpreter::Binary8Text(u8 value) {
    // Bit 0 is the rightmost digit, so 0x05 gives 00000101.
    UnicodeString text(8, L'0');
    for (int bit = 0; bit < 8; ++bit)
        if (value & (1u << bit)) text[static_cast<size_t>(7 - bit)] = L'1';
    return text;
}

UnicodeString TInterpreter::Binary16Text(u32 value) {
    // Example: 0x1234 gives 00010010-00110100.
    return Binary8Text(static_cast<u8>(value >> 8)) + L"-" + Binary8Text(static_cast<u8>(value));
}

UnicodeString TInterpreter::Binary32Text(u32 value) {
    return Binary16Text(value >> 16) + L"-" + Binary16Text(value & 0xFFFF);
}

UnicodeString TInterpreter::Binary64Text(u64 value) {
    // Eight groups for 64 bits: four from the high dword, then four from the low one.
    return Binary32Text(static_cast<u32>(value >> 32)) + L"-" + Binary32Text(static_cast<u32>(value));
}

void TInterpreter::PrintBinary64(TStrings* lines, u64 value) {
    if (lines == nullptr) return;
    // The header labels the bit range above each eight-digit group of the line that follows. A
    // null list prints nothing.
    lines->Add(L"63    56 55    48 47    40 39    32 31    24 23    16 15     8 7      0");
    lines->Add(Binary64Text(value));
}
