#pragma once
// The text types the programs share: UnicodeString is the wide string every
// part uses for text, TStringList an ordered list of such lines.
#include <string>
#include <vector>

using UnicodeString = std::wstring;
using AnsiString = std::string;

class TStringList {
public:
    void Add(const UnicodeString& line) { lines_.push_back(line); }
    void Clear() { lines_.clear(); }
    int Count() const { return static_cast<int>(lines_.size()); }
    const UnicodeString& operator[](int i) const { return lines_[static_cast<size_t>(i)]; }
    UnicodeString& operator[](int i) { return lines_[static_cast<size_t>(i)]; }
    const std::vector<UnicodeString>& Lines() const { return lines_; }
    auto begin() const { return lines_.begin(); }
    auto end() const { return lines_.end(); }

private:
    std::vector<UnicodeString> lines_;
};
using TStrings = TStringList;
