#pragma once
// TInterpreter runs hardware command scripts: statements that read and write
// I/O ports, PCI and PCI Express configuration space, physical memory and
// MSRs, compute with sixteen 32-bit locals, wait for a value and repeat.
// The SMBus controller definitions are written in this language.
//
// A script is normalised and parsed once (the parsed form is shared by every
// interpreter of the process, interpreter/ParseCache.h), then run pass after
// pass. What a script hands back is a success flag and a 32-bit value; the
// interpreter's own record of what happened is MessageText (the last
// statement's line or the error) and OutputLines (hex dumps and binary
// displays). Nothing goes to the debug console.
#include <array>
#include <string_view>
#include <vector>

#include "base/Strings.h"
#include "base/Types.h"
#include "driver/Ioobject.h"
#include "driver/Readwrite.h"
#include "os/Handle.h"
#include "interpreter/ScriptParser.h"

class TInterpreter : public TIoObject {
public:
    TInterpreter();
    ~TInterpreter() override;
    TInterpreter(const TInterpreter&) = delete;
    TInterpreter& operator=(const TInterpreter&) = delete;

    // Runs a script whose value the caller does not need.
    bool Execute(const UnicodeString& script);
    // Runs a whole script. True when it ran to its end (a break or a block
    // that ran out of passes included), false at the first error with the
    // error in MessageText. `result` receives the value of the last statement
    // that delivered one and is left alone when none did.
    bool Evaluate(const UnicodeString& script, i32* result);
    // One statement list, and one normalised statement.
    bool RunStatements(const UnicodeString& text, i32* result);
    bool ExecuteStatement(const UnicodeString& statement, i32* result);

    // True when a WAIT block of the last Evaluate ran out of passes before
    // its value matched (and no break ended it): the value the script
    // delivered is then the last one read, not the one waited for.
    bool WaitTimedOut() const { return WaitTimeout; }
    // True when a statement of the last Evaluate delivered a value.
    bool ValueDelivered() const { return Delivered; }

    // A WAIT or LOOP block given the count 0 repeats until it matches, breaks
    // or fails, but at most this many passes (then it ends as one that ran
    // out of passes).
    static constexpr u32 DefaultUnboundedPassLimit = 0x100000;
    void SetUnboundedPassLimit(u32 passes) { UnboundedPassLimit = passes == 0 ? 1 : passes; }

    // DMEM dumps at most this many bytes; a larger size is answered as a
    // buffer that cannot be obtained.
    static constexpr u32 MaxDumpSize = 0x10000;
    // The output list holds at most this many lines; a statement that would
    // add beyond it fails.
    static constexpr int DefaultOutputLineLimit = 0x40000;
    void SetOutputLineLimit(int lines) { OutputLineLimit = lines; }

    // Operand helpers on the current statement's Tokens. Those that fail put
    // the error into MessageText and return false.
    bool TakeNumberParams(int n);
    bool TakeNumberParam(int word, int slot);
    bool TakeTextParams(int n);
    bool TakeTextParam(int word, int slot);
    // As TakeTextParams(1), the word taken as the script wrote it (a file
    // name keeps its case).
    bool TakeFileNameParam();
    bool HasToken(const UnicodeString& word) const;
    bool GetOperand(const UnicodeString& word, i32* value);
    bool GetLocalIndex(const UnicodeString& text, i32* index);
    bool CheckRange(u32 value, u32 max);
    bool CheckPciAddress();
    // Up to 256 bytes into buffer; MessageText untouched.
    bool ParseByteList(const UnicodeString& text, u8* buffer, i32* count);

    static UnicodeString NormalizeScript(const UnicodeString& script);
    static UnicodeString StripLeadingSemicolons(const UnicodeString& text);

    // Binary displays: groups of eight digits joined by "-".
    static void PrintBinary64(TStrings* lines, u64 value);
    static UnicodeString Binary64Text(u64 value);
    static UnicodeString Binary32Text(u32 value);
    static UnicodeString Binary16Text(u32 value);
    static UnicodeString Binary8Text(u8 value);

    // The interpreter's record and state.
    UnicodeString MessageText;
    TStringList OutputLines;
    std::array<i32, 17> Registers{};   // Local0..LocalF, then the result register
    i32 TargetRegister = script::ResultRegister;
    std::array<i32, 5> NumberParams{};
    std::array<UnicodeString, 5> TextParams;
    i32 ExecuteResult = 0;
    CpuRegs CpuRegisters{};
    i32 WaitExpected = 0;
    u32 RepeatCount = 0;
    bool Unbounded = false;
    bool BreakIfZero = false;
    bool BreakIfNonZero = false;

private:
    using Statement = script::Statement;
    using Keyword = script::Keyword;

    bool RunProgram(const script::Program& program, i32* result);
    bool RunBlockPasses(const script::Part& part, i32* result);
    bool RunList(const script::StatementList& list, i32* result);
    bool Run(const Statement& statement, i32* result);
    bool RunCommand(const Statement& statement, i32* result);
    bool BreakHolds(i32 value) const;

    // Statement value and error helpers.
    void Deliver(u32 value, i32* result);
    bool Fail(std::wstring_view error);
    bool OperandValue(const script::Operand& operand, i32* value);
    bool ReserveOutput(int lines);

    // Statement families (one file each).
    bool RunLogfile(const UnicodeString& name);
    void CloseLogFile();
    // Writes the output lines and then `more` to the file as ANSI text.
    bool SaveOutputLines(const UnicodeString& name, const TStringList& more);
    bool RunArithmetic(Keyword keyword, i32* result);
    bool RunDelay();
    bool RunPort(Keyword keyword, i32* result);
    bool RunIndexed(Keyword keyword, i32* result);
    bool RunPci(Keyword keyword, i32* result);
    bool RunPciBdf(Keyword keyword, i32* result);
    bool RunFindPci(Keyword keyword, i32* result);
    bool RunMemory(Keyword keyword, i32* result);
    bool RunDumpMemory();
    bool RunFindMemory(i32* result);
    bool RunCpu();
    bool RunReadMsr();
    bool RunWriteMsr();
    bool RunCpuid();

    // The file of the last LOGFILE statement (owned; closed with the
    // interpreter). LogFileSet stays true also when it could not be created.
    os::Handle LogFile = os::InvalidHandle;
    bool LogFileSet = false;

    // Operand words of the running statement, first word first.
    std::vector<const script::Word*> Tokens;

    bool WaitTimeout = false;
    bool Delivered = false;
    u32 UnboundedPassLimit = DefaultUnboundedPassLimit;
    int OutputLineLimit = DefaultOutputLineLimit;
};
