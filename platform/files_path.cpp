/*
 * Splits, completes and tests CP932 paths that use '/' as their separator. The splitting and
 * completing functions work on the text alone, apart from asking for the current directory when a
 * path is relative. The tests convert the path with PathToDisk and then ask the file system.
 * Results go into caller buffers whose sizes are checked, or into memory the caller must free.
 */
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/mbcs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// Byte index of the last single-byte ch, or -1.
long LastSingleByte(const char *psz, char ch)
{
    long nFound = -1;
    // Steps by whole characters, so a trail byte is never taken for ch. For '/' in "ab/c/d" the
    // result is 4.
    for (const char *p = psz; *p != '\0'; p = Cp932Next(p))
        if (*p == ch && Cp932CharLength(p) == 1)
            nFound = p - psz;
    return nFound;
}

// A null buffer means the caller does not want this part and counts as success. The length must
// stay below nOut to leave room for the terminator: ".txt" needs 5 bytes.
bool PutPart(char *pszOut, size_t nOut, const char *p, size_t nLen)
{
    if (pszOut == nullptr)
        return true;
    if (nLen >= nOut)
        return false;
    memcpy(pszOut, p, nLen);
    pszOut[nLen] = '\0';
    return true;
}

void ClearPart(char *pszOut, size_t nOut)
{
    if (pszOut != nullptr && nOut > 0)
        pszOut[0] = '\0';
}

bool CurrentDirectory(std::string &strCp932)
{
    // With a null buffer glibc allocates the result itself, hence the free below.
    char *pszCwd = getcwd(nullptr, 0);
    if (pszCwd == nullptr)
        return false;
    CString str;
    bool bOk = NameFromDisk(pszCwd, str);
    free(pszCwd);
    strCp932 = str.GetString();
    return bOk;
}

// Follows symbolic links, so a link with a missing target counts as not existing. Null and empty
// paths give -1 as well.
int StatPath(LPCSTR pszPath, struct stat *pst)
{
    std::string strDisk;
    if (pszPath == nullptr || *pszPath == '\0' || !PathToDisk(pszPath, strDisk))
        return -1;
    return stat(strDisk.c_str(), pst);
}
} // namespace

// "/data/a.tar.gz" gives the folder "/data/", the name "a.tar" and the extension ".gz"; the drive
// is always empty. A part that does not fit empties all the outputs and returns ERANGE.
errno_t _splitpath_s(const char *pszPath, char *pszDrive, size_t nDrive, char *pszDir, size_t nDir, char *pszFname,
                     size_t nFname, char *pszExt, size_t nExt)
{
    if (pszPath == nullptr)
        return EINVAL;
    size_t nLen = strlen(pszPath);
    long nSlash = LastSingleByte(pszPath, '/');
    size_t nNameStart = (size_t)(nSlash + 1);
    // Only the part after the last slash is searched, so the dot in "/v1.2/readme" does not start
    // an extension.
    long nDot = LastSingleByte(pszPath + nNameStart, '.');
    size_t nExtStart = nDot < 0 ? nLen : nNameStart + (size_t)nDot;
    bool bOk = PutPart(pszDrive, nDrive, "", 0) && PutPart(pszDir, nDir, pszPath, nNameStart) &&
               PutPart(pszFname, nFname, pszPath + nNameStart, nExtStart - nNameStart) &&
               PutPart(pszExt, nExt, pszPath + nExtStart, nLen - nExtStart);
    if (bOk)
        return 0;
    ClearPart(pszDrive, nDrive);
    ClearPart(pszDir, nDir);
    ClearPart(pszFname, nFname);
    ClearPart(pszExt, nExt);
    errno = ERANGE;
    return ERANGE;
}

void _splitpath(const char *pszPath, char *pszDrive, char *pszDir, char *pszFname, char *pszExt)
{
    // The buffers carry no sizes here, so each non-null one must hold its _MAX_ constant. A part
    // that is too long shows only as empty strings and errno.
    _splitpath_s(pszPath, pszDrive, _MAX_DRIVE, pszDir, _MAX_DIR, pszFname, _MAX_FNAME, pszExt, _MAX_EXT);
}

// Resolves "." and ".." without looking at the disk: "../b/./c.txt" from "/home/a" becomes
// "/home/b/c.txt". Symbolic links are not followed. With a null pszAbs the result is allocated,
// nMaxLength is ignored and the caller frees it.
char *_fullpath(char *pszAbs, const char *pszRel, size_t nMaxLength)
{
    if (pszRel == nullptr || *pszRel == '\0')
    {
        errno = EINVAL;
        return nullptr;
    }
    std::string strWhole;
    if (*pszRel != '/')
    {
        if (!CurrentDirectory(strWhole))
            return nullptr;
        strWhole += '/';
    }
    strWhole += pszRel;

    // '/' and '.' are never trail bytes, so components split by bytes.
    std::vector<std::string> vecParts;
    size_t nPos = 0;
    // The end position is included so that a path ending in '/' finishes with an empty component,
    // which is dropped.
    while (nPos <= strWhole.size())
    {
        size_t nEnd = strWhole.find('/', nPos);
        if (nEnd == std::string::npos)
            nEnd = strWhole.size();
        std::string strPart = strWhole.substr(nPos, nEnd - nPos);
        if (strPart == "..")
        {
            // ".." at the root has nothing to remove and is ignored, so "/../a" becomes "/a".
            if (!vecParts.empty())
                vecParts.pop_back();
        }
        else if (!strPart.empty() && strPart != ".")
            vecParts.push_back(strPart);
        nPos = nEnd + 1;
    }
    std::string strOut;
    for (const std::string &strPart : vecParts)
        strOut += "/" + strPart;
    // A trailing slash in the input is kept, and a path with no components left becomes "/".
    if (strOut.empty() || strWhole.back() == '/')
        strOut += '/';

    if (pszAbs == nullptr)
    {
        pszAbs = (char *)malloc(strOut.size() + 1);
        if (pszAbs == nullptr)
        {
            errno = ENOMEM;
            return nullptr;
        }
    }
    else if (strOut.size() + 1 > nMaxLength)
    {
        errno = ERANGE;
        return nullptr;
    }
    memcpy(pszAbs, strOut.c_str(), strOut.size() + 1);
    return pszAbs;
}

BOOL PathFileExistsA(LPCSTR pszPath)
{
    struct stat st;
    return StatPath(pszPath, &st) == 0;
}

// Success returns FILE_ATTRIBUTE_DIRECTORY rather than TRUE, so test the result against zero.
BOOL PathIsDirectoryA(LPCSTR pszPath)
{
    struct stat st;
    return (StatPath(pszPath, &st) == 0 && S_ISDIR(st.st_mode)) ? (BOOL)FILE_ATTRIBUTE_DIRECTORY : FALSE;
}

// Cuts the last component in place: "/data/a.txt" becomes "/data" and "a.txt" becomes empty. FALSE
// means nothing was removed.
BOOL PathRemoveFileSpecA(LPSTR pszPath)
{
    if (pszPath == nullptr || *pszPath == '\0')
        return FALSE;
    long nSlash = LastSingleByte(pszPath, '/');
    if (nSlash < 0)
    {
        pszPath[0] = '\0';
        return TRUE;
    }
    // The root slash itself is kept, so "/a.txt" becomes "/" and a lone "/" returns FALSE.
    if (nSlash == 0)
    {
        if (pszPath[1] == '\0')
            return FALSE;
        pszPath[1] = '\0';
        return TRUE;
    }
    pszPath[nSlash] = '\0';
    return TRUE;
}
