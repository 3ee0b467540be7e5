// Small file helpers for the log tests: whole-file reads and file times and
// sizes set directly, so tests never wait for a file to grow or age. Paths
// are ASCII, so their CP932 and on-disk forms are the same bytes.
#pragma once

#include "library/dailylog.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

inline bool FileExists(const std::string &strPath)
{
    struct stat st;
    return lstat(strPath.c_str(), &st) == 0;
}

inline std::string ReadBytes(const std::string &strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string &strPath, const std::string &strBytes)
{
    std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
    out << strBytes;
}

// A sparse file of exactly nSize bytes.
inline bool MakeFileOfSize(const std::string &strPath, off_t nSize)
{
    int fd = open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    bool bOk = ftruncate(fd, nSize) == 0;
    close(fd);
    return bOk;
}

// Sets the last-write (and access) time of the entry itself, also of a link.
inline bool SetFileTime(const std::string &strPath, time_t tWrite)
{
    struct timespec ats[2] = {{tWrite, 0}, {tWrite, 0}};
    return utimensat(AT_FDCWD, strPath.c_str(), ats, AT_SYMLINK_NOFOLLOW) == 0;
}

inline off_t FileSize(const std::string &strPath)
{
    struct stat st;
    return stat(strPath.c_str(), &st) == 0 ? st.st_size : -1;
}

// The setting of a log named pszName in its own folder below strFolder,
// purging after 30 days.
inline DAILYLOG_SETTING MakeLogSetting(const std::string &strFolder, const char *pszName, BOOL bEnable = TRUE)
{
    DAILYLOG_SETTING t;
    memset(&t, 0, sizeof(t));
    t.bEnable = bEnable;
    snprintf(t.szDir, sizeof(t.szDir), "%s/%s", strFolder.c_str(), pszName);
    snprintf(t.szName, sizeof(t.szName), "%s", pszName);
    t.nDaysOfDeadLine = 30;
    return t;
}
