#pragma once
// The modal message box. The stand-in writes the message to standard error
// as "<caption>: <text>" and answers IDOK; a sink installed by a window host
// (boxes on the display) or a test (a recorder) receives it instead.
#include <functional>
#include <string>

#include "base/Types.h"

namespace os {

inline constexpr u32 MB_OK = 0x0;
inline constexpr u32 MB_ICONERROR = 0x10;
inline constexpr u32 MB_ICONWARNING = 0x30;
inline constexpr u32 MB_ICONINFORMATION = 0x40;
inline constexpr int IDOK = 1;

using MessageBoxSink = std::function<int(const std::string& text, const std::string& caption, u32 type)>;

int MessageBox(const std::string& text, const std::string& caption, u32 type);
// Replaces where messages go; an empty sink restores standard error.
void SetMessageBoxSink(MessageBoxSink sink);
// Writes the box to standard error and answers IDOK, as without a sink.
int PrintMessageBox(const std::string& text, const std::string& caption);

}  // namespace os
