#pragma once
// The driver's settings file, read by the program and by the driver:
// <sysroot>/Windows/System32/drivers/KvrDrv202.conf, lines "key=value".
//   KeyText=<32 printable ASCII characters>   the key text of the envelope
// Without the file, the line, or with a value of another form, the default
// key text applies, the same on both sides.
#include <string>

inline constexpr const char* KvrDefaultKeyText = "Norvik/KvrDrv202:envelope-key-01";

std::string KvrConfigPath();
// The key text in force: always 32 characters.
std::string KvrKeyText();
