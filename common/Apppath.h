#pragma once
// The program's own folders and names, from its full path ('/' separates
// folders). No result ends with a separator; every call asks the system anew.
//   /opt/lights/bin/Velarin  ->  GetAppDir      /opt/lights/bin
//                                GetAppBaseDir  /opt/lights
//                                GetAppFileName Velarin
//                                GetAppName     Velarin
#include "base/Strings.h"

// The folder above the program's folder (the base of Conf/, Themes/, Model/).
UnicodeString GetAppBaseDir();
// The program's folder.
UnicodeString GetAppDir();
// The program file's name with its extension.
UnicodeString GetAppFileName();
// The program file's name without its extension (the text before its last
// '.'; the whole name when it has none).
UnicodeString GetAppName();

// The cutting rules, on any path: the text before the last '/' (empty when
// there is none or it is the first character), and the text after it.
UnicodeString CutAtLastSeparator(const UnicodeString& path);
UnicodeString TextAfterLastSeparator(const UnicodeString& path);
