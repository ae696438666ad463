#pragma once
// The sysroot plays the part of the Windows installation: the driver folder,
// the registry store, the service table and the simulated machine live in it.
// It is the folder named by NORVIK_SYSROOT, else "sysroot" beside the staged
// tree (the folder above the program's folder). Only os/ and sim/ know it.
#include <string>

namespace os {

// The sysroot's path, created owner-only (0700) when missing.
std::string SysRoot();

// A path inside the sysroot, e.g. SysPath("Windows/System32").
std::string SysPath(const std::string& relative);

}  // namespace os
