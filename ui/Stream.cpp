/*
 * Keeps a byte vector and a read/write position: Read copies from the position up to the end,
 * Write overwrites and grows the vector, and whole-file load and save go through the os file
 * helpers.
 */
#include "ui/Stream.h"

#include <algorithm>
#include <cstring>

#include "os/Files.h"
#include "os/Utf8.h"

size_t TMemoryStream::Read(void* buffer, size_t count) {
    // A position at or past the end, which SetPosition allows, reads nothing.
    if (position_ >= data_.size()) return 0;
    size_t n = std::min(count, data_.size() - position_);
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    return n;
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
    if (count == 0) return 0;
    // Resizing zero-fills any gap before a position set past the end; e.g. size 4, position 6,
    // writing 2 bytes gives size 8 with bytes 4 and 5 zero.
    if (position_ + count > data_.size()) data_.resize(position_ + count);
    std::memcpy(data_.data() + position_, buffer, count);
    position_ += count;
    return count;
}

void TMemoryStream::SetSize(size_t size) {
    data_.resize(size);
    position_ = std::min(position_, size);
}

void TMemoryStream::Clear() {
    data_.clear();
    position_ = 0;
}

void TMemoryStream::LoadFromFile(const UnicodeString& path) {
    std::vector<u8> bytes;
    if (!os::ReadWholeFile(os::Utf8FromWide(path), bytes))
        throw EFOpenError(L"Cannot open file \"" + path + L"\"");
    data_ = std::move(bytes);
    position_ = 0;
}

void TMemoryStream::SaveToFile(const UnicodeString& path) const {
    if (!os::WriteWholeFile(os::Utf8FromWide(path), data_.data(), data_.size()))
        throw EFOpenError(L"Cannot create file \"" + path + L"\"");
}
