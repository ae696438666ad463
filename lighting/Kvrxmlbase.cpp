/*
 * Reads a catalogue's XML file into TinyXML and serves path lookups and attribute conversions over
 * it. Load first clears the document and nulls Root, then reads the file's bytes up to a size cap
 * and rewrites its line ends. It refuses text nested beyond kMaxDepth before parsing, and keeps
 * Root only when the parse reported no error. Save hands TinyXML's printer to a replacing file
 * writer and reports a failure on the debug console. SelectElement turns an absolute path into
 * steps and searches depth-first, and the attribute helpers convert hexadecimal, decimal and text
 * values between wide text and UTF-8.
 */
#include "lighting/Kvrxmlbase.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <tinyxml.h>

#include "common/Debugconsole.h"
#include "lighting/Fileio.h"
#include "os/Error.h"
#include "os/Utf8.h"

namespace {

// The file's text as TinyXML's own loader hands it to the parser: every
// CR LF and lone CR becomes LF.
std::string TextWithLineFeeds(const std::vector<u8>& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = static_cast<char>(bytes[i]);
        // A CR directly followed by LF is dropped, because the LF comes next; a lone CR, including
        // one at the very end, becomes LF. For example "a\r\nb\rc" gives "a\nb\nc".
        if (c != '\r') text += c;
        else if (i + 1 >= bytes.size() || bytes[i + 1] != '\n') text += '\n';
    }
    return text;
}

// NULs after a text handed to TinyXML (see Load).
constexpr size_t kTinyXmlPadding = 8;

// How deep the parser would nest to read the text's elements (it recurses
// once per level). Counts every start tag that is not closed at once, over
// quoted attribute values; comments, CDATA, declarations and end tags do
// not open a level. Stops counting once past `limit`.
int NestingDepth(const std::string& t, int limit) {
    int depth = 0;
    size_t i = 0;
    const auto skipPast = [&](const char* end) {
        const size_t p = t.find(end, i);
        // An unterminated comment, CDATA section or tag moves i to the end of the text, so the
        // outer find fails and counting stops.
        i = p == std::string::npos ? t.size() : p + std::strlen(end);
    };
    while ((i = t.find('<', i)) != std::string::npos) {
        if (t.compare(i, 4, "<!--") == 0) {
            i += 4;
            skipPast("-->");
        } else if (t.compare(i, 9, "<![CDATA[") == 0) {
            i += 9;
            skipPast("]]>");
        } else if (t.compare(i, 2, "<?") == 0 || t.compare(i, 2, "<!") == 0) {
            i += 2;
            skipPast(">");
        } else if (t.compare(i, 2, "</") == 0) {
            // Stray end tags never take the count below zero, so they cannot hide deeper nesting
            // that follows.
            if (depth > 0) --depth;
            i += 2;
            skipPast(">");
        } else {
            char quote = 0;
            bool selfClosed = false;
            for (++i; i < t.size(); ++i) {
                const char c = t[i];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    // Only a '>' outside quotes ends the tag, so in <a x="/>"> the quoted "/>"
                    // neither closes the tag nor marks it self-closed.
                    selfClosed = t[i - 1] == '/';
                    ++i;
                    break;
                }
            }
            // Returns as soon as the count passes the limit: with limit 256, the 257th open start
            // tag returns 257, which fails Load's check.
            if (!selfClosed && ++depth > limit) return depth;
        }
    }
    return depth;
}

std::vector<std::string> PathSteps(const char* path) {
    std::vector<std::string> steps;
    // For example "/Root/VEXA" gives {"Root", "VEXA"}. An empty step, as in "//" or a trailing
    // "/", empties the whole list, so SelectElement returns null.
    if (!path || path[0] != '/') return steps;
    std::string step;
    for (const char* p = path + 1;; ++p) {
        if (*p == '/' || *p == 0) {
            if (step.empty()) return {};
            steps.push_back(step);
            step.clear();
            if (*p == 0) break;
        } else {
            step += *p;
        }
    }
    return steps;
}

TiXmlElement* FindBelow(TiXmlElement* element, const std::vector<std::string>& steps, size_t next) {
    if (next == steps.size()) return element;
    // A matching child with no match below it does not end the search; later siblings of the same
    // name are still tried.
    for (TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (child->ValueStr() != steps[next]) continue;
        if (TiXmlElement* found = FindBelow(child, steps, next + 1)) return found;
    }
    return nullptr;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

TKvrXmlBase::TKvrXmlBase() = default;
TKvrXmlBase::~TKvrXmlBase() = default;

bool TKvrXmlBase::Load(const UnicodeString& fileName) {
    FileName = fileName;
    if (!Document) Document = std::make_unique<TiXmlDocument>();
    Document->Clear();
    Document->ClearError();
    // Clear destroys the old tree, so Root is nulled before anything can fail and never points
    // into it.
    Root = nullptr;
    Loaded = false;
    std::vector<u8> bytes;
    if (ReadRegularFile(DocumentText(fileName), kMaxFileSize, bytes)) {
        // TinyXML steps over a UTF-8 sequence by the length its lead byte
        // announces, also over the closing NUL of a text that ends inside
        // one; NULs behind the text keep it inside.
        const std::string text = TextWithLineFeeds(bytes) + std::string(kTinyXmlPadding, '\0');
        // Text nested deeper than the limit is never parsed, and Loaded stays false.
        if (NestingDepth(text, kMaxDepth) <= kMaxDepth) {
            Document->Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
            Loaded = !Document->Error();
        }
    }
    // A failed parse may leave part of a tree: nothing of it is kept.
    if (Loaded) Root = Document->RootElement();
    else Document->Clear();
    return Loaded;
}

bool TKvrXmlBase::Reload() { return Load(FileName); }

bool TKvrXmlBase::Save() {
    if (!Loaded || FileName.empty() || !Document) return false;
    if (WriteFileReplacing(DocumentText(FileName), [this](FILE* file) { return Document->SaveFile(file); }))
        return true;
    const UnicodeString why = WideText(os::LastErrorText());
    TDebugConsole::Instance(false)->WriteStatus(L"Cannot save", FileName + L": " + why, 12);
    return false;
}

TiXmlElement* SelectElement(TiXmlElement* root, const char* path) {
    const std::vector<std::string> steps = PathSteps(path);
    if (!root || steps.empty() || root->ValueStr() != steps[0]) return nullptr;
    return FindBelow(root, steps, 1);
}

TiXmlElement* NextElement(TiXmlElement* element) { return element ? element->NextSiblingElement() : nullptr; }

int HexTextToInt(const std::string& text, int defaultValue) {
    // The prefix check needs two characters, so "0" alone reads as the digit 0, while "0x" alone
    // has no digits and gives the default.
    const bool prefixed = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const size_t first = prefixed ? 2 : 0;
    if (text.size() == first) return defaultValue;
    u64 value = 0;
    for (size_t i = first; i < text.size(); ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0) return defaultValue;
        value = value * 16 + static_cast<u64>(digit);
        // Checking after each digit keeps the value below 2^36, so it never overflows; "FFFFFFFF"
        // passes and is returned as -1.
        if (value > 0xFFFFFFFFu) return defaultValue;
    }
    return static_cast<int>(static_cast<u32>(value));
}

int ReadHexAttribute(const TiXmlElement* element, const char* name, int defaultValue) {
    const char* text = element ? element->Attribute(name) : nullptr;
    return HexTextToInt(text ? text : "", defaultValue);
}

void ReadDecimalAttribute(const TiXmlElement* element, const char* name, int& value) {
    int read = 0;
    // The value is written only on TIXML_SUCCESS, so the caller's default survives a missing or
    // non-numeric attribute.
    if (element && element->QueryIntAttribute(name, &read) == TIXML_SUCCESS) value = read;
}

UnicodeString ReadTextAttribute(const TiXmlElement* element, const char* name) {
    const char* text = element ? element->Attribute(name) : nullptr;
    return text ? WideText(text) : UnicodeString();
}

void WriteHexByteAttribute(TiXmlElement* element, const char* name, u8 value) {
    char text[8];
    // A byte prints as four characters, such as 10 as "0x0A", which fits the eight-byte buffer
    // with its NUL.
    std::snprintf(text, sizeof text, "0x%02X", value);
    element->SetAttribute(name, text);
}

void WriteDecimalAttribute(TiXmlElement* element, const char* name, int value) { element->SetAttribute(name, value); }

bool IsContainedName(const UnicodeString& name) {
    if (name.empty()) return true;
    if (name[0] == L'/' || name[0] == L'\\') return false;
    if (name.size() >= 2 && name[1] == L':') return false;
    // Letting start reach size also checks the last step, including an empty one after a trailing
    // separator. Steps split on both slash kinds, and only an exact ".." is refused: "a/../b"
    // fails, while "..x" passes.
    for (size_t start = 0; start <= name.size();) {
        size_t end = name.find_first_of(L"/\\", start);
        if (end == UnicodeString::npos) end = name.size();
        if (name.compare(start, end - start, L"..") == 0) return false;
        start = end + 1;
    }
    return true;
}

std::string DocumentText(const UnicodeString& text) { return os::Utf8FromWide(text); }

UnicodeString WideText(const std::string& text) { return os::WideFromUtf8(text); }
