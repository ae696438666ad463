#pragma once
// Velarin's staged files under a private base, and the default simulated
// board in a private sysroot, for the app benchmarks.
#include <filesystem>
#include <memory>
#include <string>

#include "os/Module.h"
#include "os/testing/ScopedSysroot.h"
#include "sim/Machine.h"
#include "sim/Profile.h"
#include "ui/Layout.h"

namespace appbench {

namespace fs = std::filesystem;

// The staged files under a private base and the default board in a
// private sysroot.
struct Installation {
    os::testing::ScopedSysroot sysroot;
    std::unique_ptr<sim::Machine> machine;
    Installation() {
        const fs::path stage = NORVIK_STAGE_DIR, base = fs::path(sysroot.Path()) / "Velarin";
        fs::create_directories(base / "bin");
        for (const char* part : {"Conf", "Themes", "Model"}) fs::copy(stage / part, base / part, fs::copy_options::recursive);
        os::SetModuleFileNameForTesting((base / "bin" / "Velarin").string());
        ui::SetLayoutFolder((stage / "bin" / "Layouts").string());
        sim::Profile profile;
        std::string error;
        if (sim::Profile::Load(sim::Profile::DefaultName(), profile, error)) machine = sim::Machine::Create(profile, &error);
    }
};

}  // namespace appbench
