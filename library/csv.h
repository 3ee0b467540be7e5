// One CSV line (CCsv) and one CSV file of such lines (CCsvFile). Texts are
// CP932: a lead byte and the byte after it are one character and no step
// splits one; a lead byte at the very end of a text stands alone. Both
// classes are plain values used by one thread at a time.
#pragma once

#include "platform/strings.h"
#include "platform/types.h"

#include <cstdio>

// Splitting: fields are separated by the separator; a field that begins with
// '"' runs to its closing quote ("" inside stands for one quote, text after
// the closing quote up to the next separator is dropped, a missing closing
// quote takes the rest of the line); a line ending with ',' has an empty last
// column. Column indexes are 0-based; getters answer any index.
class CCsv
{
public:
    explicit CCsv(char cSeparator = ',');
    CCsv(const CCsv &src);
    CCsv &operator=(const CCsv &src);
    CCsv(CCsv &&src) noexcept;
    CCsv &operator=(CCsv &&src) noexcept;
    virtual ~CCsv();

    // Takes the text up to its line end (LF, or CR before LF or the end; a
    // lead byte's second byte never ends it) and splits it. Returns the
    // column count.
    int SetLine(const char *pszText);
    CString GetLine() const;
    char GetSeparator() const;
    int GetCount() const;

    // FALSE and an empty output for an index outside the columns; FALSE for a
    // NULL output.
    BOOL GetAt(CString *pstrColumn, int nIndex) const;
    CString GetColumn(int nIndex) const;
    CString GetString(int nIndex) const;
    // StringToValue of the column; FALSE with the value untouched outside the
    // columns. nValueSize is the buffer size for VALUE_PSTR.
    BOOL GetData(int nIndex, void *pValue, int nType, SIZE_T nValueSize = 0) const;

    // A missing column gives 0, and nothing says that it was missing.
    BYTE GetByte(int nIndex) const;
    BOOL GetBool(int nIndex) const;
    int GetInt(int nIndex) const;
    int GetLong(int nIndex) const;
    int GetInt32(int nIndex) const;
    unsigned int GetUInt(int nIndex) const;
    unsigned int GetULong(int nIndex) const;
    unsigned int GetUInt32(int nIndex) const;
    LONGLONG GetInt64(int nIndex) const;
    LONGLONG GetLongLong(int nIndex) const;
    ULONGLONG GetUInt64(int nIndex) const;
    ULONGLONG GetULongLong(int nIndex) const;
    float GetFloat(int nIndex) const;
    double GetDouble(int nIndex) const;

    // Removes every column and appends n empty ones; returns the number
    // appended.
    int SetCount(int n);
    // Replaces an existing column; FALSE outside the columns (never grows).
    BOOL SetAt(const CString &strColumn, int nIndex);
    // ValueToString then SetAt; an invalid code stores an empty text.
    BOOL SetData(int nIndex, const void *pValue, int nType);

    BOOL SetByte(int nIndex, const BYTE &value);
    BOOL SetBool(int nIndex, const BOOL &value);
    BOOL SetInt(int nIndex, const int &value);
    BOOL SetLong(int nIndex, const int &value);
    BOOL SetInt32(int nIndex, const int &value);
    BOOL SetUInt(int nIndex, const unsigned int &value);
    BOOL SetULong(int nIndex, const unsigned int &value);
    BOOL SetUInt32(int nIndex, const unsigned int &value);
    BOOL SetInt64(int nIndex, const LONGLONG &value);
    BOOL SetLongLong(int nIndex, const LONGLONG &value);
    BOOL SetUInt64(int nIndex, const ULONGLONG &value);
    BOOL SetULongLong(int nIndex, const ULONGLONG &value);
    BOOL SetFloat(int nIndex, const float &value);
    BOOL SetDouble(int nIndex, const double &value);
    BOOL SetString(int nIndex, const char *pszValue);

    // Joins the columns with ',' (never quoted, whatever the separator),
    // "\n" appended when bLineEnd. Returns the length, -1 for a NULL output.
    int MakeLine(CString *pstrLine, BOOL bLineEnd) const;

private:
    friend class CCsvFile;

    // SetLine for a text of nLength bytes that holds no LF and no NUL: only
    // a CR that is its last character can end it.
    int SetLineText(const char *pch, int nLength);
    // One lead-byte-aware pass over the stored line finds every column; the
    // array and each column are then sized to what was found.
    void Split();

    CString m_strLine;
    CArray<CString, CString &> m_arColumn;
    char m_cSeparator;
};

// A whole CSV file as rows, one per line, empty lines included.
class CCsvFile
{
public:
    CCsvFile();
    virtual ~CCsvFile();

    void SetFileName(const char *pszPath);
    // Replaces the rows by the file's lines, every TAB removed first. FALSE
    // when the file cannot be opened or holds no line; then no rows. The
    // lines are those ReadLines gives, read here in large binary blocks.
    virtual BOOL Read();
    // Writes every row as a line (CR LF on disk). FALSE when the file cannot
    // be opened, a write fails or the close fails.
    virtual BOOL Write();

    int GetCount() const;
    // The stored row itself, valid until the rows next change. The index
    // must name an existing row.
    const CCsv &GetAt(int nIndex) const;
    void SetAt(int nIndex, const CCsv &csv);
    int Add(const CCsv &csv);
    void RemoveAll();

    // Opens the file in text mode and fills the array with its lines.
    BOOL ReadLines(CStringArray &arLines);
    // Creates the file's folder, then writes each text as it is. FALSE when
    // the folder part exceeds the fixed buffers, the file cannot be opened,
    // or a write or the close fails.
    BOOL WriteLines(const CStringArray &arLines);
    // One line of any length, read 512 bytes at a time, without its LF.
    // FALSE only when nothing at all was read; a NUL byte cuts the line.
    BOOL ReadLine(FILE *tpFile, CString &strLine);

private:
    CString m_strFileName;
    CArray<CCsv, CCsv> m_arCsv;
};
