/*
 * Builds Velarin's test fixture on top of the lighting fixture. SetUp copies the default Conf,
 * Themes and Model folders into the test's base, points the layouts at the staged tree, and opens
 * an off-screen session and a message-box recorder. TearDown closes the session before releasing
 * the singletons the forms used. MakeBoard reads a staged profile, applies text edits to it, and
 * rebuilds the simulated machine. The file helpers write firmware images and a shell-script
 * flasher whose run leaves ran.txt behind.
 */
#include "app/tests/AppFixture.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Gdihelper.h"
#include "driver/Readwrite.h"
#include "iodriver/Service.h"
#include "lighting/Zentledcontrol.h"
#include "sim/LedMcu.h"
#include "smbus/Smbus.h"
#include "ui/Layout.h"

namespace apptest {

std::string StageDir() { return NORVIK_STAGE_DIR; }

std::string DefaultFolder(const std::string& part) {
    return (part == "Conf" ? std::string(NORVIK_ASSETS_DIR) : StageDir()) + "/" + part;
}

std::string FlashTheImage() {
    // Should boardsim fail, the script ends with 9 before reaching the exit code that WriteFlasher
    // appends.
    return "'" + StageDir() + "/bin/boardsim' set led-controller flash \"$IMAGE\" >/dev/null || exit 9";
}

std::string Edited(std::string text, const Edits& edits) {
    for (const auto& [from, to] : edits) {
        const size_t at = text.find(from);
        // Only the first occurrence of each text is replaced. A missing text fails the test
        // without stopping it, and leaves `text` as it was.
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
    // An empty or missing profile ends MakeBoard here, before any singleton is released.
    ASSERT_FALSE(text.str().empty()) << "no staged profile " << name;
    // The hardware-access singletons start afresh on the new board.
    TSMBus::Release();
    TReadWrite::Release();
    CreateMachine(Edited(text.str(), edits), name + ".profile");
    ASSERT_TRUE(machine);
    // The shared machine is reset only after the new machine exists, so it cannot pick up the old
    // board.
    iodriver::ResetSharedMachineForTesting();
}

void AppTest::EditFile(const std::string& relative, const Edits& edits) {
    WriteFile(relative, Edited(ReadFile(relative), edits));
}

void AppTest::WriteImage(const std::string& relative, u8 major, u8 minor) {
    const std::vector<u8> image = sim::LedMcuShippedImage(major, minor);
    WriteFile(relative, std::string(image.begin(), image.end()));
}

void AppTest::WriteFlasher(const std::string& action, int exitCode) {
    // The script writes ran.txt into its working folder. Each argument is noted in brackets. IMAGE
    // is the first argument without a leading "/file=", so "/file=a.bin" gives "a.bin".
    WriteFile("bin/Tolvane", "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > ran.txt\n"
                             "IMAGE=\"${1#/file=}\"\n" +
                                 action + "\nexit " + std::to_string(exitCode) + "\n");
    ::chmod(PathOf("bin/Tolvane").c_str(), 0700);
}

// ran.txt is looked for in bin, so this is true only when the flasher ran with bin as its working
// folder.
bool AppTest::FlasherRan() const { return std::filesystem::exists(PathOf("bin/ran.txt")); }

}  // namespace apptest
