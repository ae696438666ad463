#pragma once
// Picture files in memory: PNG through libpng, JPEG through libjpeg. The
// decoders accept any input: what is not a whole picture of an allowed size
// (TPixmap::SizeAllowed) gives false and a reason, never a crash.
#include <string>
#include <vector>

#include "common/Types.h"
#include "ui/Pixmap.h"

enum class TImageFormat { Unknown, Png, Jpeg };

// The format by the file's first bytes.
TImageFormat DetectImageFormat(const u8* data, size_t size);

bool DecodePng(const u8* data, size_t size, TPixmap& out, std::string& error);
bool EncodePng(const TPixmap& pixmap, std::vector<u8>& out);
bool DecodeJpeg(const u8* data, size_t size, TPixmap& out, std::string& error);
// Any supported format, chosen by DetectImageFormat.
bool DecodeImage(const u8* data, size_t size, TPixmap& out, std::string& error);
