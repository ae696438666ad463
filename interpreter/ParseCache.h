#pragma once
// Parsed scripts shared by every interpreter of the process. The SMBus
// object runs the same controller scripts on a fresh interpreter for every
// transfer attempt, and parsing them would be the larger part of an
// attempt's own time. A parsed Program never changes after parsing, so
// interpreters on any thread share it; each holds the program it runs, so
// emptying the cache never pulls one from under a running script.
//
// The cache is bounded: scripts longer than MaxCachedScriptLength are parsed
// each time, and a full cache starts afresh.
#include <cstddef>
#include <memory>

#include "base/Strings.h"
#include "interpreter/ScriptParser.h"

namespace script {

inline constexpr size_t MaxCachedScripts = 1024;
inline constexpr size_t MaxCachedScriptLength = 4096;

// The parsed form of `text`: kept from an earlier parse, or parsed now.
std::shared_ptr<const Program> CachedParse(const UnicodeString& text);

// How many scripts the cache holds, and emptying it.
size_t ParseCacheSize();
void ClearParseCache();

}  // namespace script
