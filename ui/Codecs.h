#pragma once
// Picture files in memory as pixmaps: decoded by the shared PNG and JPEG
// decoders (codecs/), encoded as PNG for screenshots. What is not a whole
// picture of an allowed size (TPixmap::SizeAllowed) gives false and a
// reason, never a crash.
#include <string>
#include <vector>

#include "codecs/Picture.h"
#include "base/Types.h"
#include "ui/Pixmap.h"

bool DecodePng(const u8* data, size_t size, TPixmap& out, std::string& error);
bool EncodePng(const TPixmap& pixmap, std::vector<u8>& out);
bool DecodeJpeg(const u8* data, size_t size, TPixmap& out, std::string& error);
// Any supported format, chosen by DetectImageFormat.
bool DecodeImage(const u8* data, size_t size, TPixmap& out, std::string& error);
