#pragma once
// Picture files in memory: PNG through libpng, JPEG through libjpeg, decoded
// into rows the caller provides as premultiplied 0xAARRGGBB pixels (as cairo
// keeps them). The decoders accept any input: what is not a whole picture
// gives false and a reason, never a crash.
#include <cstddef>
#include <functional>
#include <string>

#include "base/Types.h"

enum class TImageFormat { Unknown, Png, Jpeg };

// The format by the file's first bytes.
TImageFormat DetectImageFormat(const u8* data, size_t size);

// Where a picture's pixels go: the top row and the bytes from one row to the
// next. A null First refuses the picture.
struct TPictureRows {
    u32* First = nullptr;
    size_t Stride = 0;
};

// Called once the picture's size is known, before anything is decoded: the
// rows for a width x height picture, or null rows and `error` set (a size
// the caller does not take, no memory).
using TPictureAllocator = std::function<TPictureRows(int width, int height, std::string& error)>;

bool DecodePng(const u8* data, size_t size, const TPictureAllocator& allocate, std::string& error);
bool DecodeJpeg(const u8* data, size_t size, const TPictureAllocator& allocate, std::string& error);
// Any supported format, chosen by DetectImageFormat.
bool DecodePicture(const u8* data, size_t size, const TPictureAllocator& allocate, std::string& error);
