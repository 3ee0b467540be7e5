#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace
{
// The Windows text mode over a binary stream: "\n" out as "\r\n", "\r\n" in
// as "\n". A lone "\r" passes unchanged either way.
struct CTextCookie
{
    FILE *tpRaw;
};

ssize_t TextRead(void *pCookie, char *pBuf, size_t nSize)
{
    FILE *tp = static_cast<CTextCookie *>(pCookie)->tpRaw;
    size_t nRead = fread(pBuf, 1, nSize, tp);
    if (nRead == 0)
        return ferror(tp) ? -1 : 0;
    size_t nOut = 0;
    for (size_t i = 0; i < nRead; ++i)
    {
        if (pBuf[i] == '\r')
        {
            if (i + 1 < nRead)
            {
                if (pBuf[i + 1] == '\n')
                    continue;
            }
            else
            {
                // The pair may straddle two reads: look at the next byte.
                int c = getc(tp);
                if (c == '\n')
                {
                    pBuf[nOut++] = '\n';
                    continue;
                }
                if (c != EOF)
                    ungetc(c, tp);
            }
        }
        pBuf[nOut++] = pBuf[i];
    }
    return (ssize_t)nOut;
}

ssize_t TextWrite(void *pCookie, const char *pBuf, size_t nSize)
{
    FILE *tp = static_cast<CTextCookie *>(pCookie)->tpRaw;
    size_t nStart = 0;
    for (size_t i = 0; i < nSize; ++i)
    {
        if (pBuf[i] != '\n')
            continue;
        if (fwrite(pBuf + nStart, 1, i - nStart, tp) != i - nStart || fwrite("\r\n", 1, 2, tp) != 2)
            return -1;
        nStart = i + 1;
    }
    if (fwrite(pBuf + nStart, 1, nSize - nStart, tp) != nSize - nStart)
        return -1;
    return (ssize_t)nSize;
}

int TextSeek(void *pCookie, off64_t *pnOffset, int nWhence)
{
    // Positions are those of the bytes on disk, as in the Windows runtime.
    FILE *tp = static_cast<CTextCookie *>(pCookie)->tpRaw;
    if (fseeko(tp, *pnOffset, nWhence) != 0)
        return -1;
    *pnOffset = ftello(tp);
    return *pnOffset < 0 ? -1 : 0;
}

int TextClose(void *pCookie)
{
    CTextCookie *p = static_cast<CTextCookie *>(pCookie);
    int n = fclose(p->tpRaw);
    delete p;
    return n;
}

// The Windows mode without 't', 'b' and the runtime's own letters, plus 'e'
// so no stream leaks into a child program.
bool TranslateMode(const char *pszMode, std::string &strMode, bool &bText)
{
    bText = false;
    strMode.clear();
    if (pszMode == nullptr || strchr("rwa", pszMode[0]) == nullptr)
        return false;
    for (const char *p = pszMode; *p != '\0' && *p != ','; ++p)
    {
        if (*p == 't')
            bText = true;
        else if (*p == 'b')
            bText = false;
        else if (strchr("rwa+x", *p) != nullptr)
            strMode += *p;
    }
    strMode += 'e';
    return true;
}

FILE *OpenStream(const char *pszFileName, const char *pszMode, int *pnErrno)
{
    std::string strDisk;
    std::string strMode;
    bool bText = false;
    if (pszFileName == nullptr || !TranslateMode(pszMode, strMode, bText))
    {
        *pnErrno = EINVAL;
        return nullptr;
    }
    if (!PathToDisk(pszFileName, strDisk))
    {
        *pnErrno = ENOENT;
        return nullptr;
    }
    // Windows opens no folder as a stream and writes no read-only file, not
    // even for an administrator; here root would do both.
    struct stat st;
    if (stat(strDisk.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || (strMode.find_first_of("wa+") != std::string::npos &&
                                                                    (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)))
    {
        *pnErrno = EACCES;
        return nullptr;
    }
    FILE *tpRaw = fopen(strDisk.c_str(), strMode.c_str());
    if (tpRaw == nullptr)
    {
        *pnErrno = errno;
        return nullptr;
    }
    if (!bText)
        return tpRaw;
    CTextCookie *pCookie = new CTextCookie{tpRaw};
    cookie_io_functions_t io = {TextRead, TextWrite, TextSeek, TextClose};
    strMode.pop_back();
    FILE *tp = fopencookie(pCookie, strMode.c_str(), io);
    if (tp == nullptr)
    {
        *pnErrno = errno;
        fclose(tpRaw);
        delete pCookie;
    }
    return tp;
}
} // namespace

errno_t fopen_s(FILE **ppFile, const char *pszFileName, const char *pszMode)
{
    if (ppFile == nullptr)
        return EINVAL;
    int nErrno = 0;
    *ppFile = OpenStream(pszFileName, pszMode, &nErrno);
    if (*ppFile == nullptr)
    {
        errno = nErrno;
        return nErrno;
    }
    return 0;
}

FILE *_fsopen(const char *pszFileName, const char *pszMode, int nShareFlag)
{
    (void)nShareFlag;
    int nErrno = 0;
    FILE *tp = OpenStream(pszFileName, pszMode, &nErrno);
    if (tp == nullptr)
        errno = nErrno;
    return tp;
}
