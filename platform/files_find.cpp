/*
 * Finds files by an exact name or by a wildcard pattern in a folder's last component, reading
 * names through the CP932 conversions. FindFile gathers all matching entries at once and sorts
 * them, but makes none of them current. FindNextFile must then be called before the getters return
 * anything: it steps to the next entry and takes its stat at that moment. The getters read that
 * entry through Current, and without one they give empty, zero or FALSE. Close, which FindFile
 * also runs first, discards the list and the root.
 */
#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/mbcs.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

// One found name. st holds data only while bStat is true, so readers of st test bStat first.
struct CFileFind::CEntry
{
    CString strName;
    std::string strDisk; // the full path on disk
    // Stays false when lstat fails, for instance because the file was deleted after the listing.
    bool bStat = false;
    struct stat st = {};
};

// Exists from a successful FindFile until Close and is owned through m_pState, so a null m_pState
// means no search is open.
struct CFileFind::CState
{
    std::vector<CEntry> vecEntries;
    size_t nNext = 0; // the entry FindNextFile makes current next
};

namespace
{
BYTE FoldByte(BYTE by)
{
    return (by >= 'a' && by <= 'z') ? (BYTE)(by - ('a' - 'A')) : by;
}

// '*' and '?' by characters, single-byte letters without regard to case.
bool Matches(const char *pszPattern, const char *pszName)
{
    if (*pszPattern == '\0')
        return *pszName == '\0';
    if (*pszPattern == '*')
    {
        // The star first tries to cover nothing, then one more character each round. For "*c" on
        // "abc", the rest "c" is tried against "abc", "bc" and "c", and the last one matches. The
        // end of the name is tried too, which lets a trailing star match.
        for (const char *p = pszName;; p = Cp932Next(p))
        {
            if (Matches(pszPattern + 1, p))
                return true;
            if (*p == '\0')
                return false;
        }
    }
    if (*pszName == '\0')
        return false;
    size_t nPattern = Cp932CharLength(pszPattern);
    size_t nName = Cp932CharLength(pszName);
    // A question mark takes a whole character, so it steps over both bytes of a double-byte one.
    if (*pszPattern == '?' && nPattern == 1)
        return Matches(pszPattern + 1, pszName + nName);
    if (nPattern != nName)
        return false;
    // Double-byte characters are compared exactly: a trail byte can lie in the a-z range, and
    // folding it would make two different characters equal.
    if (nName == 1 ? FoldByte((BYTE)*pszPattern) != FoldByte((BYTE)*pszName) : memcmp(pszPattern, pszName, 2) != 0)
        return false;
    return Matches(pszPattern + nPattern, pszName + nName);
}

// "*.*" needs its own case, since Matches would demand a dot and miss a name such as "README".
bool MatchesEverything(const CString &strPattern)
{
    return strPattern == "*" || strPattern == "*.*";
}

int DotsRank(const CString &str)
{
    return str == "." ? 0 : (str == ".." ? 1 : 2);
}

// "." and ".." first, then names with a-z folded to A-Z, then by bytes.
bool ListsBefore(const CString &str1, const CString &str2)
{
    int nRank1 = DotsRank(str1);
    int nRank2 = DotsRank(str2);
    if (nRank1 != nRank2)
        return nRank1 < nRank2;
    // Two names that differ only in case, "README" and "readme", compare equal here and can share
    // a folder on Linux. The byte comparison below then puts "README" first, so the order stays
    // the same from run to run.
    int n = _mbsicmp((const unsigned char *)str1.GetString(), (const unsigned char *)str2.GetString());
    if (n != 0)
        return n < 0;
    return strcmp(str1.GetString(), str2.GetString()) < 0;
}
} // namespace

CFileFind::CFileFind() : m_pState(nullptr)
{
}

CFileFind::~CFileFind()
{
    Close();
}

void CFileFind::Close()
{
    delete m_pState;
    m_pState = nullptr;
    m_strRoot.Empty();
}

// Returns TRUE when at least one entry was found. On failure no search is left open and the root
// is empty, because the new state is stored in m_pState only at the very end.
BOOL CFileFind::FindFile(LPCTSTR pszName, DWORD dwUnused)
{
    (void)dwUnused;
    Close();
    CString strName(pszName != nullptr ? pszName : "*");
    char *pszFull = _fullpath(nullptr, strName, _MAX_PATH);
    // A trailing slash leaves no name to look for. pszFull may be null here, which free accepts.
    if (pszFull == nullptr || strName.IsEmpty() || strName.Right(1) == "/")
    {
        free(pszFull);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    CString strFull(pszFull);
    free(pszFull);
    int nSlash = strFull.ReverseFind('/');
    CString strPattern = strFull.Mid(nSlash + 1);
    m_strRoot = strFull.Left(nSlash + 1);
    std::string strRootDisk;
    if (!PathToDisk(m_strRoot, strRootDisk))
    {
        m_strRoot.Empty();
        return FALSE;
    }

    CState *pState = new CState;
    if (strPattern.FindOneOf("*?") < 0)
    {
        // One exact name: no listing, the name as given.
        CEntry entry;
        entry.strName = strPattern;
        struct stat st;
        // lstat looks at a symbolic link itself, so a link whose target is gone still counts as
        // found.
        if (!PathToDisk(strFull, entry.strDisk) || lstat(entry.strDisk.c_str(), &st) != 0)
        {
            delete pState;
            m_strRoot.Empty();
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        }
        pState->vecEntries.push_back(entry);
    }
    else
    {
        DIR *pDir = opendir(strRootDisk.c_str());
        if (pDir == nullptr)
        {
            delete pState;
            m_strRoot.Empty();
            SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
            return FALSE;
        }
        bool bAll = MatchesEverything(strPattern);
        // readdir also returns "." and "..", so a pattern like "*" lists them and callers can skip
        // them with IsDots.
        while (struct dirent *pEntry = readdir(pDir))
        {
            CEntry entry;
            // A name that cannot be converted is left out of the listing rather than ending it.
            if (!NameFromDisk(pEntry->d_name, entry.strName))
                continue;
            if (!bAll && !Matches(strPattern, entry.strName))
                continue;
            // The disk path is built from the raw directory name, so it needs no conversion back
            // from strName.
            entry.strDisk = strRootDisk + pEntry->d_name;
            pState->vecEntries.push_back(entry);
        }
        closedir(pDir);
        std::sort(pState->vecEntries.begin(), pState->vecEntries.end(),
                  [](const CEntry &a, const CEntry &b) { return ListsBefore(a.strName, b.strName); });
    }
    if (pState->vecEntries.empty())
    {
        delete pState;
        m_strRoot.Empty();
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    m_pState = pState;
    return TRUE;
}

// The return value tells whether more entries follow, not whether this step worked. With three
// entries the calls return TRUE, TRUE, FALSE, and after that FALSE the third is current and must
// still be handled.
BOOL CFileFind::FindNextFile()
{
    if (m_pState == nullptr || m_pState->nNext >= m_pState->vecEntries.size())
    {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    CEntry &entry = m_pState->vecEntries[m_pState->nNext++];
    entry.bStat = lstat(entry.strDisk.c_str(), &entry.st) == 0;
    if (m_pState->nNext < m_pState->vecEntries.size())
        return TRUE;
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
}

// nNext is one past the current entry, so 0 means FindNextFile has not run yet. The pointer is
// valid only until Close or the next FindFile.
CFileFind::CEntry *CFileFind::Current() const
{
    if (m_pState == nullptr || m_pState->nNext == 0)
        return nullptr;
    return &m_pState->vecEntries[m_pState->nNext - 1];
}

CString CFileFind::GetFileName() const
{
    CEntry *p = Current();
    return p != nullptr ? p->strName : CString();
}

CString CFileFind::GetFilePath() const
{
    CEntry *p = Current();
    return p != nullptr ? m_strRoot + p->strName : CString();
}

CString CFileFind::GetFileTitle() const
{
    CString strName = GetFileName();
    char szTitle[_MAX_FNAME];
    // Only the last extension is cut: "a.tar.gz" gives "a.tar". A title too long for the buffer
    // makes the split fail, and the full name is returned instead.
    if (_splitpath_s(strName, nullptr, 0, nullptr, 0, szTitle, sizeof(szTitle), nullptr, 0) != 0)
        return strName;
    return CString(szTitle);
}

CString CFileFind::GetRoot() const
{
    return m_strRoot;
}

// Folders and symbolic links report 0, as does an entry whose lstat failed.
ULONGLONG CFileFind::GetLength() const
{
    CEntry *p = Current();
    return (p != nullptr && p->bStat && S_ISREG(p->st.st_mode)) ? (ULONGLONG)p->st.st_size : 0;
}

// refTime is left untouched when FALSE is returned.
BOOL CFileFind::GetLastWriteTime(CTime &refTime) const
{
    CEntry *p = Current();
    if (p == nullptr || !p->bStat)
        return FALSE;
    refTime = CTime(p->st.st_mtime);
    return TRUE;
}

BOOL CFileFind::GetLastAccessTime(CTime &refTime) const
{
    CEntry *p = Current();
    if (p == nullptr || !p->bStat)
        return FALSE;
    refTime = CTime(p->st.st_atime);
    return TRUE;
}

BOOL CFileFind::GetCreationTime(CTime &refTime) const
{
    // Linux keeps no creation time in stat; the status change time is the
    // nearest there is.
    CEntry *p = Current();
    if (p == nullptr || !p->bStat)
        return FALSE;
    refTime = CTime(p->st.st_ctime);
    return TRUE;
}

BOOL CFileFind::IsDots() const
{
    CEntry *p = Current();
    return p != nullptr && (p->strName == "." || p->strName == "..");
}

// Each entry gets exactly one attribute, and the result is TRUE if the mask contains it. A
// read-only folder therefore counts as a directory but not as read-only, and a link to a folder
// only as a reparse point.
BOOL CFileFind::MatchesMask(DWORD dwMask) const
{
    CEntry *p = Current();
    if (p == nullptr || !p->bStat)
        return FALSE;
    DWORD dw = 0;
    if (S_ISLNK(p->st.st_mode))
        dw = FILE_ATTRIBUTE_REPARSE_POINT;
    else if (S_ISDIR(p->st.st_mode))
        dw = FILE_ATTRIBUTE_DIRECTORY;
    else if (!S_ISREG(p->st.st_mode))
        dw = FILE_ATTRIBUTE_DEVICE;
    else
        dw = (p->st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    return (dw & dwMask) != 0;
}
