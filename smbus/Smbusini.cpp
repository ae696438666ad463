/*
 * Parses SMBUS.INI text into sections of upper-cased keys, reads strings and numbers from it,
 * turns one section into a TSMBusCfg, and finds and reads the file on disk. Parse builds the
 * Sections vector and the FirstSection index. FindSection goes through that index, ReadString
 * through FindSection, and ReadInteger through ReadString and ParseIniInteger. ReadSMBusCfg runs
 * the two key tables over one section, starting from the InitCfg defaults. On disk, FindSMBusIni
 * picks the path and ReadTrustedIni checks and loads the raw bytes, which the caller turns into
 * wide text before Parse.
 */
#include "smbus/Smbusini.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Newline is absent because Parse splits lines at '\n' before trimming; '\r' is here so that CRLF
// line ends are trimmed away.
bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\v' || c == L'\f'; }

std::wstring_view TrimView(std::wstring_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Only a..z are folded, so any other letter in a key or section name matches only in the case
// written.
wchar_t FoldAscii(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

UnicodeString Folded(std::wstring_view text) {
    UnicodeString out(text);
    for (wchar_t& c : out) c = FoldAscii(c);
    return out;
}

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// At most 0xFFFFFFFF is accepted, with leading zeros allowed ("000000FF"). The check after each
// digit keeps v from growing on long input. Values above 0x7FFFFFFF wrap into negative i32, so
// "FFFFFFFF" gives -1.
bool ParseHex(std::wstring_view digits, i32* value) {
    if (digits.empty()) return false;
    u64 v = 0;
    for (wchar_t c : digits) {
        const int d = HexDigit(c);
        if (d < 0) return false;
        v = v * 16 + static_cast<u64>(d);
        if (v > 0xFFFFFFFFu) return false;
    }
    *value = static_cast<i32>(static_cast<u32>(v));
    return true;
}

// A sign alone ("+" or "-") leaves no digits and fails. Digits beyond the sign must all be 0..9;
// spaces are not skipped.
bool ParseDecimal(std::wstring_view text, i32* value) {
    bool negative = false;
    if (!text.empty() && (text[0] == L'+' || text[0] == L'-')) {
        negative = text[0] == L'-';
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    i64 v = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        v = v * 10 + (c - L'0');
        // The limit is 0x80000000 so that "-2147483648" parses. "2147483648" without a minus
        // reaches it too, and the check after the loop refuses it (v = 0x80000000 > 0x7FFFFFFF).
        if (v > 0x80000000LL) return false;
    }
    if (negative) v = -v;
    if (v > 0x7FFFFFFF) return false;
    *value = static_cast<i32>(v);
    return true;
}

// The fields of a definition by their SMBUS.INI keys.
struct TextKey {
    const wchar_t* key;
    UnicodeString TSMBusCfg::*field;
};
struct ByteKey {
    const wchar_t* key;
    u8 TSMBusCfg::*field;
};

// Every UnicodeString field of TSMBusCfg, each under its own name, read in this order by
// ReadSMBusCfg. SmBusError, the one i32 field, is in neither table and is read on its own.
const TextKey TextKeys[] = {
    {L"Name", &TSMBusCfg::Name},
    {L"Detect", &TSMBusCfg::Detect},
    {L"InitSmBus", &TSMBusCfg::InitSmBus},
    {L"GetBase", &TSMBusCfg::GetBase},
    {L"GetBase2", &TSMBusCfg::GetBase2},
    {L"GetBase3", &TSMBusCfg::GetBase3},
    {L"GetBase4", &TSMBusCfg::GetBase4},
    {L"ClearStatus", &TSMBusCfg::ClearStatus},
    {L"SetAddress", &TSMBusCfg::SetAddress},
    {L"SetCommand", &TSMBusCfg::SetCommand},
    {L"SetCounter", &TSMBusCfg::SetCounter},
    {L"ByteSetByte", &TSMBusCfg::ByteSetByte},
    {L"GetCounter", &TSMBusCfg::GetCounter},
    {L"StartByteReadCmd", &TSMBusCfg::StartByteReadCmd},
    {L"StartByteWriteCmd", &TSMBusCfg::StartByteWriteCmd},
    {L"WaitByteCmd", &TSMBusCfg::WaitByteCmd},
    {L"ByteGetByte", &TSMBusCfg::ByteGetByte},
    {L"StartBlockReadCmd", &TSMBusCfg::StartBlockReadCmd},
    {L"StartBlockWriteCmd", &TSMBusCfg::StartBlockWriteCmd},
    {L"WaitBlockCmd", &TSMBusCfg::WaitBlockCmd},
    {L"BlockOffset", &TSMBusCfg::BlockOffset},
    {L"BlockSetByte", &TSMBusCfg::BlockSetByte},
    {L"BlockGetByte", &TSMBusCfg::BlockGetByte},
    {L"BlockNextCmd", &TSMBusCfg::BlockNextCmd},
    {L"BlockNextOffset", &TSMBusCfg::BlockNextOffset},
    {L"RestoreSmBus", &TSMBusCfg::RestoreSmBus},
    {L"RetryCmd", &TSMBusCfg::RetryCmd},
    {L"StartWordReadCmd", &TSMBusCfg::StartWordReadCmd},
    {L"StartWordWriteCmd", &TSMBusCfg::StartWordWriteCmd},
    {L"WaitWordCmd", &TSMBusCfg::WaitWordCmd},
    {L"WordGetByte0", &TSMBusCfg::WordGetByte0},
    {L"WordGetByte1", &TSMBusCfg::WordGetByte1},
    {L"WordSetByte0", &TSMBusCfg::WordSetByte0},
    {L"WordSetByte1", &TSMBusCfg::WordSetByte1},
    {L"SetPageBegin", &TSMBusCfg::SetPageBegin},
    {L"SetPageNum", &TSMBusCfg::SetPageNum},
    {L"SetPageEnd", &TSMBusCfg::SetPageEnd},
};

// The u8 fields; each one keeps its InitCfg default when its key is missing or unreadable.
const ByteKey ByteKeys[] = {
    {L"BlockCount", &TSMBusCfg::BlockCount},
    {L"StatusOk", &TSMBusCfg::StatusOk},
    {L"ClockGenAddress", &TSMBusCfg::ClockGenAddress},
    {L"RetryCode", &TSMBusCfg::RetryCode},
    {L"PageNum0", &TSMBusCfg::PageNum0},
    {L"PageNum1", &TSMBusCfg::PageNum1},
    {L"DimmSlotNum", &TSMBusCfg::DimmSlotNum},
    {L"Dimm1Address", &TSMBusCfg::Dimm1Address},
    {L"Dimm2Address", &TSMBusCfg::Dimm2Address},
    {L"Dimm3Address", &TSMBusCfg::Dimm3Address},
    {L"Dimm4Address", &TSMBusCfg::Dimm4Address},
    {L"Dimm5Address", &TSMBusCfg::Dimm5Address},
    {L"Dimm6Address", &TSMBusCfg::Dimm6Address},
    {L"Dimm7Address", &TSMBusCfg::Dimm7Address},
    {L"Dimm8Address", &TSMBusCfg::Dimm8Address},
};

}  // namespace

TSMBusIni TSMBusIni::Parse(std::wstring_view text) {
    // Only one mark, and only at the very start of the text, is dropped.
    if (!text.empty() && text.front() == L'\uFEFF') text.remove_prefix(1);
    TSMBusIni ini;
    while (!text.empty()) {
        // On the last line without '\n', end is npos: substr takes the rest of the text and
        // remove_prefix consumes all of it, which ends the loop.
        const size_t end = text.find(L'\n');
        std::wstring_view line = TrimView(text.substr(0, end));
        text.remove_prefix(end == std::wstring_view::npos ? text.size() : end + 1);
        // A ';' counts only as the first character after trimming; one inside a value is kept.
        if (line.empty() || line.front() == L';') continue;
        if (line.front() == L'[') {
            line.remove_prefix(1);
            // The name runs to the first ']', or to the end of the line when there is none; text
            // after ']' is ignored.
            const UnicodeString name(TrimView(line.substr(0, line.find(L']'))));
            // emplace keeps the index of the first header of a name. A repeated header still gets
            // its own Section, and the keys below it go there, but FindSection never returns that
            // Section.
            ini.FirstSection.emplace(Folded(name), ini.Sections.size());
            ini.Sections.push_back({name, {}});
            continue;
        }
        const size_t equals = line.find(L'=');
        // Lines before the first header and lines without '=' are dropped.
        if (equals == std::wstring_view::npos || ini.Sections.empty()) continue;
        std::wstring_view value = TrimView(line.substr(equals + 1));
        // The key is the text before the first '=', so a value may itself contain '='. emplace
        // keeps the first value of a repeated key. The value is trimmed before being cut to
        // MaxValueLength characters.
        ini.Sections.back().Keys.emplace(Folded(TrimView(line.substr(0, equals))),
                                         UnicodeString(value.substr(0, MaxValueLength)));
    }
    return ini;
}

// Repeated and empty names are listed as often as their headers occur.
std::vector<UnicodeString> TSMBusIni::SectionNames() const {
    std::vector<UnicodeString> names;
    for (const Section& s : Sections) names.push_back(s.Name);
    return names;
}

const TSMBusIni::Section* TSMBusIni::FindSection(const UnicodeString& name) const {
    const auto found = FirstSection.find(Folded(name));
    return found == FirstSection.end() ? nullptr : &Sections[found->second];
}

UnicodeString TSMBusIni::ReadString(const UnicodeString& section, const UnicodeString& key,
                                    const UnicodeString& fallback) const {
    if (const Section* s = FindSection(section)) {
        const auto found = s->Keys.find(Folded(key));
        if (found != s->Keys.end()) return found->second;
    }
    return fallback;
}

// A missing key gives "", which no number form accepts, so it falls back like an unreadable one.
i32 TSMBusIni::ReadInteger(const UnicodeString& section, const UnicodeString& key, i32 fallback) const {
    i32 value = fallback;
    return ParseIniInteger(ReadString(section, key, L""), &value) ? value : fallback;
}

// "0x" alone (size 2) goes on to ParseDecimal and fails there on 'x'; "$" alone fails in ParseHex
// on no digits.
bool ParseIniInteger(std::wstring_view text, i32* value) {
    if (text.size() >= 3 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X'))
        return ParseHex(text.substr(2), value);
    if (!text.empty() && text[0] == L'$') return ParseHex(text.substr(1), value);
    return ParseDecimal(text, value);
}

TSMBusCfg ReadSMBusCfg(const TSMBusIni& ini, const UnicodeString& section) {
    TSMBusCfg cfg;
    // Defaults first, because they are the fallbacks of the byte fields: a missing DimmSlotNum
    // stays 8.
    TSMBusConfig::InitCfg(&cfg);
    for (const TextKey& k : TextKeys) cfg.*k.field = ini.ReadString(section, k.key, L"");
    // The cast keeps the low 8 bits: "0x1A0" stores 0xA0 and "-1" stores 0xFF.
    for (const ByteKey& k : ByteKeys) cfg.*k.field = static_cast<u8>(ini.ReadInteger(section, k.key, cfg.*k.field));
    cfg.SmBusError = ini.ReadInteger(section, L"SmBusError", cfg.SmBusError);
    return cfg;
}

std::string FindSMBusIni(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return {};
    std::vector<std::string> matches;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Every kind of entry matches here, directories too; ReadTrustedIni refuses those that are
        // not regular files.
        if (name.size() == 9 && ::strncasecmp(name.c_str(), "SMBUS.INI", 9) == 0) matches.push_back(name);
    }
    ::closedir(dir);
    if (matches.empty()) return {};
    // readdir order is unspecified, so the byte-wise smallest name is taken: "SMBUS.INI" comes
    // before "smbus.ini".
    return folder + "/" + *std::min_element(matches.begin(), matches.end());
}

bool ReadTrustedIni(const std::string& path, std::string& text, std::string& why) {
    // Non-blocking, so that a FIFO in its place cannot stop the program;
    // not through a symbolic link, which would let whoever can write the
    // folder name any file of the system.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        // O_NOFOLLOW makes open fail with ELOOP when the last part of the path is a symbolic link.
        why = errno == ELOOP ? std::string("a symbolic link, not a regular file")
                             : std::string("cannot open it: ") + std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = false;
    // The checks use fstat on the open descriptor, so they describe the file that is read and not
    // whatever the path names later.
    if (::fstat(fd, &st) != 0) {
        why = std::string("cannot examine it: ") + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
    } else if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
        why = "owned by another user";
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        why = "writable by group or others";
    } else if (static_cast<u64>(st.st_size) > TSMBusIni::MaxFileSize) {
        why = "larger than " + std::to_string(TSMBusIni::MaxFileSize) + " bytes";
    } else {
        ok = true;
    }
    // text is cleared on every path, so a refused file leaves it empty.
    text.clear();
    char buffer[8192];
    // Runs only when every check passed; a read interrupted by a signal is retried.
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::string("cannot read it: ") + std::strerror(errno);
            ok = false;
        } else if (n == 0) {
            break;
        } else if (text.size() + static_cast<size_t>(n) > TSMBusIni::MaxFileSize) {
            why = "larger than " + std::to_string(TSMBusIni::MaxFileSize) + " bytes";
            ok = false;
        } else {
            text.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return ok;
}
