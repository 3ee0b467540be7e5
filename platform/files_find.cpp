#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/mbcs.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

// One listed entry. Its texts live in the search's arena, by offset, so a
// listing of many names makes a few allocations, not a few per name.
struct CFileFind::CEntry
{
    uint32_t nName = 0;   // the CP932 name, NUL-terminated
    uint32_t nKey = 0;    // the name with a-z folded (nName when nothing folds)
    uint32_t nDisk = 0;   // the name on disk (nName when the bytes are the same)
    uint32_t nLength = 0; // bytes of the name, and so of its key
    BYTE byRank = 2;      // 0 ".", 1 "..", 2 any other name
    // The listing's d_type; DT_UNKNOWN where the file system leaves it so (the
    // status then tells it when FindNextFile reaches the entry).
    BYTE byType = DT_UNKNOWN;
};

// The status of the current entry is read only when a question needs it:
// the listing's entry type tells folders, links and devices apart, so a walk
// that asks only that makes no lstat per entry.
struct CFileFind::CState
{
    std::string strRootDisk;
    std::string strArena;
    std::vector<CEntry> vecEntries;
    size_t nNext = 0; // the entry FindNextFile makes current next
    bool bStatRead = false;
    bool bStat = false;
    struct stat st = {};
    std::string strPathDisk; // room for the current entry's path on disk

    const char *Text(uint32_t nOffset) const
    {
        return strArena.data() + nOffset;
    }
    void Add(const CString &strName, const char *pszDisk, BYTE byType);
    BOOL AddExact(const CString &strName, const CString &strFull);
    DWORD List(const CString &strPattern);
    void Sort();
    const struct stat *Status(const CEntry &entry);
    const struct stat *CurrentStatus();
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

BYTE DotsRank(const char *pszName)
{
    if (pszName[0] != '.')
        return 2;
    if (pszName[1] == '\0')
        return 0;
    return (pszName[1] == '.' && pszName[2] == '\0') ? 1 : 2;
}

// Appends the name with its single-byte a-z folded to A-Z and a NUL. Trail
// bytes of double-byte characters stay as they are, so comparing two such
// keys byte by byte orders names as _mbsicmp does.
void AppendFoldKey(std::string &strArena, const char *pszName)
{
    for (const char *p = pszName; *p != '\0';)
    {
        size_t nChar = Cp932CharLength(p);
        if (nChar == 1)
            strArena += (char)FoldByte((BYTE)*p);
        else
            strArena.append(p, nChar);
        p += nChar;
    }
    strArena += '\0';
}

// Bytes compared unsigned, a text before any longer text it begins.
int CompareBytes(const char *p1, uint32_t n1, const char *p2, uint32_t n2)
{
    int n = memcmp(p1, p2, std::min(n1, n2));
    if (n != 0)
        return n;
    return n1 < n2 ? -1 : (n1 > n2 ? 1 : 0);
}

BYTE TypeFromMode(mode_t mode)
{
    if (S_ISLNK(mode))
        return DT_LNK;
    if (S_ISDIR(mode))
        return DT_DIR;
    return S_ISREG(mode) ? DT_REG : DT_FIFO;
}

DWORD AttributesFromMode(mode_t mode)
{
    if (S_ISLNK(mode))
        return FILE_ATTRIBUTE_REPARSE_POINT;
    if (S_ISDIR(mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    if (!S_ISREG(mode))
        return FILE_ATTRIBUTE_DEVICE;
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}
} // namespace

void CFileFind::CState::Add(const CString &strName, const char *pszDisk, BYTE byType)
{
    CEntry entry;
    entry.nLength = (uint32_t)strName.GetLength();
    entry.nName = (uint32_t)strArena.size();
    entry.byRank = DotsRank(strName.GetString());
    entry.byType = byType;
    strArena.append(strName.GetString(), entry.nLength + 1);
    entry.nKey = (uint32_t)strArena.size();
    AppendFoldKey(strArena, strName);
    if (memcmp(Text(entry.nKey), Text(entry.nName), entry.nLength) == 0)
    {
        strArena.resize(entry.nKey);
        entry.nKey = entry.nName;
    }
    entry.nDisk = entry.nName;
    if (strcmp(pszDisk, strName) != 0)
    {
        entry.nDisk = (uint32_t)strArena.size();
        strArena.append(pszDisk, strlen(pszDisk) + 1);
    }
    vecEntries.push_back(entry);
}

// "." and ".." first, then names with a-z folded to A-Z, then by bytes.
void CFileFind::CState::Sort()
{
    const char *pArena = strArena.data();
    std::sort(vecEntries.begin(), vecEntries.end(), [pArena](const CEntry &a, const CEntry &b) {
        if (a.byRank != b.byRank)
            return a.byRank < b.byRank;
        int n = CompareBytes(pArena + a.nKey, a.nLength, pArena + b.nKey, b.nLength);
        if (n == 0)
            n = CompareBytes(pArena + a.nName, a.nLength, pArena + b.nName, b.nLength);
        return n < 0;
    });
}

const struct stat *CFileFind::CState::Status(const CEntry &entry)
{
    if (!bStatRead)
    {
        strPathDisk = strRootDisk;
        strPathDisk += Text(entry.nDisk);
        bStat = lstat(strPathDisk.c_str(), &st) == 0;
        bStatRead = true;
    }
    return bStat ? &st : nullptr;
}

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

// One exact name: no listing, the name as given. Its status is read again
// when FindNextFile makes it current.
BOOL CFileFind::CState::AddExact(const CString &strName, const CString &strFull)
{
    std::string strDisk;
    struct stat stNow;
    if (!PathToDisk(strFull, strDisk) || lstat(strDisk.c_str(), &stNow) != 0)
        return FALSE;
    // The root ends at a '/' that is a character of its own, and conversion
    // goes character by character, so the root's form begins the whole one.
    Add(strName, strDisk.c_str() + strRootDisk.size(), DT_UNKNOWN);
    return TRUE;
}

// 0, or the error of a folder that cannot be listed.
DWORD CFileFind::CState::List(const CString &strPattern)
{
    DIR *pDir = opendir(strRootDisk.c_str());
    if (pDir == nullptr)
        return errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno);
    bool bAll = MatchesEverything(strPattern);
    CString strName;
    while (struct dirent *pEntry = readdir(pDir))
    {
        if (!NameFromDisk(pEntry->d_name, strName))
            continue;
        if (!bAll && !Matches(strPattern, strName))
            continue;
        Add(strName, pEntry->d_name, pEntry->d_type);
    }
    closedir(pDir);
    Sort();
    return 0;
}

BOOL CFileFind::FindFile(LPCTSTR pszName, DWORD dwUnused)
{
    (void)dwUnused;
    Close();
    CString strName(pszName != nullptr ? pszName : "*");
    char *pszFull = _fullpath(nullptr, strName, _MAX_PATH);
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
    CState *pState = new CState;
    if (!PathToDisk(m_strRoot, pState->strRootDisk))
    {
        delete pState;
        m_strRoot.Empty();
        return FALSE;
    }

    DWORD dwError = ERROR_FILE_NOT_FOUND;
    if (strPattern.FindOneOf("*?") < 0)
        pState->AddExact(strPattern, strFull);
    else
        dwError = pState->List(strPattern);
    if (dwError == 0)
        dwError = ERROR_FILE_NOT_FOUND;
    if (pState->vecEntries.empty())
    {
        delete pState;
        m_strRoot.Empty();
        SetLastError(dwError);
        return FALSE;
    }
    m_pState = pState;
    return TRUE;
}

BOOL CFileFind::FindNextFile()
{
    if (m_pState == nullptr || m_pState->nNext >= m_pState->vecEntries.size())
    {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    CEntry &entry = m_pState->vecEntries[m_pState->nNext++];
    m_pState->bStatRead = false;
    // Where the listing did not tell the kind, the status tells it now.
    if (entry.byType == DT_UNKNOWN)
    {
        const struct stat *pst = m_pState->Status(entry);
        if (pst != nullptr)
            entry.byType = TypeFromMode(pst->st_mode);
    }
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

const struct stat *CFileFind::CState::CurrentStatus()
{
    return nNext == 0 ? nullptr : Status(vecEntries[nNext - 1]);
}

CString CFileFind::GetFileName() const
{
    CEntry *p = Current();
    return p != nullptr ? CString(m_pState->Text(p->nName), (int)p->nLength) : CString();
}

CString CFileFind::GetFilePath() const
{
    CEntry *p = Current();
    if (p == nullptr)
        return CString();
    CString strPath(m_strRoot);
    strPath.Append(m_pState->Text(p->nName), (int)p->nLength);
    return strPath;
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

ULONGLONG CFileFind::GetLength() const
{
    const struct stat *pst = m_pState != nullptr ? m_pState->CurrentStatus() : nullptr;
    return (pst != nullptr && S_ISREG(pst->st_mode)) ? (ULONGLONG)pst->st_size : 0;
}

BOOL CFileFind::GetLastWriteTime(CTime &refTime) const
{
    const struct stat *pst = m_pState != nullptr ? m_pState->CurrentStatus() : nullptr;
    if (pst == nullptr)
        return FALSE;
    refTime = CTime(pst->st_mtime);
    return TRUE;
}

BOOL CFileFind::GetLastAccessTime(CTime &refTime) const
{
    const struct stat *pst = m_pState != nullptr ? m_pState->CurrentStatus() : nullptr;
    if (pst == nullptr)
        return FALSE;
    refTime = CTime(pst->st_atime);
    return TRUE;
}

BOOL CFileFind::GetCreationTime(CTime &refTime) const
{
    // Linux keeps no creation time in stat; the status change time is the
    // nearest there is.
    const struct stat *pst = m_pState != nullptr ? m_pState->CurrentStatus() : nullptr;
    if (pst == nullptr)
        return FALSE;
    refTime = CTime(pst->st_ctime);
    return TRUE;
}

BOOL CFileFind::IsDots() const
{
    CEntry *p = Current();
    return p != nullptr && p->byRank < 2;
}

BOOL CFileFind::MatchesMask(DWORD dwMask) const
{
    CEntry *p = Current();
    if (p == nullptr)
        return FALSE;
    DWORD dw = 0;
    switch (p->byType)
    {
    case DT_UNKNOWN: // no status could be read: no attribute holds
        return FALSE;
    case DT_LNK:
        dw = FILE_ATTRIBUTE_REPARSE_POINT;
        break;
    case DT_DIR:
        dw = FILE_ATTRIBUTE_DIRECTORY;
        break;
    case DT_REG: {
        // Only read-only and normal need the write bits.
        if ((dwMask & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL)) == 0)
            return FALSE;
        const struct stat *pst = m_pState->Status(*p);
        if (pst == nullptr)
            return FALSE;
        dw = AttributesFromMode(pst->st_mode);
        break;
    }
    default:
        dw = FILE_ATTRIBUTE_DEVICE;
        break;
    }
    return (dw & dwMask) != 0;
}
