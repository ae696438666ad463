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

// Creates a temporary file beside `path`, lets `write` fill it (false from
// `write` fails the whole), flushes it to the disk and renames it over
// `path`. The new file keeps the permission bits of the file it replaces.
// On failure the temporary file is removed and `path` is untouched.
bool WriteFileReplacing(const std::string& path, const std::function<bool(FILE*)>& write);
