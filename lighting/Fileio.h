#pragma once
// Reading and replacing the files of the lighting catalogues safely: a read
// takes only a regular file of bounded size and never waits on a special
// file; a write goes to a temporary file created exclusively beside the
// target and renamed over it, so the target is the old file or the new one,
// never a part.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/Types.h"

// The whole file at `path`; false (and `data` empty) when it is missing, not
// a regular file, larger than `limit` bytes or cannot be read.
bool ReadRegularFile(const std::string& path, size_t limit, std::vector<u8>& data);

// Saves the file at `path` through os::SaveFile: `write` fills a temporary
// file beside the file (false from `write` fails the whole), which is then
// renamed over it; a symlink's target is saved, keeping its permission bits.
// On failure `path` is untouched.
bool WriteFileReplacing(const std::string& path, const std::function<bool(FILE*)>& write);
