/*
 * Checks that the last error belongs to its thread and that errno values and Windows error codes
 * map to each other.
 */
#include "platform/error.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <thread>

TEST(LastErrorTest, IsPerThread)
{
    SetLastError(ERROR_ACCESS_DENIED);
    // Starts nonzero, so the zero expected below must come from the new thread.
    DWORD dwOther = 1;
    std::thread t([&] { dwOther = GetLastError(); });
    t.join();
    EXPECT_EQ(dwOther, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(LastErrorTest, MapsErrnoBothWays)
{
    EXPECT_EQ(ErrorFromErrno(ENOENT), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ErrorFromErrno(EEXIST), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ErrnoFromError(ERROR_FILE_NOT_FOUND), ENOENT);
    errno = ENOSPC;
    EXPECT_FALSE(FailFromErrno());
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
}
