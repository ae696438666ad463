#pragma once
// The message box. It needs no window: with no owner it stands alone, and
// MB_SYSTEMMODAL keeps it above everything. It goes through os::MessageBox,
// so a test records it with os::SetMessageBoxSink (ui/testing has a
// recorder); the SDL window system shows it as a dialog on the display.
#include "base/Strings.h"
#include "base/Types.h"
#include "os/MessageBox.h"
#include "ui/Messages.h"

inline constexpr u32 MB_OK = os::MB_OK;
inline constexpr u32 MB_ICONERROR = os::MB_ICONERROR;
inline constexpr u32 MB_ICONWARNING = os::MB_ICONWARNING;
inline constexpr u32 MB_ICONINFORMATION = os::MB_ICONINFORMATION;
inline constexpr u32 MB_SYSTEMMODAL = 0x1000;
inline constexpr int IDOK = os::IDOK;

// Shows the box and returns the button chosen. The owner may be 0.
int MessageBox(HWND owner, const UnicodeString& text, const UnicodeString& caption, u32 type);
