#pragma once
// SMBUS.INI: optional SMBus controller definitions beside the program.
//
// The file is an INI file read as the system's profile functions read one:
// "[section]" lines, "key=value" lines, key and section names matched
// without regard to letter case, a value the rest of its line (trimmed, cut
// after 2047 characters), lines before the first section and lines without
// "=" ignored. The first section of a name answers for every section of
// that name. Text is UTF-8 (a leading byte-order mark is skipped).
//
// Sections whose names begin with "SMBUS" hold SMBus controller definitions,
// those beginning with "DIMMSMBUS" DIMM controller definitions (exact upper
// case); each key is the TSMBusCfg field of its name.
//
// It is looked for in one place, the program's folder, under any letter
// case of "SMBUS.INI", and used only when it is a regular file (a symbolic
// link is refused) owned by root or by the user running the program and
// writable by nobody else.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/Strings.h"
#include "base/Types.h"
#include "smbus/Smbusconfig.h"

class TSMBusIni {
public:
    // A file larger than this is not read.
    static constexpr size_t MaxFileSize = 1u << 20;
    // Characters of a value kept; the rest of a longer one is cut off.
    static constexpr size_t MaxValueLength = 2047;

    static TSMBusIni Parse(std::wstring_view text);

    // Every section header's name, in file order.
    std::vector<UnicodeString> SectionNames() const;
    // The value of the key in the section, or `fallback` when either is
    // missing (an empty value is a value).
    UnicodeString ReadString(const UnicodeString& section, const UnicodeString& key,
                             const UnicodeString& fallback) const;
    // The key's value as a number (see ParseIniInteger), or `fallback` when
    // it is missing, empty or no number.
    i32 ReadInteger(const UnicodeString& section, const UnicodeString& key, i32 fallback) const;

private:
    struct Section {
        UnicodeString Name;
        // The first value of each key, by its name in upper case.
        std::map<UnicodeString, UnicodeString> Keys;
    };
    const Section* FindSection(const UnicodeString& name) const;

    std::vector<Section> Sections;
    // The first section of each name, by its name in upper case.
    std::map<UnicodeString, size_t> FirstSection;
};

// A number of SMBUS.INI: "0x" or "0X" and hexadecimal digits (at least one),
// "$" and hexadecimal digits, or a decimal number with an optional sign;
// within 32 bits (hexadecimal up to 0xFFFFFFFF, decimal signed).
bool ParseIniInteger(std::wstring_view text, i32* value);

// The definition in `section`: each field from the key of its own name,
// every field whose key is missing (or, for a number, unreadable) at its
// default. Byte fields keep the low 8 bits of the number.
TSMBusCfg ReadSMBusCfg(const TSMBusIni& ini, const UnicodeString& section);

// The path of the entry in `folder` whose name is "SMBUS.INI" in any letter
// case (the first in byte order when several are); empty when none is.
std::string FindSMBusIni(const std::string& folder);

// Reads the file when it may be trusted: a regular file, not a symbolic
// link, owned by root or by the effective user, not writable by group or
// others, at most MaxFileSize bytes. False with the reason in `why`
// otherwise.
bool ReadTrustedIni(const std::string& path, std::string& text, std::string& why);
