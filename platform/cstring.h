// CString: the framework's narrow string. Lengths and indexes are bytes
// (CP932 bytes at run time). Searches, replacements, trimming and case
// changes step over double-byte characters, so a trail byte never matches
// a single-byte character (the trail byte of "表" is 0x5C, a backslash);
// Left, Right, Mid, GetAt and Delete count plain bytes.
//
// A CString passed through "..." is not its text: pass GetString() or
// (LPCTSTR)str to printf-style functions.
#pragma once

#include "platform/types.h"

#include <cstdarg>
#include <string>

class CString
{
public:
    CString() = default;
    CString(const CString &) = default;
    CString(CString &&) noexcept = default;
    CString(LPCTSTR psz);
    CString(LPCTSTR pch, int nLength);
    CString(const unsigned char *psz);
    explicit CString(char ch, int nRepeat = 1);
    ~CString() = default;

    CString &operator=(const CString &) = default;
    CString &operator=(CString &&) noexcept = default;
    CString &operator=(LPCTSTR psz);
    CString &operator=(char ch);

    CString &operator+=(const CString &str);
    CString &operator+=(LPCTSTR psz);
    CString &operator+=(char ch);

    operator LPCTSTR() const
    {
        return m_str.c_str();
    }
    LPCTSTR GetString() const
    {
        return m_str.c_str();
    }
    int GetLength() const
    {
        return (int)m_str.size();
    }
    BOOL IsEmpty() const
    {
        return m_str.empty();
    }
    void Empty()
    {
        m_str.clear();
    }

    // Byte access; nIndex must lie inside the text.
    char GetAt(int nIndex) const;
    char operator[](int nIndex) const
    {
        return GetAt(nIndex);
    }
    void SetAt(int nIndex, char ch);

    void SetString(LPCTSTR psz);
    void SetString(LPCTSTR pch, int nLength);
    void Append(LPCTSTR psz);
    void Append(LPCTSTR pch, int nLength);
    void Append(const CString &str)
    {
        m_str += str.m_str;
    }
    void AppendChar(char ch)
    {
        m_str += ch;
    }

    // printf rules, any length.
    void Format(LPCTSTR pszFormat, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(LPCTSTR pszFormat, va_list args);
    void AppendFormat(LPCTSTR pszFormat, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormatV(LPCTSTR pszFormat, va_list args);

    // Counts are clamped to the text; negative counts give an empty text.
    CString Left(int nCount) const;
    CString Right(int nCount) const;
    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;
    CString SpanIncluding(LPCTSTR pszCharSet) const;
    CString SpanExcluding(LPCTSTR pszCharSet) const;

    // Byte index of the first match at or after nStart, or -1.
    int Find(char ch, int nStart = 0) const;
    int Find(LPCTSTR pszSub, int nStart = 0) const;
    int ReverseFind(char ch) const;
    int FindOneOf(LPCTSTR pszCharSet) const;
    // The next token after nStart, skipping leading delimiters; nStart
    // becomes -1 (and the result empty) when none is left.
    CString Tokenize(LPCTSTR pszTokens, int &nStart) const;

    int Compare(LPCTSTR psz) const;
    int CompareNoCase(LPCTSTR psz) const;

    CString &MakeUpper();
    CString &MakeLower();
    CString &MakeReverse();
    CString &TrimLeft();
    CString &TrimLeft(char chTarget);
    CString &TrimLeft(LPCTSTR pszTargets);
    CString &TrimRight();
    CString &TrimRight(char chTarget);
    CString &TrimRight(LPCTSTR pszTargets);
    CString &Trim();
    CString &Trim(char chTarget);
    CString &Trim(LPCTSTR pszTargets);

    // Return the number of replacements or removals.
    int Replace(char chOld, char chNew);
    int Replace(LPCTSTR pszOld, LPCTSTR pszNew);
    int Remove(char ch);
    // Return the new length. An index past the end appends; Delete of a
    // range past the end removes what there is.
    int Insert(int nIndex, char ch);
    int Insert(int nIndex, LPCTSTR psz);
    int Delete(int nIndex, int nCount = 1);

    // A writable buffer of at least nMinBufLength bytes plus the NUL, the
    // text so far at its start. ReleaseBuffer(-1) takes the text up to the
    // first NUL; ReleaseBuffer(n) takes n bytes.
    char *GetBuffer(int nMinBufLength = 0);
    char *GetBufferSetLength(int nNewLength);
    void ReleaseBuffer(int nNewLength = -1);
    void ReleaseBufferSetLength(int nNewLength)
    {
        ReleaseBuffer(nNewLength);
    }
    void Preallocate(int nLength);
    void FreeExtra()
    {
        m_str.shrink_to_fit();
    }

    friend CString operator+(const CString &str1, const CString &str2);
    friend CString operator+(const CString &str, LPCTSTR psz);
    friend CString operator+(LPCTSTR psz, const CString &str);
    friend CString operator+(const CString &str, char ch);
    friend CString operator+(char ch, const CString &str);

private:
    std::string m_str;
};

bool operator==(const CString &str1, const CString &str2);
bool operator==(const CString &str, LPCTSTR psz);
bool operator==(LPCTSTR psz, const CString &str);
bool operator!=(const CString &str1, const CString &str2);
bool operator!=(const CString &str, LPCTSTR psz);
bool operator!=(LPCTSTR psz, const CString &str);
bool operator<(const CString &str1, const CString &str2);
bool operator<(const CString &str, LPCTSTR psz);
bool operator<(LPCTSTR psz, const CString &str);
bool operator>(const CString &str1, const CString &str2);
bool operator<=(const CString &str1, const CString &str2);
bool operator>=(const CString &str1, const CString &str2);
