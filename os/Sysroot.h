#pragma once
// The sysroot plays the part of the Windows installation: the driver folder,
// the registry store, the service table and the simulated machine live in it.
// It is the folder named by NORVIK_SYSROOT, else "sysroot" beside the staged
// tree (the folder above the program's folder). Only os/ and sim/ know it.
//
// The sysroot stands in for the access check the driver's device gave: it
// must be the user's own and closed to others (SysRootIsSafe), and nothing
// below it is opened through a symlink or as anything but a regular file
// (os/Files.h).
#include <string>

namespace os {

// The sysroot's path, created owner-only (0700) when missing.
std::string SysRoot();

// A path inside the sysroot, e.g. SysPath("Windows/System32").
std::string SysPath(const std::string& relative);

// True when the sysroot can be trusted: a folder owned by the effective user
// that neither its group nor others may write. Otherwise false, with a
// message in *why that names the folder and what to do.
bool SysRootIsSafe(std::string* why = nullptr);

// True when `path` names the sysroot or something below it; `relative`
// receives the part below it ("" for the sysroot itself).
bool BelowSysRoot(const std::string& path, std::string& relative);

// True when the open folder `folder` is the sysroot or lies below it as the
// system resolves them, whatever links a path to it went through. False
// while the sysroot does not exist.
bool FolderInSysRoot(int folder);

// The simulated machine's folder: its state file, the firmware tables and
// the hardware hive it publishes. A new machine is built in a folder beside
// it and takes its place in one step (sim/Create.cpp).
std::string MachineFolder();

}  // namespace os
