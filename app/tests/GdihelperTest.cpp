/*
 * Checks TGdiHelper's lifetime against Gdiplus::RunningSessions: the first Instance call starts
 * one session and later calls return the same object, Release ends it and answers false when none
 * is open, and a later Instance starts a new one.
 */
#include "app/Gdihelper.h"

#include <gtest/gtest.h>

namespace {

TEST(GdiHelper, OneSessionFromTheFirstRequestToTheRelease) {
    EXPECT_FALSE(TGdiHelper::Release()) << "nothing to release";
    EXPECT_EQ(Gdiplus::RunningSessions(), 0);

    TGdiHelper* helper = TGdiHelper::Instance();
    EXPECT_EQ(TGdiHelper::Instance(), helper);
    EXPECT_EQ(Gdiplus::RunningSessions(), 1);
    EXPECT_EQ(helper->StartupInput.GdiplusVersion, 1u);

    EXPECT_TRUE(TGdiHelper::Release());
    EXPECT_EQ(Gdiplus::RunningSessions(), 0);
    EXPECT_FALSE(TGdiHelper::Release());
    EXPECT_EQ(Gdiplus::RunningSessions(), 0);

    TGdiHelper::Instance();
    EXPECT_EQ(Gdiplus::RunningSessions(), 1) << "a new session after a release";
    TGdiHelper::Release();
}

}  // namespace
