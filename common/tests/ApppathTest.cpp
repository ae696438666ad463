/*
 * Tests the module-path helpers by swapping in a fake module file name and checking four values
 * derived from it: the folder, the folder above it, the file name and the name without extension.
 * One test uses the real path instead. TearDown restores the real module name so no test sees a
 * path left by another.
 */
#include "common/Apppath.h"

#include <gtest/gtest.h>

#include "os/Module.h"
#include "os/Utf8.h"

namespace {

class AppPathTest : public ::testing::Test {
protected:
    void TearDown() override { os::ResetModuleFileNameForTesting(); }
};

// Only '/' separates folders, and the name drops everything from the last dot, so '.hidden' yields
// an empty name. A file in the root, or with no separator at all, has empty folders.
TEST_F(AppPathTest, FoldersAndNamesOfTheModulePath) {
    struct Case {
        const char* Module;
        const wchar_t* Dir;
        const wchar_t* BaseDir;
        const wchar_t* FileName;
        const wchar_t* Name;
    } cases[] = {
        {"/opt/lights/bin/Velarin", L"/opt/lights/bin", L"/opt/lights", L"Velarin", L"Velarin"},
        {"/opt/lights/bin/Velarin.exe", L"/opt/lights/bin", L"/opt/lights", L"Velarin.exe", L"Velarin"},
        {"/Velarin.exe", L"", L"", L"Velarin.exe", L"Velarin"},           // in the root folder
        {"/bin/Velarin", L"/bin", L"", L"Velarin", L"Velarin"},
        {"Velarin.exe", L"", L"", L"Velarin.exe", L"Velarin"},            // no separator at all
        {"/My.Tools/bin/Velarin", L"/My.Tools/bin", L"/My.Tools", L"Velarin", L"Velarin"},
        {"/x/a.b.exe", L"/x", L"", L"a.b.exe", L"a.b"},
        {"/x/.hidden", L"/x", L"", L".hidden", L""},
        {"C:\\Programs\\bin\\Velarin.exe", L"", L"", L"C:\\Programs\\bin\\Velarin.exe",
         L"C:\\Programs\\bin\\Velarin"},                                  // '\' is an ordinary character
        {"/t\xC3\xA9st/bin/V", L"/t\u00e9st/bin", L"/t\u00e9st", L"V", L"V"},
        {"", L"", L"", L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Module);
        os::SetModuleFileNameForTesting(c.Module);
        EXPECT_EQ(GetAppDir(), c.Dir);
        EXPECT_EQ(GetAppBaseDir(), c.BaseDir);
        EXPECT_EQ(GetAppFileName(), c.FileName);
        EXPECT_EQ(GetAppName(), c.Name);
    }
}

TEST_F(AppPathTest, LongPathsAreNeverCut) {
    std::string dir = "/";
    // Each 'folderN/' segment adds at least eight characters, pushing the path past 300. Because
    // dir ends in '/', the app folder is dir plus 'bin' (+3) and the base folder is dir without
    // its last '/' (-1).
    for (int i = 0; i < 40; ++i) dir += "folder" + std::to_string(i) + "/";
    const std::string path = dir + "bin/Velarin.exe";
    ASSERT_GT(path.size(), 300u);
    os::SetModuleFileNameForTesting(path);
    EXPECT_EQ(GetAppFileName(), L"Velarin.exe");
    EXPECT_EQ(GetAppDir().size(), dir.size() + 3);
    EXPECT_EQ(GetAppBaseDir().size(), dir.size() - 1);
}

// Depends on the test program being named common_tests, and reads the actual module path.
TEST_F(AppPathTest, RealModuleIsThisTestProgram) {
    EXPECT_EQ(GetAppFileName(), L"common_tests");
    EXPECT_EQ(GetAppName(), L"common_tests");
    EXPECT_EQ(GetAppDir() + L"/common_tests", os::WideFromUtf8(os::GetModuleFileName()));
    EXPECT_EQ(GetAppBaseDir(), CutAtLastSeparator(GetAppDir()));
}

}  // namespace
