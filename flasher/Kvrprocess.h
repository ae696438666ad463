#pragma once
// The flasher's own path and name.
#include <string>

// The full path of the running program.
std::string GetModulePath();
// The program's file name cut before its first '.' ("Tolvane.exe" gives
// "Tolvane"); a name without a dot is taken whole.
std::string GetExeBaseName();
// The same rule on any path.
std::string ExeBaseNameOf(const std::string& path);
