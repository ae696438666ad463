/*
 * Tests the last-error store: it is kept per thread, each known code has one line of message text,
 * an unknown code is named by its number, and a note given with an error follows its text until
 * the next error is set.
 */
#include "os/Error.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

// A new thread starts at ERROR_SUCCESS, and what it sets does not reach the main thread's value.
TEST(LastError, IsKeptPerThread) {
    os::SetLastError(os::ERROR_ACCESS_DENIED);
    u32 seenByOther = 99;
    std::thread other([&] {
        seenByOther = os::GetLastError();
        os::SetLastError(os::ERROR_FILE_NOT_FOUND);
    });
    other.join();
    EXPECT_EQ(seenByOther, os::ERROR_SUCCESS);
    EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);
}

TEST(FormatMessageText, EveryKnownCodeHasOneLineText) {
    const u32 codes[] = {os::ERROR_SUCCESS,          os::ERROR_FILE_NOT_FOUND,  os::ERROR_PATH_NOT_FOUND,
                         os::ERROR_ACCESS_DENIED,    os::ERROR_INVALID_HANDLE,  os::ERROR_INVALID_PARAMETER,
                         os::ERROR_INSUFFICIENT_BUFFER, os::ERROR_MORE_DATA,    os::ERROR_NO_MORE_ITEMS,
                         os::ERROR_BADDB,            os::ERROR_KEY_DELETED,     os::ERROR_SERVICE_EXISTS};
    for (u32 code : codes) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(os::HasMessageText(code));
        const std::string text = os::FormatMessageText(code);
        ASSERT_FALSE(text.empty());
        // Message text has no line breaks, so it can be placed inside a longer line.
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    }
    EXPECT_NE(os::FormatMessageText(os::ERROR_FILE_NOT_FOUND), os::FormatMessageText(os::ERROR_PATH_NOT_FOUND));
}

TEST(FormatMessageText, UnknownCodeNamesTheNumber) {
    EXPECT_FALSE(os::HasMessageText(0xDEAD));
    // 57005 is 0xDEAD in decimal.
    EXPECT_EQ(os::FormatMessageText(0xDEAD), "Unknown error 57005");
}

TEST(LastError, ANoteFollowsItsTextUntilTheNextError) {
    os::SetLastError(os::ERROR_ACCESS_DENIED, "/x/objects is a symbolic link.");
    EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);
    // The note follows the code's text after one space.
    EXPECT_EQ(os::LastErrorText(), "Access was refused. /x/objects is a symbolic link.");
    os::SetLastError(os::ERROR_FILE_NOT_FOUND);
    // Setting an error without a note drops the earlier note.
    EXPECT_EQ(os::LastErrorText(), "The file does not exist.");
}

}  // namespace
