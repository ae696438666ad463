/*
 * Turns script text into a Program. The script is normalised twice, both times trimmed, with
 * commas and parentheses made blanks and trailing semicolons dropped: once upper-cased, and once
 * keeping letter case. The upper-case copy is parsed. ParseScript splits it into Cmds, Wait, Loop
 * and Plain parts. Each body is a semicolon-separated StatementList whose entries ParseStatement
 * and ParseCommandForm turn into keywords and Word operands; each Word also carries the matching
 * written slice, found through Source. Errors become Fail parts or Fail statements that carry an
 * error string, and a failed block ends the part list.
 */
#include "interpreter/ScriptParser.h"

#include <unordered_map>

namespace script {

namespace {

bool StartsWith(std::wstring_view text, std::wstring_view head) {
    return text.size() >= head.size() && text.compare(0, head.size(), head) == 0;
}

// Value of one hex digit in either case; any other character gives -1, which ParseInteger treats
// as failure.
int HexDigitValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    return -1;
}

// Statement and block heads of a script.
constexpr std::wstring_view CmdsHead = L"CMDS{";
constexpr std::wstring_view WaitHead = L"WAIT{";
constexpr std::wstring_view LoopHead = L"LOOP{";

Part FailPart(const wchar_t* error) {
    Part part;
    part.kind = Part::Kind::Fail;
    part.error = error;
    return part;
}

// The script as normalised and as written. Both have the same length (they
// differ only in letter case), so a part of the one names the same part of
// the other.
struct Source {
    std::wstring_view normal;
    std::wstring_view written;

    // The offset comes from pointer subtraction, so part must be a view into normal; a view into
    // any other string gives a meaningless slice of written.
    std::wstring_view WrittenOf(std::wstring_view part) const {
        return written.substr(static_cast<size_t>(part.data() - normal.data()), part.size());
    }
};

std::wstring_view TrimView(std::wstring_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Drops blanks, then a run of semicolons, then blanks once more. "  ;; A" gives "A", but " ; ; A"
// gives "; A", because the second ";" comes after a blank.
std::wstring_view StripLeadingSemicolonsView(std::wstring_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && text.front() == L';') text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    return text;
}

// Only the trim and the final semicolon drop change the length, and both do so identically with or
// without upper-casing. The two copies ParseScript builds therefore line up character for
// character.
UnicodeString Normalize(std::wstring_view script, bool upperCase) {
    UnicodeString text = UnicodeString(TrimView(script));
    for (wchar_t& c : text) {
        if (upperCase && c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
        else if (c == L',' || c == L'(' || c == L')') c = L' ';
    }
    while (!text.empty() && text.back() == L';') text.pop_back();
    return text;
}

Statement FailStatement(const wchar_t* error) {
    Statement statement;
    statement.kind = Statement::Kind::Fail;
    statement.error = error;
    return statement;
}

// The command form: keyword, a blank, operand words.
void ParseCommandForm(std::wstring_view text, Statement& statement, const Source& source) {
    // The keyword must be followed by a blank, so a statement made of a keyword alone, such as
    // "DELAY", fails with CommandError, as does an empty statement.
    const size_t blank = text.find(L' ');
    if (blank == std::wstring_view::npos) {
        statement.kind = Statement::Kind::Fail;
        statement.error = CommandError;
        return;
    }
    const UnicodeString keyword = Trim(text.substr(0, blank));
    statement.keyword = FindKeyword(keyword);
    if (statement.keyword == Keyword::None) {
        statement.kind = Statement::Kind::Fail;
        statement.error = UnknownCommand;
        return;
    }
    statement.kind = Statement::Kind::Command;
    const std::wstring_view operands = TrimView(text.substr(blank + 1));
    // Splits on blanks and commas, with "..." quoting.
    std::vector<UnicodeString> words = SplitCommaText(operands);
    // Letter case moves no word boundary: the written words pair with these.
    std::vector<UnicodeString> written = SplitCommaText(source.WrittenOf(operands));
    for (size_t i = 0; i < words.size(); ++i) {
        // A word that is neither a number nor LOCALn is still stored, with an operand that is not
        // Ok; the statement itself stays a Command.
        Operand operand = ParseOperand(words[i]);
        statement.words.push_back(Word{std::move(words[i]), std::move(written[i]), operand});
    }
}

StatementList ParseStatementList(std::wstring_view text, const Source& source);

// The earliest block head in the text, npos when there is none. One pass
// over the text, so a script of many blocks parses in linear time.
size_t FirstBlockHead(std::wstring_view text) {
    // Only braces are visited, and a head must be the four letters just before one. So "XCMDS{"
    // matches at its C, and a brace among the first four characters is skipped.
    for (size_t brace = text.find(L'{'); brace != std::wstring_view::npos; brace = text.find(L'{', brace + 1)) {
        if (brace < 4) continue;
        const std::wstring_view head = text.substr(brace - 4, 5);
        if (head == CmdsHead || head == WaitHead || head == LoopHead) return brace - 4;
    }
    return std::wstring_view::npos;
}

// Takes the word up to the first blank off the front of `text` as an operand.
// False (with the error in `error`) when there is no blank or no operand.
bool TakeBlockOperand(std::wstring_view& text, Operand* operand, const wchar_t** error) {
    // The operand word must be followed by a blank, so "WAIT{5}" fails with ParameterError before
    // any brace is looked for.
    const size_t blank = text.find(L' ');
    if (blank == std::wstring_view::npos) {
        *error = ParameterError;
        return false;
    }
    *operand = ParseOperand(text.substr(0, blank));
    if (!operand->Ok()) {
        *error = operand->error;
        return false;
    }
    text = text.substr(blank + 1);
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    return true;
}

// WAIT{expected count body} or LOOP{count body}; `s` is left after the "}".
Part ParseRepeatBlock(std::wstring_view& s, bool withExpected, const Source& source) {
    Part part;
    part.kind = withExpected ? Part::Kind::Wait : Part::Kind::Loop;
    // Skips the five-character head the caller has already matched.
    std::wstring_view t = TrimView(s.substr(5));
    const wchar_t* error = nullptr;
    if (withExpected && !TakeBlockOperand(t, &part.expected, &error)) return FailPart(error);
    if (!TakeBlockOperand(t, &part.count, &error)) return FailPart(error);
    // The first "}" after the operands ends the body.
    const size_t close = t.find(L'}');
    if (close == std::wstring_view::npos) return FailPart(withExpected ? WaitMissBrace : LoopMissBrace);
    part.body = ParseStatementList(TrimView(t.substr(0, close)), source);
    // On success the rest of the script, trimmed, is left in s for ParseScript's next part; on
    // failure s is returned untouched.
    s = TrimView(t.substr(close + 1));
    return part;
}

Statement ParseStatement(std::wstring_view text, const Source& source) {
    Statement statement;
    // LOCALn statements: "LOCALn=" with nothing after it reads the local, and "LOCALn=x" stores x
    // when x parses as an operand. Otherwise x is parsed as a command, with target still set to n.
    if (StartsWith(text, L"LOCAL")) {
        i32 index = 0;
        // ParseLocalIndex reads the text between LOCAL and "=" as hex, so LOCAL1A=5 names local
        // 0x1A. A blank before "=" makes the index unreadable.
        if (!ParseLocalIndex(text, &index)) return FailStatement(LocalsError);
        statement.target = static_cast<u8>(index);
        const size_t equals = text.find(L'=');
        // Without "=", right is the whole statement, so ReadLocal is reached only through
        // "LOCALn=" with an empty right side.
        const std::wstring_view right =
            equals == std::wstring_view::npos ? text : TrimView(text.substr(equals + 1));
        if (right.empty()) {
            statement.kind = Statement::Kind::ReadLocal;
            return statement;
        }
        statement.operand = ParseOperand(right);
        if (statement.operand.Ok()) {
            statement.kind = Statement::Kind::StoreLocal;
            return statement;
        }
        ParseCommandForm(right, statement, source);
        return statement;
    }
    if (StartsWith(text, L"BKIF0") || StartsWith(text, L"BKIF1")) {
        (text[4] == L'0' ? statement.breakIfZero : statement.breakIfNonZero) = true;
        ParseCommandForm(TrimView(text.substr(5)), statement, source);
        return statement;
    }
    // These three words alone are statements without operands. LOGFILE followed by a name does not
    // match here; it takes the command form and yields Keyword::Logfile.
    if (text == L"RESULT") {
        statement.kind = Statement::Kind::Result;
    } else if (text == L"RWEXIT") {
        statement.kind = Statement::Kind::RwExit;
    } else if (text == L"LOGFILE") {
        statement.kind = Statement::Kind::LogfileClose;
    } else {
        ParseCommandForm(text, statement, source);
    }
    return statement;
}

StatementList ParseStatementList(std::wstring_view text, const Source& source) {
    StatementList list;
    // Only leading semicolons are stripped. Inside the list, "A;;B" yields an empty middle
    // statement, which fails with CommandError.
    std::wstring_view t = StripLeadingSemicolonsView(text);
    while (!t.empty()) {
        const size_t semicolon = t.find(L';');
        if (semicolon == std::wstring_view::npos) {
            list.push_back(ParseStatement(TrimView(t), source));
            break;
        }
        list.push_back(ParseStatement(TrimView(t.substr(0, semicolon)), source));
        t = TrimView(t.substr(semicolon + 1));
    }
    return list;
}

}  // namespace

UnicodeString Trim(std::wstring_view text) {
    return UnicodeString(TrimView(text));
}

UnicodeString NormalizeScript(std::wstring_view script) { return Normalize(script, true); }

UnicodeString NormalizeScriptKeepingCase(std::wstring_view script) { return Normalize(script, false); }

UnicodeString StripLeadingSemicolons(std::wstring_view text) {
    return UnicodeString(StripLeadingSemicolonsView(text));
}

// Accepts an optional sign, then decimal, or hex after a 0x, X or $ prefix. Hex may use all 32
// bits (0xFFFFFFFF gives -1), while decimal must fit i32, down to -2147483648. A minus sign
// negates in 32 bits, so -0x1 also gives -1.
bool ParseInteger(std::wstring_view text, i32* value) {
    bool negative = false;
    if (!text.empty() && (text.front() == L'+' || text.front() == L'-')) {
        negative = text.front() == L'-';
        text.remove_prefix(1);
    }
    bool hex = false;
    if (text.size() >= 2 && text[0] == L'0' && (text[1] == L'X' || text[1] == L'x')) {
        hex = true;
        text.remove_prefix(2);
    } else if (!text.empty() && (text[0] == L'X' || text[0] == L'x' || text[0] == L'$')) {
        hex = true;
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    u64 number = 0;
    for (wchar_t c : text) {
        const int digit = hex ? HexDigitValue(c) : (c >= L'0' && c <= L'9' ? c - L'0' : -1);
        if (digit < 0) return false;
        number = number * (hex ? 16 : 10) + static_cast<u64>(digit);
        // Checked after every digit, so an overlong number fails before the u64 could overflow.
        if (number > 0xFFFFFFFFull) return false;
    }
    if (!hex && number > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return false;
    u32 bits = static_cast<u32>(number);
    // Unsigned negation avoids signed overflow: 0x80000000 negated stays 0x80000000, which casts
    // to the minimum i32.
    if (negative) bits = 0u - bits;
    *value = static_cast<i32>(bits);
    return true;
}

// The text after LOCAL, up to any "=", is read as hex with 0x forced on, so LOCAL10 is local 16.
// An index outside 0 to LocalCount-1 fails, and *index is left unchanged.
bool ParseLocalIndex(std::wstring_view text, i32* index) {
    const size_t local = text.find(L"LOCAL");
    std::wstring_view digits = local == std::wstring_view::npos ? text : text.substr(local + 5);
    digits = digits.substr(0, digits.find(L'='));
    UnicodeString number = L"0x";
    number.append(digits);
    i32 value = 0;
    if (!ParseInteger(number, &value) || value < 0 || value >= LocalCount) return false;
    *index = value;
    return true;
}

// Splits on blanks and commas. A quoted word keeps its blanks and commas, drops its quotes, and
// reads "" as one quote; an unclosed quote runs to the end. An empty field counts as a word:
// "1,,2" gives "1", "" and "2".
std::vector<UnicodeString> SplitCommaText(std::wstring_view text) {
    std::vector<UnicodeString> words;
    size_t p = 0;
    const size_t n = text.size();
    auto skipBlanks = [&] {
        while (p < n && IsBlank(text[p])) ++p;
    };
    skipBlanks();
    while (p < n) {
        UnicodeString word;
        if (text[p] == L'"') {
            ++p;
            while (p < n) {
                if (text[p] == L'"') {
                    if (p + 1 < n && text[p + 1] == L'"') {
                        word.push_back(L'"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                word.push_back(text[p++]);
            }
        } else {
            const size_t start = p;
            while (p < n && !IsBlank(text[p]) && text[p] != L',') ++p;
            word.assign(text.substr(start, p - start));
        }
        words.push_back(std::move(word));
        skipBlanks();
        if (p < n && text[p] == L',') {
            // A comma that ends the text would stop the loop before any word after it, so the
            // empty last word is added here: "1," gives "1" and "".
            if (p + 1 == n) words.emplace_back();
            ++p;
            skipBlanks();
        }
    }
    return words;
}

Operand ParseOperand(std::wstring_view word) {
    Operand operand;
    if (StartsWith(word, L"LOCAL")) {
        if (ParseLocalIndex(word, &operand.value)) {
            operand.kind = Operand::Kind::Local;
        } else {
            operand.error = LocalsError;
        }
        return operand;
    }
    bool ok;
    // A trailing H marks hex (1FH is 0x1F) unless the word starts with 0X. The forced 0x comes
    // before any sign or prefix, so "-5H" and "X5H" fail.
    if (!StartsWith(word, L"0X") && !word.empty() && word.back() == L'H') {
        UnicodeString hex = L"0x";
        hex.append(word.substr(0, word.size() - 1));
        ok = ParseInteger(hex, &operand.value);
    } else {
        ok = ParseInteger(word, &operand.value);
    }
    // When the number fails to parse, this function sets neither kind nor error, and value stays
    // as constructed; only the LOCAL branch records an error.
    if (ok) operand.kind = Operand::Kind::Number;
    return operand;
}

// Stores up to capacity bytes from a comma or blank separated list, each decimal or hex (0x, X, $
// or trailing H) in 0 to 255. An empty list, a bad item or one item too many returns false, with
// count holding the bytes stored so far.
bool ParseByteList(std::wstring_view text, u8* buffer, int capacity, i32* count) {
    *count = 0;
    const std::vector<UnicodeString> items = SplitCommaText(text);
    if (items.empty()) return false;
    for (const UnicodeString& item : items) {
        if (*count >= capacity) return false;
        i32 value = 0;
        bool ok;
        if (!item.empty() && item.back() == L'H') {
            UnicodeString hex = L"0x";
            hex.append(item, 0, item.size() - 1);
            ok = ParseInteger(hex, &value);
        } else {
            ok = ParseInteger(item, &value);
        }
        if (!ok || value < 0 || value > 255) return false;
        buffer[(*count)++] = static_cast<u8>(value);
    }
    return true;
}

// Exact match, so callers pass upper-case text; a word not in the table gives Keyword::None.
Keyword FindKeyword(std::wstring_view word) {
    static const std::unordered_map<std::wstring_view, Keyword> keywords = {
        {L"LOGFILE", Keyword::Logfile},
        {L"I", Keyword::I}, {L"I16", Keyword::I16}, {L"I32", Keyword::I32},
        {L"O", Keyword::O}, {L"O16", Keyword::O16}, {L"O32", Keyword::O32},
        {L"IID", Keyword::Iid}, {L"IID16", Keyword::Iid16}, {L"IID32", Keyword::Iid32},
        {L"OID", Keyword::Oid}, {L"OID16", Keyword::Oid16}, {L"OID32", Keyword::Oid32},
        {L"RPCI", Keyword::Rpci}, {L"RPCI16", Keyword::Rpci16}, {L"RPCI32", Keyword::Rpci32},
        {L"RPCIE", Keyword::Rpcie}, {L"RPCIE16", Keyword::Rpcie16}, {L"RPCIE32", Keyword::Rpcie32},
        {L"ERPCI", Keyword::Erpci}, {L"ERPCI16", Keyword::Erpci16}, {L"ERPCI32", Keyword::Erpci32},
        {L"ERPCIE", Keyword::Erpcie}, {L"ERPCIE16", Keyword::Erpcie16}, {L"ERPCIE32", Keyword::Erpcie32},
        {L"WPCI", Keyword::Wpci}, {L"WPCI16", Keyword::Wpci16}, {L"WPCI32", Keyword::Wpci32},
        {L"WPCIE", Keyword::Wpcie}, {L"WPCIE16", Keyword::Wpcie16}, {L"WPCIE32", Keyword::Wpcie32},
        {L"EWPCI", Keyword::Ewpci}, {L"EWPCI16", Keyword::Ewpci16}, {L"EWPCI32", Keyword::Ewpci32},
        {L"EWPCIE", Keyword::Ewpcie}, {L"EWPCIE16", Keyword::Ewpcie16}, {L"EWPCIE32", Keyword::Ewpcie32},
        {L"FPCI", Keyword::Fpci}, {L"FPCICLASS", Keyword::FpciClass},
        {L"R", Keyword::R}, {L"R16", Keyword::R16}, {L"R32", Keyword::R32},
        {L"W", Keyword::W}, {L"W16", Keyword::W16}, {L"W32", Keyword::W32},
        {L"DMEM", Keyword::Dmem}, {L"FMEM", Keyword::Fmem},
        {L"ADD", Keyword::Add}, {L"SUB", Keyword::Sub}, {L"MUL", Keyword::Mul},
        {L"DIV", Keyword::Div}, {L"MOD", Keyword::Mod}, {L"AND", Keyword::And},
        {L"OR", Keyword::Or}, {L"XOR", Keyword::Xor}, {L"NOT", Keyword::Not},
        {L"SHR", Keyword::Shr}, {L"SHL", Keyword::Shl}, {L"CMZ", Keyword::Cmz},
        {L"CPU", Keyword::Cpu}, {L"RDMSR", Keyword::Rdmsr}, {L"WRMSR", Keyword::Wrmsr},
        {L"CPUID", Keyword::Cpuid},
        {L"DELAY", Keyword::Delay},
    };
    const auto found = keywords.find(word);
    return found == keywords.end() ? Keyword::None : found->second;
}

// With no case-keeping copy, each Word's written text equals its normalised text.
Statement ParseStatement(std::wstring_view text) { return ParseStatement(text, Source{text, text}); }

StatementList ParseStatementList(std::wstring_view text) { return ParseStatementList(text, Source{text, text}); }

Program ParseScript(std::wstring_view script) {
    Program program;
    const UnicodeString normalised = NormalizeScript(script);
    const UnicodeString written = NormalizeScriptKeepingCase(script);
    // Both strings come from the same script and have equal length, so Source maps any slice of
    // normalised into written.
    const Source source{normalised, written};
    std::wstring_view s = normalised;
    while (!s.empty()) {
        // A CMDS block runs to the first "}" and its body is a plain statement list; a missing
        // brace records a Fail part and ends parsing.
        if (StartsWith(s, CmdsHead)) {
            const size_t close = s.find(L'}');
            if (close == std::wstring_view::npos) {
                program.parts.push_back(FailPart(CmdsMissBrace));
                break;
            }
            // s starts with CMDS{, so this is always 4.
            const size_t open = s.find(L'{');
            Part part;
            part.kind = Part::Kind::Cmds;
            part.body = ParseStatementList(s.substr(open + 1, close - open - 1), source);
            program.parts.push_back(std::move(part));
            s = TrimView(s.substr(close + 1));
        } else if (StartsWith(s, WaitHead) || StartsWith(s, LoopHead)) {
            // On failure s is not advanced, so the loop breaks rather than meeting the same block
            // again.
            Part part = ParseRepeatBlock(s, StartsWith(s, WaitHead), source);
            const bool failed = part.kind == Part::Kind::Fail;
            program.parts.push_back(std::move(part));
            if (failed) break;
        } else {
            // Plain text runs up to the earliest block head.
            const size_t head = FirstBlockHead(s);
            Part part;
            part.kind = Part::Kind::Plain;
            part.body = ParseStatementList(TrimView(s.substr(0, head)), source);
            // Text made only of ";" (after a block's "}") runs nothing.
            if (!part.body.empty()) program.parts.push_back(std::move(part));
            s = head == std::wstring_view::npos ? std::wstring_view() : s.substr(head);
        }
    }
    return program;
}

}  // namespace script
