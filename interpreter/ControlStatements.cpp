// The statements that touch no hardware: LOGFILE, the arithmetic and logic
// statements and DELAY (RESULT and RWEXIT are handled with the statement
// frame).
#include <string>
#include <string_view>

#include "common/Hextext.h"
#include "interpreter/HexAppend.h"
#include "interpreter/Interpreter.h"

using script::Keyword;

namespace {

std::wstring_view ArithmeticName(Keyword keyword) {
    switch (keyword) {
    case Keyword::Add: return L"Add (";
    case Keyword::Sub: return L"Sub (";
    case Keyword::Mul: return L"Mul (";
    case Keyword::Div: return L"Div (";
    case Keyword::Mod: return L"Mod (";
    case Keyword::And: return L"And (";
    case Keyword::Or: return L"Or (";
    case Keyword::Xor: return L"Xor (";
    case Keyword::Not: return L"Not (";
    case Keyword::Shr: return L"Shr (";
    case Keyword::Shl: return L"Shl (";
    default: return L"Complement Zero (";
    }
}

// The operands of OR, XOR, NOT, SHR and SHL are printed with eight digits,
// those of the others with as few as needed.
bool PrintsFullOperands(Keyword keyword) {
    return keyword == Keyword::Or || keyword == Keyword::Xor || keyword == Keyword::Not ||
           keyword == Keyword::Shr || keyword == Keyword::Shl;
}

}  // namespace

bool TInterpreter::RunArithmetic(Keyword keyword, i32* result) {
    const bool unary = keyword == Keyword::Not || keyword == Keyword::Cmz;
    if (!TakeNumberParams(unary ? 1 : 2)) return false;
    const u32 a = static_cast<u32>(NumberParams[0]);
    const u32 b = unary ? 0 : static_cast<u32>(NumberParams[1]);
    u32 value = 0;
    switch (keyword) {
    case Keyword::Add: value = a + b; break;
    case Keyword::Sub: value = a - b; break;
    case Keyword::Mul: value = a * b; break;
    case Keyword::Div:
    case Keyword::Mod:
        if (b == 0) return Fail(script::CommandFail);
        value = keyword == Keyword::Div ? a / b : a % b;
        break;
    case Keyword::And: value = a & b; break;
    case Keyword::Or: value = a | b; break;
    case Keyword::Xor: value = a ^ b; break;
    case Keyword::Not: value = ~a; break;
    case Keyword::Shr: value = a >> (b % 32); break;
    case Keyword::Shl: value = a << (b % 32); break;
    case Keyword::Cmz: value = a == 0 ? 0xFFFFFFFFu : 0; break;
    default: return Fail(script::UnknownCommand);
    }
    Deliver(value, result);

    const int operandDigits = PrintsFullOperands(keyword) ? 8 : 1;
    MessageText = ArithmeticName(keyword);
    script::AppendHex(MessageText, a, operandDigits);
    if (!unary) {
        MessageText += L", ";
        script::AppendHex(MessageText, b, operandDigits);
    }
    MessageText += L") = ";
    script::AppendHex(MessageText, value, keyword == Keyword::Cmz ? 1 : 8);
    return true;
}

bool TInterpreter::RunDelay() {
    if (!TakeNumberParams(1)) return false;
    // A negative count would wait for weeks; it is refused.
    if (!CheckRange(static_cast<u32>(NumberParams[0]), 0x7FFFFFFF)) return false;
    const u32 ms = static_cast<u32>(NumberParams[0]);
    DelayMs(ms);
    MessageText = L"Delay " + std::to_wstring(ms) + L" ms";
    return true;
}
