#include "app/tests/AppFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Gdihelper.h"
#include "iodriver/Service.h"
#include "lighting/Zentledcontrol.h"
#include "smbus/Smbus.h"
#include "ui/Layout.h"

namespace apptest {

std::string StageDir() { return NORVIK_STAGE_DIR; }

std::string DefaultFolder(const std::string& part) {
    return (part == "Conf" ? std::string(NORVIK_ASSETS_DIR) : StageDir()) + "/" + part;
}

std::string Edited(std::string text, const Edits& edits) {
    for (const auto& [from, to] : edits) {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << "no \"" << from << "\" to replace";
        if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    return text;
}

void AppTest::SetUp() {
    LightingTest::SetUp();
    for (const char* folder : {"Conf", "Themes", "Model"})
        std::filesystem::copy(DefaultFolder(folder), PathOf(folder), std::filesystem::copy_options::recursive);
    ui::SetLayoutFolder(StageDir() + "/bin/Layouts");
    session = std::make_unique<ui::testing::OffscreenSession>();
    boxes = std::make_unique<ui::testing::MessageBoxRecorder>();
}

void AppTest::TearDown() {
    session.reset();  // destroys the forms, and with the main window its panels
    boxes.reset();
    TGdiHelper::Release();
    TZentLEDControl::Release();
    TSMBus::Release();
    ui::SetLayoutFolder("");
    LightingTest::TearDown();
}

void AppTest::MakeBoard(const std::string& name, const Edits& edits) {
    std::ifstream in(StageDir() + "/bin/profiles/" + name + ".profile");
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty()) << "no staged profile " << name;
    CreateMachine(Edited(text.str(), edits), name + ".profile");
    ASSERT_TRUE(machine);
    iodriver::ResetSharedMachineForTesting();
}

void AppTest::EditFile(const std::string& relative, const Edits& edits) {
    WriteFile(relative, Edited(ReadFile(relative), edits));
}

}  // namespace apptest
