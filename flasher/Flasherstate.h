#pragma once
// Tolvane's state for its one run, its console output and the FAIL banner.
//
// Everything Tolvane says goes to standard output, each piece written (and
// so flushed) at once: messages with their line end, progress headers and
// marks without one.
#include <string>

#include "base/Types.h"
#include "lighting/Nv51.h"

inline constexpr u32 ImageBufferSize = 31744;
inline constexpr u32 DefaultFlashSize = nv51::FlashBytes;

extern u8 ImageBuffer[ImageBufferSize];
extern u32 FlashSize;
extern u32 ImageSize;
extern int ErrorFlag;
extern bool EraseOnly;
extern bool ReadMode;
extern bool InfoMode;
extern u16 ProgramChecksum;
extern bool IsIntelPlatform;
extern bool PushPullBoard;
extern bool SioDriveModeBoard;
// Set once a mass erase has been sent to the part: from then on a failed run
// has left the flash changed.
extern bool FlashChanged;

// Every variable back to its initial value. A stop request stays: one that
// came before the run began still ends it.
void ResetFlasherState();

// Writes text to standard output as it stands.
void ConsoleWrite(const std::string& text);
// Writes text and a line end.
void ConsoleLine(const std::string& text = std::string());
// printf-style formatting into a text of any length.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The word FAIL in seven rows, in light red (console colour 12), then the
// colour back to 7.
void ShowFailBanner();
