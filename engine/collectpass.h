// The pass the six file collectors share. Each collector class declares its
// own members and operations (the four setting collectors through their
// common CCollectSetting); what is one behaviour for all six lives here, as
// plain functions and as CCollectPass<T>, which works on a collector's
// members (each collector names it a friend).
//
// A collector class T provides:
//   TAG, PARAM_INDEX, LOG_INDEX, LAMP_INDEX, PASS_INTERVAL, FOLDER_COUNT
//   and SLEEP_AFTER_STOP (static constants);
//   the members m_bRunning, m_pParam, m_bPathOK, m_strDataPath (one CString,
//   or an array of FOLDER_COUNT), m_tData, m_pQueue, m_nFileCount,
//   m_nFileLimit, m_strStampFolder and m_hold;
//   FindDataFile, ParseFile, ClearData, IsFolderFull, MakeFolderName,
//   AppendUpFolders and WaitStop.
//
// Everything here runs on the collector's own thread, except Init (GUI
// thread, before the thread starts).
#pragma once

#include "engine/common.h"
#include "engine/dailylogmanagers.h"
#include "engine/parameter.h"
#include "engine/ringqueue.h"
#include "library/csv.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/strings.h"
#include "platform/sync.h"

#include <climits>
#include <new>
#include <set>
#include <string>

// MoveFileExA flags of every archive move.
#define COLLECT_MOVE_FLAGS (MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)

// What a collector remembers between passes so that a full queue or a file
// that cannot be moved costs no record and no flood of log lines, and what
// the pass tells a parser about the file it reads.
class CCollectHold
{
public:
    CCollectHold();

    // TRUE from the pass that found the queue full to the pass that finds
    // room again: the two log lines are written only at these changes.
    BOOL m_bQueueFull;

    BOOL IsMoveFailed(const CString &strFilePath) const;
    void SetMoveFailed(const CString &strFilePath, BOOL bFailed);
    // Forgets every path whose file is gone, so a new file of the same name
    // is logged like any other.
    void ForgetMissingFiles();

    // While the pass parses a file's archived copy, the path the file was
    // found under: a parser's lines name the file as the detection line
    // does. Outside the pass it is empty and strParsed is the name.
    LPCSTR FoundPath(const CString &strParsed) const;
    CString m_strFoundPath;

    // A test seam: when set, called just before each parse of the pass,
    // inside the parse's guard, so a test's hook can throw std::bad_alloc
    // for a parse that runs out of memory. Production code never sets it.
    void (*m_pfnBeforeParse)();

private:
    std::set<std::string> m_setMoveFailed;
};

// TRUE when a file name qualifies: its last three bytes are exactly "csv"
// and it contains the keyword (case-sensitive, character by character; an
// empty keyword is in every name).
BOOL CollectIsDataFileName(LPCSTR pszName, LPCSTR pszKeyword);

// Depth-first search of the folder tree for the first regular file whose
// name qualifies, in the order the file finder lists entries; a sub-folder's
// tree is searched where the sub-folder stands in the listing. Symbolic
// links inside the tree are neither taken nor followed. A match pauses
// 100 ms first. TRUE and the full path in strFilePath, else FALSE and
// strFilePath unchanged (an empty folder path is not searched).
BOOL CollectFindDataFile(const CString &strFolder, LPCSTR pszKeyword, CString &strFilePath);

// Appends to strMovePath the last nLevel + 1 folder names of strFolder,
// outermost first, creating each folder. When strFolder holds fewer names
// it takes the names there are.
void CollectAppendUpFolders(int nLevel, CString strFolder, CString &strMovePath);

// Creates the archive folder MovePath with every missing level above it.
void CollectCreateArchiveRoot(const CString &strMovePath);

// The stamp folder name of the present local time: YYYYMMDDhhmm.
void CollectMakeFolderName(CString &strName);

// Reads a mining or setting file into csvFile and returns its last line, the
// data (there is no header, so a one-line file is parsed from that line);
// NULL when the file cannot be read or holds no line. The row lives in
// csvFile.
const CCsv *CollectReadLastLine(const CString &strFilePath, CCsvFile &csvFile);

// The part of a path after its last '/', and the part before it.
CString CollectFileNameOf(const CString &strPath);
CString CollectFolderOf(const CString &strPath);

// A column moved on by the shift of a later impact or feature. The numbers
// come from the INI file unchecked: the sum wraps as two's-complement
// addition does (one near INT_MAX lands below zero, a column no line has),
// and is computed unsigned so that the wrap is defined.
inline int CollectShiftColumn(int nColumn, int nShift)
{
    return (int)((unsigned int)nColumn + (unsigned int)nShift);
}

// Held by every collector from its archive move through the read of the
// moved file. Collectors may archive files of one name into one folder (the
// default MovePath is shared); another's move onto the same target between
// this one's move and its read would hand it the other's bytes.
CCriticalSection *CollectArchiveLock();

// WaitStop of every collector: 1 when the stop event is set, 0 on time-out,
// -1 when the wait fails (no thread was ever started, for one).
int CollectWaitStop(HANDLE hStopEvent, DWORD dwTimeout);

template <class T> class CCollectPass
{
public:
    static int Init(T &c, CRingQueue *pQueue);
    static int Run(T &c);
    static int RunPass(T &c);

private:
    static CString *Folders(CString &str)
    {
        return &str;
    }
    template <size_t N> static CString *Folders(CString (&ar)[N])
    {
        static_assert(N == (size_t)T::FOLDER_COUNT, "one folder string per input folder");
        return ar;
    }

    static void CheckFolders(T &c);
    static BOOL HasRoom(T &c);
    static void CollectFolder(T &c, const CString &strFolder);
    static BOOL Archive(T &c, const CString &strFilePath, CString &strMovePath);
    static BOOL Parse(T &c, const CString &strFilePath, const CString &strMovePath);
    static void AfterPush(T &c);
    static void WriteStartLines(T &c);
};

template <class T> int CCollectPass<T>::Init(T &c, CRingQueue *pQueue)
{
    CDailyLogManagerS *pLog = CDailyLogManagerS::GetInstance();
    c.m_pParam = &GetParameter()->GetData()->CollectParam[T::PARAM_INDEX];
    const char *apszPath[] = {c.m_pParam->DataPath,     c.m_pParam->DataPathSub1, c.m_pParam->DataPathSub2,
                              c.m_pParam->DataPathSub3, c.m_pParam->DataPathSub4, c.m_pParam->DataPathSub5};
    static_assert(T::FOLDER_COUNT >= 1 && T::FOLDER_COUNT <= 6, "DataPath and at most five sub-folders");
    CString *pFolder = Folders(c.m_strDataPath);
    for (int i = 0; i < T::FOLDER_COUNT; i++)
    {
        pFolder[i] = apszPath[i];
    }
    c.m_pQueue = pQueue;

    // The count starts past the limit so that the first file archived opens
    // a stamp folder; it saturates where FilesInFolder + 1 would overflow.
    DWORD dwLimit = c.m_pParam->FilesInFolder;
    c.m_nFileLimit = (int)dwLimit;
    c.m_nFileCount = dwLimit >= (DWORD)INT_MAX ? INT_MAX : (int)dwLimit + 1;

    c.m_bPathOK = 1;
    for (int i = 0; i < T::FOLDER_COUNT; i++)
    {
        if (!IsFolderExist(pFolder[i]))
        {
            pLog->WriteLog(LOG_ERROR, "%sデータ入力パス異常：Path = %s", T::TAG, (LPCSTR)pFolder[i]);
            c.m_bPathOK = 0;
        }
    }
    if (pQueue == NULL)
    {
        pLog->WriteLog(LOG_ERROR, "%sデータ格納キュー異常", T::TAG);
        return 0;
    }
    PostViewMessage(WM_LAMP_STATE, T::LAMP_INDEX, c.m_bPathOK);

    c.ClearData();
    c.Start(-1, 0);
    c.m_bRunning = 1;
    WriteStartLines(c);
    return c.m_bRunning;
}

template <class T> void CCollectPass<T>::WriteStartLines(T &c)
{
    CDailyLogManagerS *pLog = CDailyLogManagerS::GetInstance();
    CString *pFolder = Folders(c.m_strDataPath);
    if constexpr (T::FOLDER_COUNT == 1)
    {
        pLog->WriteLog(T::LOG_INDEX, "%sデータ収集開始：Path = %s", T::TAG, (LPCSTR)pFolder[0]);
    }
    else
    {
        for (int i = 0; i < T::FOLDER_COUNT; i++)
        {
            pLog->WriteLog(T::LOG_INDEX, "%sデータ%d収集開始：Path = %s", T::TAG, i + 1, (LPCSTR)pFolder[i]);
        }
    }
}

template <class T> int CCollectPass<T>::Run(T &c)
{
    while (c.WaitStop(0) == 0)
    {
        // The one-folder collectors end at once on a stop seen after their
        // folder; mining still sleeps its interval and ends at the loop test.
        if (RunPass(c) && !T::SLEEP_AFTER_STOP)
        {
            break;
        }
        Sleep(T::PASS_INTERVAL);
    }
    return 1;
}

template <class T> int CCollectPass<T>::RunPass(T &c)
{
    c.m_hold.ForgetMissingFiles();
    CheckFolders(c);
    CString *pFolder = Folders(c.m_strDataPath);
    for (int i = 0; i < T::FOLDER_COUNT; i++)
    {
        CollectFolder(c, pFolder[i]);
        if (c.WaitStop(0) != 0)
        {
            return 1;
        }
    }
    return 0;
}

template <class T> void CCollectPass<T>::CheckFolders(T &c)
{
    CString *pFolder = Folders(c.m_strDataPath);
    int bPathOK = 1;
    for (int i = 0; i < T::FOLDER_COUNT; i++)
    {
        bPathOK &= IsFolderExist(pFolder[i]) ? 1 : 0;
    }
    if (bPathOK != c.m_bPathOK)
    {
        c.m_bPathOK = bPathOK;
        PostViewMessage(WM_LAMP_STATE, T::LAMP_INDEX, bPathOK);
    }
}

template <class T> BOOL CCollectPass<T>::HasRoom(T &c)
{
    CDailyLogManagerS *pLog = CDailyLogManagerS::GetInstance();
    // The slot the next push fills still holds an element only when the
    // queue is full; only this thread pushes, so a free slot stays free
    // until we use it. A queue that no longer exists (-1) would lose the
    // record as surely as a full one.
    if (c.m_pQueue->PeekBack(0, NULL) != 0)
    {
        if (!c.m_hold.m_bQueueFull)
        {
            pLog->WriteLog(LOG_ERROR, "%sデータ格納キュー満杯のため収集を保留します", T::TAG);
            c.m_hold.m_bQueueFull = TRUE;
        }
        return FALSE;
    }
    if (c.m_hold.m_bQueueFull)
    {
        pLog->WriteLog(T::LOG_INDEX, "%sデータ格納キューに空きができたため収集を再開します", T::TAG);
        c.m_hold.m_bQueueFull = FALSE;
    }
    return TRUE;
}

template <class T> void CCollectPass<T>::CollectFolder(T &c, const CString &strFolder)
{
    CDailyLogManagerS *pLog = CDailyLogManagerS::GetInstance();
    // While the queue is full the files wait in the input folder untouched.
    if (!HasRoom(c))
    {
        return;
    }
    CString strFilePath;
    if (!c.FindDataFile(strFolder, strFilePath))
    {
        return;
    }

    // The file is moved first and its record read from where it went: the
    // move is refused while the equipment still writes it, so the bytes
    // read are the bytes archived. A file that stays (still being written,
    // or a folder in the way) is taken again on a later pass; its error
    // line was written the first time. The archive lock keeps another
    // collector's move off the target until the read is done; the match
    // pause lies before it, so a pass holds it only for one file's move and
    // read.
    CString strMovePath;
    BOOL bMoved = FALSE;
    BOOL bParsed = FALSE;
    {
        CSingleLock lock(CollectArchiveLock(), TRUE);
        bMoved = Archive(c, strFilePath, strMovePath);
        bParsed = bMoved && Parse(c, strFilePath, strMovePath);
    }
    if (!bMoved)
    {
        if (!c.m_hold.IsMoveFailed(strFilePath))
        {
            pLog->WriteLog(LOG_ERROR, "%sデータファイル移動失敗：File = %s, MoveFile = %s", T::TAG, (LPCSTR)strFilePath,
                           (LPCSTR)strMovePath);
            c.m_hold.SetMoveFailed(strFilePath, TRUE);
        }
        return;
    }
    c.m_hold.SetMoveFailed(strFilePath, FALSE);
    if (bParsed)
    {
        pLog->WriteLog(T::LOG_INDEX, "%sデータファイル検知： File = %s", T::TAG, (LPCSTR)strFilePath);
        c.m_pQueue->Push(&c.m_tData, 0);
        AfterPush(c);
    }
    pLog->WriteLog(T::LOG_INDEX, "%sデータファイル解析完了： MoveFile = %s", T::TAG, (LPCSTR)strMovePath);
    if (c.m_nFileCount < INT_MAX)
    {
        c.m_nFileCount++;
    }
}

// A record that cannot be built for want of memory is no record: the file,
// already archived, is handled as one that cannot be read, and the error
// line says where it went.
template <class T> BOOL CCollectPass<T>::Parse(T &c, const CString &strFilePath, const CString &strMovePath)
{
    BOOL bParsed = FALSE;
    c.ClearData();
    try
    {
        c.m_hold.m_strFoundPath = strFilePath;
        if (c.m_hold.m_pfnBeforeParse != NULL)
        {
            c.m_hold.m_pfnBeforeParse();
        }
        bParsed = c.ParseFile(strMovePath) ? TRUE : FALSE;
    }
    catch (const std::bad_alloc &)
    {
        c.ClearData();
        c.m_hold.m_strFoundPath.Empty();
        CDailyLogManagerS::GetInstance()->WriteLog(LOG_ERROR,
                                                   "%sデータファイル読込失敗（メモリ不足）：File = %s, MoveFile = %s",
                                                   T::TAG, (LPCSTR)strFilePath, (LPCSTR)strMovePath);
        return FALSE;
    }
    c.m_hold.m_strFoundPath.Empty();
    return bParsed;
}

template <class T> void CCollectPass<T>::AfterPush(T &c)
{
    if constexpr (T::PARAM_INDEX == COLLECT_MINING)
    {
        if (c.m_tData.Breakage != 0)
        {
            CDailyLogManagerS::GetInstance()->WriteLog(LOG_MINING, "%s折損前検知有り", T::TAG);
        }
    }
}

template <class T> BOOL CCollectPass<T>::Archive(T &c, const CString &strFilePath, CString &strMovePath)
{
    const COLLECT_PARAM *pParam = c.m_pParam;
    if (!pParam->FileMove)
    {
        strMovePath.Format("%s_", (LPCSTR)strFilePath);
    }
    else
    {
        strMovePath = pParam->MovePath;
        CollectCreateArchiveRoot(strMovePath);
        CString strFileName = CollectFileNameOf(strFilePath);
        if (pParam->UpFolderCopy > 0)
        {
            c.AppendUpFolders(pParam->UpFolderCopy - 1, CollectFolderOf(strFilePath), strMovePath);
        }
        if (c.IsFolderFull() == 1)
        {
            c.MakeFolderName(c.m_strStampFolder);
            c.m_nFileCount = 0;
        }
        strMovePath += "/";
        strMovePath += c.m_strStampFolder;
        if (!IsFolderExist(strMovePath))
        {
            CreateDirectoryA(strMovePath, NULL);
        }
        strMovePath += "/";
        strMovePath += strFileName;
    }
    return MoveFileExA(strFilePath, strMovePath, COLLECT_MOVE_FLAGS) ? TRUE : FALSE;
}
