#pragma once
// Tolvane's command line. Each option is one whole argument, matched without
// regard to case; the program's own name (argv[0]) is never looked at, and a
// file name never sets an option, whatever it contains.
//
//   /?            usage text (also when there is no argument at all)
//   /FILE=name    the image or dump file (the name keeps its case; a later
//                 /FILE= replaces an earlier one)
//   /EO           erase only
//   /READ         copy the flash into the file
//   /INFO         print the firmware version the controller reports
//
// Other arguments are ignored.
#include <string>

struct TolvaneOptions {
    bool ShowUsage = false;
    bool EraseOnly = false;
    bool ReadMode = false;
    bool InfoMode = false;
    std::string FileName;
};

TolvaneOptions ParseCommandLine(int argc, const char* const* argv);
