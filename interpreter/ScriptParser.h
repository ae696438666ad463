#pragma once
// The text side of the hardware command script: normalisation, cutting a
// script into blocks and statement lists, statements into keyword and operand
// words, and operand words into numbers or locals. A script is parsed once per
// evaluation into a Program; the interpreter then runs it pass after pass
// without looking at text again. Parsing never touches hardware and never
// fails: an error found in the text becomes a Fail element that reports it
// only when the interpreter reaches that point of the script.
#include <string_view>
#include <vector>

#include "base/Strings.h"
#include "base/Types.h"

namespace script {

// Error texts of the language.
inline constexpr const wchar_t* CmdsMissBrace = L"CMDS miss '}'";
inline constexpr const wchar_t* WaitMissBrace = L"WAIT miss '}'";
inline constexpr const wchar_t* LoopMissBrace = L"LOOP miss '}'";
inline constexpr const wchar_t* ParameterError = L"parameter error!";
inline constexpr const wchar_t* CommandError = L"Command error!";
inline constexpr const wchar_t* UnknownCommand = L"Unknown command!";
inline constexpr const wchar_t* OperandFormatError = L"Operand format error.";
inline constexpr const wchar_t* CommandFail = L"Command fail!";
inline constexpr const wchar_t* CommandBreak = L"Command break";
inline constexpr const wchar_t* LocalsError =
    L"Support 16 local variables only, i.e. Local# where # is in hex from 0 to 0F";

inline constexpr int LocalCount = 16;
inline constexpr int ResultRegister = 16;

// Blanks and control characters: what trimming removes and what separates
// operand words.
inline bool IsBlank(wchar_t c) { return c <= L' '; }

UnicodeString Trim(std::wstring_view text);

// Trim, upper-case (ASCII letters), "," "(" ")" to blanks, trailing ";" off.
UnicodeString NormalizeScript(std::wstring_view script);
// The same without upper-casing: the script as written, character for
// character beside its normalised form.
UnicodeString NormalizeScriptKeepingCase(std::wstring_view script);

// Leading blanks, then every leading ";", then leading blanks again.
UnicodeString StripLeadingSemicolons(std::wstring_view text);

// A 32-bit integer: optional sign, then decimal digits within the signed
// range, or "0x" / "x" / "$" and hexadecimal digits that fit in 32 bits.
bool ParseInteger(std::wstring_view text, i32* value);

// The local index named by the text after the first "LOCAL" up to the first
// "=" (or the end): 0 to 15, leading zeros allowed.
bool ParseLocalIndex(std::wstring_view text, i32* index);

// Words of an operand text by the comma-text rule: blanks and commas
// separate; a word that begins with a double quote runs to the closing quote
// (a doubled quote inside stands for one) and loses its quotes.
std::vector<UnicodeString> SplitCommaText(std::wstring_view text);

// What an operand word stands for, decided once when the script is parsed.
struct Operand {
    enum class Kind : u8 { Number, Local, Bad };
    Kind kind = Kind::Bad;
    i32 value = 0;                               // Number: the value; Local: the index
    const wchar_t* error = OperandFormatError;   // Bad: the error text

    bool Ok() const { return kind != Kind::Bad; }
};

Operand ParseOperand(std::wstring_view word);

// Byte list of an FMEM pattern: up to `capacity` items of 0 to 255. True only
// when there was at least one item and every item was stored; a list with
// more items than the buffer holds is refused after storing what fits.
bool ParseByteList(std::wstring_view text, u8* buffer, int capacity, i32* count);

enum class Keyword : u8 {
    None,
    Logfile,
    I, I16, I32, O, O16, O32, Iid, Iid16, Iid32, Oid, Oid16, Oid32,
    Rpci, Rpci16, Rpci32, Rpcie, Rpcie16, Rpcie32,
    Erpci, Erpci16, Erpci32, Erpcie, Erpcie16, Erpcie32,
    Wpci, Wpci16, Wpci32, Wpcie, Wpcie16, Wpcie32,
    Ewpci, Ewpci16, Ewpci32, Ewpcie, Ewpcie16, Ewpcie32,
    Fpci, FpciClass,
    R, R16, R32, W, W16, W32, Dmem, Fmem,
    Add, Sub, Mul, Div, Mod, And, Or, Xor, Not, Shr, Shl, Cmz,
    Cpu, Rdmsr, Wrmsr, Cpuid,
    Delay,
};

Keyword FindKeyword(std::wstring_view word);

struct Word {
    UnicodeString text;     // as normalised (upper case)
    UnicodeString written;  // as the script wrote it: file names keep their case
    Operand operand;
};

struct Statement {
    enum class Kind : u8 {
        Fail,          // reports `error`
        ReadLocal,     // LOCALn=
        StoreLocal,    // LOCALn=operand
        Result,        // RESULT
        RwExit,        // RWEXIT
        LogfileClose,  // LOGFILE alone
        Command,       // keyword and operand words
    };
    Kind kind = Kind::Fail;
    u8 target = ResultRegister;
    bool breakIfZero = false;
    bool breakIfNonZero = false;
    Keyword keyword = Keyword::None;
    Operand operand;                  // StoreLocal
    const wchar_t* error = nullptr;   // Fail
    std::vector<Word> words;          // Command
};

using StatementList = std::vector<Statement>;

// One part of a script, in the order the script runs them.
struct Part {
    enum class Kind : u8 { Plain, Cmds, Wait, Loop, Fail };
    Kind kind = Kind::Fail;
    Operand expected;                 // Wait
    Operand count;                    // Wait, Loop
    StatementList body;
    const wchar_t* error = nullptr;   // Fail
};

struct Program {
    std::vector<Part> parts;
};

// One trimmed, normalised statement.
Statement ParseStatement(std::wstring_view statement);

// A statement list: leading ";" dropped, cut at every ";".
StatementList ParseStatementList(std::wstring_view text);

// A whole script, normalised first.
Program ParseScript(std::wstring_view script);

}  // namespace script
