#pragma once
// The program's own file: its full path as the system reports it
// (/proc/self/exe), never cut, whatever its length.
#include <string>

namespace os {

// Full path of the running program; empty when the system cannot tell it.
std::string GetModuleFileName();

// Tests: make GetModuleFileName report `path` (an empty text included)
// until ResetModuleFileNameForTesting.
void SetModuleFileNameForTesting(const std::string& path);
void ResetModuleFileNameForTesting();

}  // namespace os
