// Tolvane's own services: its name, the version of a program file, the
// BIOS version line, and the FAIL banner.
#include <gtest/gtest.h>

#include <fstream>

#include "flasher/Fileversion.h"
#include "flasher/Flasherstate.h"
#include "flasher/Kvrprocess.h"
#include "os/Console.h"
#include "os/testing/RunCommand.h"
#include "os/testing/ScopedSysroot.h"
#include "os/testing/VersionResourceFile.h"

namespace {

TEST(Services, ExeBaseNameIsCutBeforeTheFirstDot) {
    // The cut happens at the first dot of the last path part only: "my.tool.exe" gives "my", a dot
    // in a directory such as "v1.2" is ignored, and an empty path gives "".
    EXPECT_EQ(ExeBaseNameOf("/opt/bin/Tolvane.exe"), "Tolvane");
    EXPECT_EQ(ExeBaseNameOf("/opt/bin/my.tool.exe"), "my");
    EXPECT_EQ(ExeBaseNameOf("/opt/bin/Tolvane"), "Tolvane");
    EXPECT_EQ(ExeBaseNameOf("Tolvane"), "Tolvane");
    EXPECT_EQ(ExeBaseNameOf("/opt/v1.2/Tolvane"), "Tolvane");
    EXPECT_EQ(ExeBaseNameOf(""), "");
}

TEST(Services, VersionStringDropsABuildOfZero) {
    os::testing::ScopedSysroot dir;
    struct Case {
        u16 major, minor, release, build;
        const char* text;
    } cases[] = {{1, 2, 3, 4, "1.2.3.4"}, {1, 2, 3, 0, "1.2.3"}, {0, 0, 0, 7, "0.0.0.7"}, {1, 0, 22, 0, "1.0.22"}};
    for (const Case& c : cases) {
        const std::string path = dir.Path() + "/prog";
        ASSERT_TRUE(os::testing::WriteElfWithSection(
            path, os::testing::BytesOf(os::MakeVersionResource(c.major, c.minor, c.release, c.build))));
        EXPECT_EQ(GetVersionString(path), c.text);
    }
}

TEST(Services, FilesWithoutAValidVersionGiveZeros) {
    os::testing::ScopedSysroot dir;
    const std::string path = dir.Path() + "/prog";

    auto badSignature = os::MakeVersionResource(1, 2, 3, 4);
    // A wrong signature leaves TFileVersion invalid with empty Data. The version text then falls
    // back to zeros with the zero build dropped, giving "0.0.0".
    badSignature.Fixed.dwSignature = 0xFEEF04BC;
    ASSERT_TRUE(os::testing::WriteElfWithSection(path, os::testing::BytesOf(badSignature)));
    TFileVersion bad(path.c_str());
    EXPECT_FALSE(bad.Valid);
    EXPECT_TRUE(bad.Data.empty());
    EXPECT_EQ(GetVersionString(path), "0.0.0");

    // A fixed record but no translation table: reset to invalid.
    auto bytes = os::testing::BytesOf(os::MakeVersionResource(1, 2, 3, 4));
    bytes.resize(60);
    ASSERT_TRUE(os::testing::WriteElfWithSection(path, bytes));
    EXPECT_EQ(GetVersionString(path), "0.0.0");

    // A file that is not an ELF with a version section, and a path that does not exist, both give
    // the same "0.0.0".
    std::ofstream(path, std::ios::trunc) << "plain text";
    EXPECT_EQ(GetVersionString(path), "0.0.0");
    EXPECT_EQ(GetVersionString(dir.Path() + "/missing"), "0.0.0");
}

TEST(Services, TolvaneCarriesItsOwnVersion) {
    EXPECT_EQ(GetVersionString(TOLVANE_PATH), TOLVANE_VERSION_TEXT);
    const auto run = os::testing::RunCommand(std::string(TOLVANE_PATH) + " /?");
    EXPECT_EQ(run.status, 0);
    const std::string line(70, '-');
    // The header is 70 dashes, then the name and version line ending in "\n\r" rather than "\r\n",
    // then the dashes again, then the usage. "/?" exits with status 0.
    EXPECT_EQ(run.out, line + "\n   Tolvane v" TOLVANE_VERSION_TEXT "\n\r" + line + "\n\nUsage:\n     Tolvane /File=filename\n");
}

TEST(Services, FailBannerIsLightRedThenDefault) {
    os::ConsoleCapture capture;
    ShowFailBanner();
    const auto writes = capture.Writes();
    // The banner is exactly seven rows, each indented 16 spaces and ending in "\n\r".
    ASSERT_EQ(writes.size(), 7u);
    EXPECT_EQ(writes[0].Text, std::string(16, ' ') + "########    ###    #### ##       \n\r");
    EXPECT_EQ(writes[6].Text, std::string(16, ' ') + "##       ##     ## #### ######## \n\r");
    for (const auto& w : writes) {
        EXPECT_EQ(w.Stream, os::STD_OUTPUT_HANDLE);
        EXPECT_EQ(w.Attribute, 12);
    }
    // After the banner the output handle's attribute reads 7 again.
    u16 attribute = 0;
    os::GetConsoleTextAttribute(os::GetStdHandle(os::STD_OUTPUT_HANDLE), attribute);
    EXPECT_EQ(attribute, 7);
    // Resets the console so the capture and attribute do not carry into later tests.
    os::ResetConsoleForTesting();
}

}  // namespace
