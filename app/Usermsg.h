#pragma once
// The messages one Velarin process sends another (both parameters 0).
// A later start sends them to the running instance's application object,
// whose message hook (the main window's) answers them.
#include "ui/Messages.h"

// Close: sent after UM_UNINSTALL by a start with "/UNINSTALL".
inline constexpr u32 UM_APP_CLOSE = WM_APP + 0x19E;        // 0x819E
// A plain second start; the running instance lets it pass.
inline constexpr u32 UM_SECOND_INSTANCE = WM_APP + 0x19F;  // 0x819F
// Close: the program is being uninstalled.
inline constexpr u32 UM_UNINSTALL = WM_APP + 0x1A0;        // 0x81A0
