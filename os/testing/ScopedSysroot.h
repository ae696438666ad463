#pragma once
// Test fixture helper: a fresh, owner-only sysroot in a temporary folder (or
// in a base folder given), named by NORVIK_SYSROOT while the object lives,
// removed afterwards.
#include <string>

#include "os/ScopedVariable.h"
#include "os/testing/ScopedFolder.h"

namespace os::testing {

class ScopedSysroot {
public:
    ScopedSysroot() = default;
    explicit ScopedSysroot(const std::string& base) : folder_("sysroot", base) {}
    ScopedSysroot(const ScopedSysroot&) = delete;
    ScopedSysroot& operator=(const ScopedSysroot&) = delete;

    const std::string& Path() const { return folder_.Path(); }

private:
    ScopedFolder folder_{"sysroot"};
    TScopedVariable variable_{"NORVIK_SYSROOT", folder_.Path().c_str()};  // made after the folder, gone before it
};

}  // namespace os::testing
