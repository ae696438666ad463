#pragma once
// TMemoryStream: bytes in memory with a read/write position, as the class
// library's memory stream. Writes grow it; reads stop at its end.
#include <vector>

#include "base/Strings.h"
#include "base/Types.h"
#include "ui/Classes.h"

class TMemoryStream : public TObject {
public:
    // Copies `count` bytes at the position and moves past them; returns
    // how many were copied (fewer at the end).
    size_t Read(void* buffer, size_t count);
    // Writes `count` bytes at the position, growing the stream as needed.
    size_t Write(const void* buffer, size_t count);

    size_t Position() const { return position_; }
    // Positions past the end are allowed; a write there fills the gap with zeros.
    void SetPosition(size_t position) { position_ = position; }
    size_t Size() const { return data_.size(); }
    void SetSize(size_t size);
    void Clear();

    const u8* Memory() const { return data_.data(); }
    const std::vector<u8>& Bytes() const { return data_; }

    // Whole files; the position goes to 0 after a load. LoadFromFile throws
    // EFOpenError when the file cannot be read; SaveToFile writes a temporary
    // file beside the target and renames it over it.
    void LoadFromFile(const UnicodeString& path);
    void SaveToFile(const UnicodeString& path) const;

private:
    std::vector<u8> data_;
    size_t position_ = 0;
};
