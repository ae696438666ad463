#pragma once
// Velarin's staged tree under a private base, and the default simulated
// board in a private sysroot, for the app benchmarks.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "os/Module.h"
#include "os/testing/ScopedSysroot.h"
#include "sim/Machine.h"
#include "sim/Profile.h"
#include "ui/Layout.h"

namespace appbench {

namespace fs = std::filesystem;

// A start on a board whose firmware is current: no update dialog.
inline void RequireNoUpdate(const fs::path& settings) {
    std::stringstream text;
    text << std::ifstream(settings).rdbuf();
    std::string xml = text.str();
    const size_t at = xml.find("check=\"");
    if (at != std::string::npos) xml.replace(at, xml.find('"', at + 7) + 1 - at, "check=\"0xFFFF\"");
    std::ofstream(settings) << xml;
}

// The staged files under a private base and the default board in a
// private sysroot.
struct Installation {
    os::testing::ScopedSysroot sysroot;
    std::unique_ptr<sim::Machine> machine;
    Installation() {
        const fs::path stage = NORVIK_STAGE_DIR, base = fs::path(sysroot.Path()) / "Velarin";
        fs::create_directories(base / "bin");
        // The settings from the sources: a Velarin run on the staged tree rewrites them.
        fs::copy(fs::path(NORVIK_ASSETS_DIR) / "Conf", base / "Conf", fs::copy_options::recursive);
        for (const char* part : {"bin", "Themes", "Model"})
            fs::copy(stage / part, base / part, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        RequireNoUpdate(base / "Conf" / "Velarin.xml");
        os::SetModuleFileNameForTesting((base / "bin" / "Velarin").string());
        ui::SetLayoutFolder((base / "bin" / "Layouts").string());
        sim::Profile profile;
        std::string error;
        if (sim::Profile::Load(sim::Profile::DefaultName(), profile, error)) machine = sim::Machine::Create(profile, &error);
    }
};

inline Installation& TheInstallation() {
    static Installation installation;
    return installation;
}

}  // namespace appbench
