/*
 * ParseCommandLine is run on a table of argument lists. An option counts only as a whole argument,
 * in any letter case. /FILE= takes the rest of its argument verbatim, and a later one replaces an
 * earlier one. /? sets usage without ending the parse. argv[0] is never read as an option, and
 * unknown arguments or options with trailing text change nothing.
 */
#include "flasher/Commandline.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Case {
    const char* what;
    // Its size is passed as argc, so the program's name is element 0.
    std::vector<const char*> args;  // argv[0] first
    bool usage, eraseOnly, read, info;
    const char* file;
};

TEST(Commandline, OptionsAreWholeArgumentsInAnyCase) {
    const Case cases[] = {
        {"no argument", {"Tolvane"}, true, false, false, false, ""},
        {"question", {"Tolvane", "/?"}, true, false, false, false, ""},
        {"file any case", {"Tolvane", "/file=C:\\fw\\A.bin"}, false, false, false, false, "C:\\fw\\A.bin"},
        {"file upper", {"Tolvane", "/FILE=C:\\fw\\A.bin"}, false, false, false, false, "C:\\fw\\A.bin"},
        {"later file wins", {"Tolvane", "/File=a.bin", "/fIlE=b.bin"}, false, false, false, false, "b.bin"},
        {"empty file", {"Tolvane", "/FILE="}, false, false, false, false, ""},
        {"modes", {"Tolvane", "/eo", "/Read", "/INFO"}, false, true, true, true, ""},
        {"option inside a file name", {"Tolvane", "/FILE=/READ.BIN"}, false, false, false, false, "/READ.BIN"},
        {"question inside a file name", {"Tolvane", "/FILE=what/?.bin"}, false, false, false, false, "what/?.bin"},
        {"options inside the program's name", {"/opt/INFO/READ/EO/Tolvane", "/FILE=a"}, false, false, false, false, "a"},
        {"option with more text", {"Tolvane", "/READX", "/EO2", "x/INFO"}, false, false, false, false, ""},
        {"unknown arguments", {"Tolvane", "image.bin"}, false, false, false, false, ""},
        {"usage beside a file", {"Tolvane", "/FILE=a.bin", "/?"}, true, false, false, false, "a.bin"},
    };
    // Each case states every field of the result, so an option that leaks into another field fails
    // the case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TolvaneOptions o = ParseCommandLine(static_cast<int>(c.args.size()), c.args.data());
        EXPECT_EQ(o.ShowUsage, c.usage);
        EXPECT_EQ(o.EraseOnly, c.eraseOnly);
        EXPECT_EQ(o.ReadMode, c.read);
        EXPECT_EQ(o.InfoMode, c.info);
        EXPECT_EQ(o.FileName, c.file);
    }
}

}  // namespace
