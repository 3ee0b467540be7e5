// A plain text log file. Every write checks the file's size, opens the file,
// appends one text and closes it again: no file stays open between writes.
// A write may put the local date and time in front of its text and "\n"
// behind it. The file holds the bytes of a text-mode file: every "\n" is
// stored as CR LF (the write translates and stores them in one piece).
// Texts are written byte for byte (CP932).
//
// At the size limit the full file is moved aside under a time-stamped name
// (over-size mode 1) or emptied (any other mode), and the new file begins
// with a notice of the limit. When the move fails the file is kept as it is
// and written on; the move is tried again at the next write.
//
// No lock: one object is used by one thread at a time (the formatting
// writes share the one buffer). Nothing is reported or logged on failure:
// a text that cannot be written is lost.
#pragma once

#include "library/memmanager.h"
#include "platform/strings.h"
#include "platform/types.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#define LOG_FORMAT_BUFFER_SIZE 1048576

// Formats into a buffer of nSize (> 0) bytes. A longer text is cut at the
// last character boundary that fits, never inside a double-byte character.
// Returns the bytes written before the NUL.
size_t FormatCut(char *pszBuffer, size_t nSize, LPCSTR pszFormat, va_list args);

class CLog
{
public:
    CLog();
    // Enabled, then Open(pszPath, bNew). The int is not used.
    CLog(LPCSTR pszPath, BOOL bNew, int nUnused);
    virtual ~CLog();

    // Limit in MiB; 0 means no limit. The level fields stay as they are.
    void Setup(BOOL bTimeStamp, BOOL bNewLine, BOOL bEnable, ULONGLONG nMaxSizeMiB, int nOverMode, int nShareFlag);
    void SetEnable(BOOL bEnable);
    void SetMaxSize(ULONGLONG nMaxSizeMiB, int nOverMode);
    // Level mode 0: a threshold; 1: a mask; any other mode lets nothing pass.
    // Returns the level set before.
    int SetLevel(int nLevel, int nLevelMode);
    BOOL IsLevel(int nLevel) const;
    // The format buffer and its size, for a caller that formats a text for
    // Write(); NULL (nothing stored) when pnSize is NULL.
    char *GetBuffer(ULONGLONG *pnSize);

    // Stores the path (cut to 259 bytes on a character boundary) and, when
    // enabled, creates its folders and creates ("wt" when bNew or missing)
    // or appends to the file once. A path whose folder part does not fit a
    // folder buffer is not stored: nothing is written until the next Open.
    BOOL Open(LPCSTR pszPath, BOOL bNew);

    // An empty CString still writes the stamp and the line end.
    void Write(const CString &strText);
    // An empty text writes nothing.
    void Write(LPCSTR pszText);
    // Writes the text in the format buffer.
    void Write();
    // A text longer than the buffer is cut at a character boundary.
    void Printf(LPCSTR pszFormat, ...) __attribute__((format(printf, 2, 3)));
    // Formats into the buffer whenever the level passes, also while disabled.
    void PrintfLevel(int nLevel, LPCSTR pszFormat, ...) __attribute__((format(printf, 3, 4)));
    void WriteLevel(int nLevel, const CString &strText);
    void WriteLevel(int nLevel);

protected:
    // Sets m_bFileSeen when it has seen or made the file, so the write that
    // follows need not look for it again.
    void CheckSize();
    // Opened for appending the bytes WriteText stores (binary).
    FILE *OpenFile();
    BOOL IsNotExist(LPCSTR pszPath);

private:
    BOOL CanWrite() const;
    void WriteText(LPCSTR pszText);
    BOOL MoveAside();

    CMemManager m_mem;
    BOOL m_bEnable;
    BOOL m_bTimeStamp;
    BOOL m_bNewLine;
    char m_szPath[MAX_PATH];
    ULONGLONG m_nMaxSize;
    int m_nOverMode;
    int m_nLevel;
    int m_nLevelMode;
    int m_nShareFlag;
    BOOL m_bFileSeen;     // the last CheckSize saw or made the file
    std::string m_strOut; // the bytes of one write, kept from write to write
};
