/*
 * Tests for TRealtek, which reads DisplayVersion and DisplayName from the audio driver's uninstall
 * key under HKEY_LOCAL_MACHINE in the simulated registry. It returns empty text when a value is
 * missing, too long or unreadable. The board profile fills that key, and raw values written
 * straight into the registry check how the stored text is bounded.
 */
#include <gtest/gtest.h>

#include "lighting/Realtek.h"
#include "lighting/tests/LightingFixture.h"
#include "os/Error.h"
#include "os/Registry.h"
#include "sim/Profile.h"

using namespace lightingtest;

namespace {

using RealtekTest = LightingTest;

// Builds a machine from a profile with a fixed board name followed by the given lines.
std::unique_ptr<sim::Machine> BoardWithAudio(const std::string& lines) {
    return sim::testing::MakeMachine("[board]\nname Audio Board\n" + lines);
}

// Stores the bytes exactly as given, adding no terminating zero, so where the text ends is up to
// the caller.
void SetRaw(const char* value, const std::string& bytes) {
    ASSERT_EQ(os::RegistrySetValue(os::HKEY_LOCAL_MACHINE, TRealtek::UninstallKey(), value, os::REG_SZ,
                                   std::vector<u8>(bytes.begin(), bytes.end())),
              os::ERROR_SUCCESS);
}

}  // namespace

TEST_F(RealtekTest, TheBoardProfileInstallsThePackage) {
    EXPECT_STREQ(TRealtek::UninstallKey(), sim::kAudioDriverUninstallKey);
    TRealtek probe;
    EXPECT_EQ(probe.GetDisplayVersion(), L"");  // nothing installed
    EXPECT_EQ(probe.GetDisplayName(), L"");

    machine = BoardWithAudio("audio-driver-version 6.0.1.8004\naudio-driver-name Realtek High Definition Audio Driver\n");
    ASSERT_TRUE(machine);
    // The same probe sees the new values, so each getter reads the registry when it is called.
    EXPECT_EQ(probe.GetDisplayVersion(), L"6.0.1.8004");
    EXPECT_EQ(probe.GetDisplayName(), L"Realtek High Definition Audio Driver");

    // A new machine replaces the entry: here a version without a name.
    machine = BoardWithAudio("audio-driver-version 6.0.1.7541\n");
    ASSERT_TRUE(machine);
    EXPECT_EQ(probe.GetDisplayVersion(), L"6.0.1.7541");
    EXPECT_EQ(probe.GetDisplayName(), L"");
    // A profile without audio lines leaves no version.
    machine = BoardWithAudio("");
    EXPECT_EQ(probe.GetDisplayVersion(), L"");
}

TEST_F(RealtekTest, TheEntryIsOnlyReadAndItsTextEndsWithinTheBuffer) {
    TRealtek probe;
    SetRaw("DisplayVersion", "6.0.1.8004");  // stored without its terminating zero
    // 259 characters followed by their zero are taken whole.
    SetRaw("DisplayName", std::string(259, 'n') + '\0');
    EXPECT_EQ(probe.GetDisplayVersion(), L"6.0.1.8004");
    EXPECT_EQ(probe.GetDisplayName(), std::wstring(259, L'n'));
    SetRaw("DisplayName", std::string(300, 'n'));  // longer than the buffer: not taken
    EXPECT_EQ(probe.GetDisplayName(), L"");

    // A key that refuses changes still reads; one that refuses reading gives nothing.
    ASSERT_EQ(os::RegistrySetKeyDenied(os::HKEY_LOCAL_MACHINE, TRealtek::UninstallKey(),
                                       os::KEY_SET_VALUE | os::KEY_CREATE_SUB_KEY | os::DELETE_ACCESS),
              os::ERROR_SUCCESS);
    EXPECT_EQ(probe.GetDisplayVersion(), L"6.0.1.8004");
    ASSERT_EQ(os::RegistrySetKeyDenied(os::HKEY_LOCAL_MACHINE, TRealtek::UninstallKey(), os::KEY_QUERY_VALUE),
              os::ERROR_SUCCESS);
    EXPECT_EQ(probe.GetDisplayVersion(), L"");
}
