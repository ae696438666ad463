/*
 * Turns argv into TolvaneOptions. Each argument is uppercased and compared whole with the fixed
 * options, while /FILE= is matched as a prefix and its remainder is taken from the original
 * argument.
 */
#include "flasher/Commandline.h"

#include <cctype>
#include <cstring>

namespace {

std::string Upper(const char* text) {
    std::string s(text);
    // The cast to unsigned char keeps bytes above 0x7F valid for toupper.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

constexpr char FileOption[] = "/FILE=";

}  // namespace

TolvaneOptions ParseCommandLine(int argc, const char* const* argv) {
    TolvaneOptions options;
    if (argc < 2) {
        options.ShowUsage = true;
        return options;
    }
    for (int i = 1; i < argc; ++i) {
        // Null entries are skipped rather than dereferenced.
        if (!argv[i]) continue;
        const std::string arg = Upper(argv[i]);
        if (arg == "/?") options.ShowUsage = true;
        else if (arg == "/EO") options.EraseOnly = true;
        else if (arg == "/READ") options.ReadMode = true;
        else if (arg == "/INFO") options.InfoMode = true;
        else if (arg.compare(0, std::strlen(FileOption), FileOption) == 0) options.FileName = argv[i] + std::strlen(FileOption);
    }
    return options;
}
