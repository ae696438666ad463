#pragma once
// Velarin under test: a private program base holding the files a build
// stages (settings, theme, board models), the staged window layouts, a
// simulated board made from a staged profile, and an off-screen window
// session whose message boxes are recorded.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lighting/tests/LightingFixture.h"
#include "ui/testing/UiTesting.h"

namespace apptest {

// Text replacements made in a profile before the board is created.
using Edits = std::vector<std::pair<std::string, std::string>>;

class AppTest : public lightingtest::LightingTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the board of the staged profile `name` with the edits made;
    // the hardware-access singletons start afresh on it.
    void MakeBoard(const std::string& name, const Edits& edits = {});
    // Replaces text in a file below the base folder.
    void EditFile(const std::string& relative, const Edits& edits);

    // A firmware image of that version, as the build makes them, below the
    // base folder.
    void WriteImage(const std::string& relative, u8 major, u8 minor);
    // A Tolvane of the test in the program folder: it notes its working
    // folder and arguments in bin/ran.txt, runs the shell text `action`
    // ($IMAGE is the image it was given), then ends with `exitCode`.
    void WriteFlasher(const std::string& action, int exitCode = 0);
    bool FlasherRan() const;

    std::unique_ptr<ui::testing::OffscreenSession> session;
    std::unique_ptr<ui::testing::MessageBoxRecorder> boxes;
};

// The staged tree of the build.
std::string StageDir();
// Where a test takes a folder of Velarin's default files from: the staged
// tree, except the settings ("Conf"), which a Velarin run on that tree
// rewrites; they come from the sources.
std::string DefaultFolder(const std::string& part);

// Stand-in Tolvane actions: put its image into the controller's flash as a
// programmer would (through the staged boardsim); and wait, at most 20 s,
// until the file bin/go appears.
std::string FlashTheImage();
inline const std::string kWaitForGo = "n=0; while [ ! -e go ] && [ $n -lt 400 ]; do sleep 0.05; n=$((n+1)); done";
// `text` with each edit's first text replaced by its second (a test failure
// when one is not found).
std::string Edited(std::string text, const Edits& edits);

}  // namespace apptest
