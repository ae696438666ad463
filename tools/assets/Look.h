#pragma once
// The one look of every picture: a dark slate surface, one cyan accent,
// light text, rounded corners. Window pictures and board pictures take
// their colours and sizes from here.
#include "base/Types.h"

namespace assets::look {

// The window's see-through colour (red 0xD8, green 0xD6, blue 0xCF).
inline constexpr u32 kKey = 0xD8D6CF;

inline constexpr u32 kWindowTop = 0x181C23;
inline constexpr u32 kWindowBottom = 0x0F1216;
inline constexpr u32 kSurface = 0x1B2028;
inline constexpr u32 kSurfaceRaised = 0x242B35;
inline constexpr u32 kSurfaceHover = 0x2C3440;
inline constexpr u32 kLine = 0x2F3743;
inline constexpr u32 kLineSoft = 0x232932;
inline constexpr u32 kText = 0xE6EDF3;
inline constexpr u32 kTextMuted = 0x8B949E;
inline constexpr u32 kTextDim = 0x4A525E;
inline constexpr u32 kAccent = 0x22D3EE;
inline constexpr u32 kAccentDeep = 0x0E7490;
inline constexpr u32 kDanger = 0xE5484D;

// The board: printed circuit, silkscreen, metal, plastic.
inline constexpr u32 kPcb = 0x12161B;
inline constexpr u32 kPcbEdge = 0x1D232B;
inline constexpr u32 kSilk = 0x2B333E;
inline constexpr u32 kMetalLight = 0x5D6673;
inline constexpr u32 kMetal = 0x3B434E;
inline constexpr u32 kMetalDark = 0x262C34;
inline constexpr u32 kPlastic = 0x0B0D10;

inline constexpr double kCorner = 14;     // window corners
inline constexpr double kControlCorner = 6;

// The window: title bar height and the parts of its width.
inline constexpr int kTitleHeight = 64;
inline constexpr int kTitleLeftWidth = 150;
inline constexpr int kTabWidth = 160;
inline constexpr int kTitleRightWidth = 475;  // system buttons at +402 and +439
inline constexpr int kPanelWidth = 945;
inline constexpr int kPanelHeight = 617;

}  // namespace assets::look
