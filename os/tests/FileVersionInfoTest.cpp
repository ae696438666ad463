/*
 * Checks how version resources are read from program files: the size query, the copy into a
 * caller's buffer and VerQueryValue lookups by path. The resources are built by
 * MakeVersionResource and written as a section of a small ELF file by WriteElfWithSection. The
 * fixture's ScopedSysroot gives each test its own folder to write into. The tests cover files that
 * carry no usable resource and blocks whose lengths contradict the bytes given, and expect each of
 * these to be refused rather than read past its end.
 */
#include "os/FileVersionInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "os/testing/ScopedSysroot.h"
#include "os/testing/VersionResourceFile.h"

namespace {

using os::testing::BytesOf;
using os::testing::WriteElfWithSection;

class FileVersionInfo : public ::testing::Test {
protected:
    // Joins a bare file name onto the fixture's folder, so each test's files sit apart from other
    // tests' files.
    std::string Path(const char* name) const { return dir.Path() + "/" + name; }
    os::testing::ScopedSysroot dir;
};

TEST_F(FileVersionInfo, EmbeddedResourceIsFoundAndQueried) {
    const auto resource = BytesOf(os::MakeVersionResource(1, 2, 3, 4));
    ASSERT_TRUE(WriteElfWithSection(Path("prog"), resource));

    // The reported size must match the resource bytes exactly, because the buffer allocated next
    // is sized from it.
    const u32 size = os::GetFileVersionInfoSize(Path("prog"));
    ASSERT_EQ(size, resource.size());
    std::vector<u8> data(size);
    ASSERT_TRUE(os::GetFileVersionInfo(Path("prog"), size, data.data()));
    EXPECT_EQ(data, resource);
    // A buffer one byte short of the reported size is refused, not partly filled.
    EXPECT_FALSE(os::GetFileVersionInfo(Path("prog"), size - 1, data.data()));

    const void* value = nullptr;
    u32 length = 0;
    // The root path "\\" yields the fixed-size file info block, so its length must be exactly the
    // size of that struct.
    ASSERT_TRUE(os::VerQueryValue(data.data(), size, "\\", &value, &length));
    ASSERT_EQ(length, sizeof(os::VS_FIXEDFILEINFO));
    os::VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, value, sizeof fixed);
    EXPECT_EQ(fixed.dwSignature, os::VS_FFI_SIGNATURE);
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(fixed.dwFileVersionLS, 0x00030004u);
    ASSERT_TRUE(os::VerQueryValue(data.data(), size, "\\VarFileInfo\\Translation", &value, &length));
    EXPECT_EQ(length, 4u);
    // The built resource has a translation entry but no string table, so this lookup must fail.
    EXPECT_FALSE(os::VerQueryValue(data.data(), size, "\\StringFileInfo", &value, &length));
}

TEST_F(FileVersionInfo, FilesWithoutAResourceHaveSizeZero) {
    std::ofstream(Path("text")) << "not a program";
    ASSERT_TRUE(WriteElfWithSection(Path("other"), {1, 2, 3, 4}, ".data"));
    // A matching section one byte over the size limit is treated like no resource at all.
    ASSERT_TRUE(WriteElfWithSection(Path("huge"), std::vector<u8>(os::MaxVersionResourceSize + 1, 0)));
    EXPECT_EQ(os::GetFileVersionInfoSize(Path("missing")), 0u);
    EXPECT_EQ(os::GetFileVersionInfoSize(Path("text")), 0u);
    EXPECT_EQ(os::GetFileVersionInfoSize(Path("other")), 0u);
    EXPECT_EQ(os::GetFileVersionInfoSize(Path("huge")), 0u);
    // A folder path also yields size 0, not an error from reading it.
    EXPECT_EQ(os::GetFileVersionInfoSize(dir.Path()), 0u);

    // A section table that points beyond the file.
    std::vector<u8> file;
    ASSERT_TRUE(WriteElfWithSection(Path("cut"), BytesOf(os::MakeVersionResource(1, 0, 0, 0))));
    {
        std::ifstream in(Path("cut"), std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Dropping the last ten bytes leaves the header's offsets and sizes reaching past the new end
    // of the file.
    file.resize(file.size() - 10);
    std::ofstream(Path("cut"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    EXPECT_EQ(os::GetFileVersionInfoSize(Path("cut")), 0u);
}

TEST_F(FileVersionInfo, QueryStaysInsideMalformedBlocks) {
    const void* value = nullptr;
    u32 length = 0;
    // Length beyond the block, length below the header, a key without NUL,
    // a value longer than its block.
    const std::vector<std::vector<u8>> blocks = {
        {0x40, 0, 0, 0, 0, 0, '\\', 0},
        {0x02, 0, 0, 0, 0, 0, '\\', 0},
        {0x08, 0, 0, 0, 0, 0, 'A', 'B'},
        {0x08, 0, 0x10, 0, 0, 0, '\\', 0},
        {},
    };
    for (const auto& b : blocks) {
        // The first two bytes of each block are its little-endian length and the next two its
        // value length. For example, 0x40 claims 64 bytes where only 8 are given. The empty vector
        // has no header at all.
        EXPECT_FALSE(os::VerQueryValue(b.data(), static_cast<u32>(b.size()), "\\", &value, &length));
    }
    const std::vector<u8> empty = {0x08, 0, 0, 0, 0, 0, '\\', 0};
    // A header-only block whose value length is zero is valid, and it yields a zero-length value.
    EXPECT_TRUE(os::VerQueryValue(empty.data(), 8, "\\", &value, &length));
    EXPECT_EQ(length, 0u);
}

}  // namespace
