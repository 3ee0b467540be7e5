/*
 * Implements the string class over a std::string holding CP932 bytes, in which a character takes
 * one or two bytes. Searching, trimming, case changes and replacing walk the text forward with
 * ForEachChar, since a trail byte can equal an ASCII character and only a walk from a character
 * start tells them apart. Indexes, counts and lengths are in bytes throughout. Functions that take
 * a pointer mostly build the new text aside before changing m_str, because the pointer may lead
 * into the same string.
 */
#include "platform/cstring.h"

#include "platform/mbcs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace
{
// Every character start of the text, in order, with its byte count.
template <typename F> void ForEachChar(const std::string &str, F fn)
{
    // fn gets the offset and byte count of a character and returns false to end the walk. It may
    // overwrite bytes of str in place but must not change its length or its character boundaries.
    // The loop relies on a length of at least 1 to advance.
    size_t n = 0;
    while (n < str.size())
    {
        size_t nLen = Cp932CharLengthN(str.data() + n, str.size() - n);
        if (!fn(n, nLen))
            return;
        n += nLen;
    }
}

bool IsSingleIn(const std::string &str, size_t n, size_t nLen, LPCTSTR pszSet)
{
    // strchr also finds the set's terminator, so without this test an embedded NUL would count as
    // a member of any set.
    if (nLen != 1 || str[n] == '\0')
        return false;
    return strchr(pszSet, str[n]) != nullptr;
}

// The set is walked by characters as well, so the trail byte of one member and the lead byte of
// the next are not mistaken for a pair.
bool IsCharIn(const std::string &str, size_t n, size_t nLen, LPCTSTR pszSet)
{
    if (nLen == 1)
        return IsSingleIn(str, n, nLen, pszSet);
    // A double-byte character belongs to the set only as the same pair.
    for (const char *p = pszSet; *p != '\0'; p = Cp932Next(p))
        if (Cp932CharLength(p) == 2 && p[0] == str[n] && p[1] == str[n + 1])
            return true;
    return false;
}

bool IsSpace(const std::string &str, size_t n, size_t nLen)
{
    // The cast matters: isspace is undefined for negative values, which bytes from 0x80 up have
    // where char is signed.
    return nLen == 1 && isspace((unsigned char)str[n]);
}
} // namespace

CString::CString(LPCTSTR psz) : m_str(psz != nullptr ? psz : "")
{
}

// The length decides, not a NUL, so embedded NULs are kept. A null pointer or a length of zero or
// less gives an empty text.
CString::CString(LPCTSTR pch, int nLength) : m_str(pch != nullptr && nLength > 0 ? std::string(pch, nLength) : "")
{
}

CString::CString(const unsigned char *psz) : CString((LPCTSTR)psz)
{
}

CString::CString(char ch, int nRepeat) : m_str(nRepeat > 0 ? nRepeat : 0, ch)
{
}

CString &CString::operator=(LPCTSTR psz)
{
    SetString(psz);
    return *this;
}

CString &CString::operator=(char ch)
{
    m_str.assign(1, ch);
    return *this;
}

CString &CString::operator+=(const CString &str)
{
    m_str += str.m_str;
    return *this;
}

CString &CString::operator+=(LPCTSTR psz)
{
    Append(psz);
    return *this;
}

CString &CString::operator+=(char ch)
{
    m_str += ch;
    return *this;
}

char CString::GetAt(int nIndex) const
{
    // An index outside the text, including one equal to its length, reads as NUL.
    return (nIndex >= 0 && (size_t)nIndex < m_str.size()) ? m_str[nIndex] : '\0';
}

void CString::SetAt(int nIndex, char ch)
{
    if (nIndex >= 0 && (size_t)nIndex < m_str.size())
        m_str[nIndex] = ch;
}

void CString::SetString(LPCTSTR psz)
{
    // psz may point into this string.
    std::string strNew(psz != nullptr ? psz : "");
    m_str.swap(strNew);
}

void CString::SetString(LPCTSTR pch, int nLength)
{
    std::string strNew(pch != nullptr && nLength > 0 ? std::string(pch, nLength) : "");
    m_str.swap(strNew);
}

void CString::Append(LPCTSTR psz)
{
    // The temporary copy keeps the source intact when psz points into this string and appending
    // moves its storage.
    if (psz != nullptr)
        m_str.append(std::string(psz));
}

void CString::Append(LPCTSTR pch, int nLength)
{
    if (pch != nullptr && nLength > 0)
        m_str.append(std::string(pch, nLength));
}

void CString::Format(LPCTSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
}

void CString::FormatV(LPCTSTR pszFormat, va_list args)
{
    // An argument may be this string's own text: build aside, then swap.
    CString str;
    str.AppendFormatV(pszFormat, args);
    m_str.swap(str.m_str);
}

void CString::AppendFormat(LPCTSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    AppendFormatV(pszFormat, args);
    va_end(args);
}

void CString::AppendFormatV(LPCTSTR pszFormat, va_list args)
{
    va_list copy;
    // The first vsnprintf only measures and uses up its va_list, so it gets a copy.
    va_copy(copy, args);
    int nNeed = vsnprintf(nullptr, 0, pszFormat, copy);
    va_end(copy);
    // An empty or failed result adds nothing. AppendFormat then leaves the text as it was, while
    // FormatV swaps in its empty string.
    if (nNeed <= 0)
        return;
    // The extra byte takes the NUL that vsnprintf writes; the resize below drops it again.
    std::string strAdd((size_t)nNeed + 1, '\0');
    vsnprintf(&strAdd[0], strAdd.size(), pszFormat, args);
    strAdd.resize(nNeed);
    m_str += strAdd;
}

// Counts are bytes here and in Right and Mid, so the caller must choose a character boundary to
// keep a double-byte character whole.
CString CString::Left(int nCount) const
{
    if (nCount <= 0)
        return CString();
    return CString(m_str.data(), (int)std::min((size_t)nCount, m_str.size()));
}

CString CString::Right(int nCount) const
{
    if (nCount <= 0)
        return CString();
    size_t n = std::min((size_t)nCount, m_str.size());
    return CString(m_str.data() + m_str.size() - n, (int)n);
}

CString CString::Mid(int nFirst) const
{
    // The whole length is at least what remains after nFirst; the other overload cuts it down.
    return Mid(nFirst, GetLength());
}

CString CString::Mid(int nFirst, int nCount) const
{
    if (nFirst < 0)
        nFirst = 0;
    if (nCount <= 0 || (size_t)nFirst >= m_str.size())
        return CString();
    // nFirst is below the size here, so the subtraction cannot wrap. For "abcdef", Mid(4, 10)
    // takes min(10, 2) bytes and gives "ef".
    size_t n = std::min((size_t)nCount, m_str.size() - nFirst);
    return CString(m_str.data() + nFirst, (int)n);
}

CString CString::SpanIncluding(LPCTSTR pszCharSet) const
{
    // nEnd is the end of the last accepted character: "112a" with the set "12" stops at 'a' with
    // nEnd 3 and gives "112".
    size_t nEnd = 0;
    ForEachChar(m_str,
                [&](size_t n, size_t nLen)
                {
                    if (!IsCharIn(m_str, n, nLen, pszCharSet))
                        return false;
                    nEnd = n + nLen;
                    return true;
                });
    return Left((int)nEnd);
}

CString CString::SpanExcluding(LPCTSTR pszCharSet) const
{
    // If no character of the set occurs, nEnd reaches the end and the whole text is returned.
    size_t nEnd = 0;
    ForEachChar(m_str,
                [&](size_t n, size_t nLen)
                {
                    if (IsCharIn(m_str, n, nLen, pszCharSet))
                        return false;
                    nEnd = n + nLen;
                    return true;
                });
    return Left((int)nEnd);
}

int CString::Find(char ch, int nStart) const
{
    char sz[2] = {ch, '\0'};
    // A NUL would turn into an empty search text, which matches at once, so it is answered here as
    // not found.
    return ch == '\0' ? -1 : Find(sz, nStart);
}

int CString::Find(LPCTSTR pszSub, int nStart) const
{
    if (nStart < 0 || (size_t)nStart > m_str.size() || pszSub == nullptr)
        return -1;
    size_t nSub = strlen(pszSub);
    int nFound = -1;
    // Character lengths are counted from nStart, so nStart must itself be a character start. Only
    // character starts are tried, so a search for a backslash does not hit the trail byte 0x5C of
    // a double-byte character.
    const std::string strTail = m_str.substr(nStart);
    ForEachChar(strTail,
                [&](size_t n, size_t)
                {
                    // compare takes at most the bytes that are left, so a shorter remainder is
                    // simply unequal.
                    if (strTail.compare(n, nSub, pszSub) == 0)
                    {
                        nFound = (int)n + nStart;
                        return false;
                    }
                    return true;
                });
    // With nStart at the very end the walk visits nothing, yet an empty search text is still found
    // there.
    if (nFound < 0 && nSub == 0)
        nFound = nStart;
    return nFound;
}

int CString::ReverseFind(char ch) const
{
    int nFound = -1;
    ForEachChar(m_str,
                [&](size_t n, size_t nLen)
                {
                    // The last match of a forward walk wins; going backwards, a trail byte could
                    // not be told from a single byte.
                    if (nLen == 1 && m_str[n] == ch)
                        nFound = (int)n;
                    return true;
                });
    return nFound;
}

int CString::FindOneOf(LPCTSTR pszCharSet) const
{
    int nFound = -1;
    ForEachChar(m_str,
                [&](size_t n, size_t nLen)
                {
                    if (!IsCharIn(m_str, n, nLen, pszCharSet))
                        return true;
                    nFound = (int)n;
                    return false;
                });
    return nFound;
}

// Skips leading delimiters, returns the text up to the next one and moves nStart behind that one.
// "a,,b" with "," gives "a" and nStart 2, then "b" and nStart 4, then an empty text and nStart -1.
// The caller loops until nStart is -1.
CString CString::Tokenize(LPCTSTR pszTokens, int &nStart) const
{
    if (nStart < 0 || (size_t)nStart >= m_str.size())
    {
        nStart = -1;
        return CString();
    }
    const std::string strTail = m_str.substr(nStart);
    // The size serves as the mark for "no token begun"; a real start is always smaller.
    size_t nBegin = strTail.size();
    size_t nEnd = strTail.size();
    ForEachChar(strTail,
                [&](size_t n, size_t nLen)
                {
                    bool bDelimiter = IsCharIn(strTail, n, nLen, pszTokens);
                    if (nBegin == strTail.size())
                    {
                        if (!bDelimiter)
                            nBegin = n;
                        return true;
                    }
                    if (!bDelimiter)
                        return true;
                    // If no delimiter follows, nEnd keeps the size and the token runs to the end.
                    nEnd = n;
                    return false;
                });
    // Only delimiters were left, which ends the sequence just as the end of the text does.
    if (nBegin == strTail.size())
    {
        nStart = -1;
        return CString();
    }
    CString str(strTail.data() + nBegin, (int)(nEnd - nBegin));
    // The next search starts after the delimiter that ended this token.
    nStart +=
        (int)nEnd + (nEnd < strTail.size() ? (int)Cp932CharLengthN(strTail.data() + nEnd, strTail.size() - nEnd) : 0);
    return str;
}

int CString::Compare(LPCTSTR psz) const
{
    // No length is passed on, so bytes behind an embedded NUL play no part in the comparison.
    return _mbscmp((const unsigned char *)m_str.c_str(), (const unsigned char *)psz);
}

int CString::CompareNoCase(LPCTSTR psz) const
{
    return _mbsicmp((const unsigned char *)m_str.c_str(), (const unsigned char *)psz);
}

CString &CString::MakeUpper()
{
    ForEachChar(m_str,
                [&](size_t n, size_t nLen)
                {
                    // Only ASCII letters change. The length test protects trail bytes that lie in
                    // the letter range, which would otherwise turn into a different character.
                    if (nLen == 1 && m_str[n] >= 'a' && m_str[n] <= 'z')
                        m_str[n] = (char)(m_str[n] - ('a' - 'A'));
                    return true;
                });
    return *this;
}

CString &CString::MakeLower()
{
    ForEachChar(m_str,
                [&](size_t n, size_t nLen)
                {
                    if (nLen == 1 && m_str[n] >= 'A' && m_str[n] <= 'Z')
                        m_str[n] = (char)(m_str[n] + ('a' - 'A'));
                    return true;
                });
    return *this;
}

CString &CString::MakeReverse()
{
    // By characters, so a double-byte character keeps its byte order.
    std::string strNew;
    strNew.reserve(m_str.size());
    ForEachChar(m_str,
                [&](size_t n, size_t nLen)
                {
                    // Each character goes in front of those before it with its bytes in order.
                    // Every insertion shifts the text built so far, so the cost grows with the
                    // square of the length.
                    strNew.insert(0, m_str, n, nLen);
                    return true;
                });
    m_str.swap(strNew);
    return *this;
}

CString &CString::TrimLeft()
{
    // Starting at the size makes a text of blanks alone disappear completely.
    size_t nBegin = m_str.size();
    ForEachChar(m_str,
                [&](size_t n, size_t nLen)
                {
                    if (IsSpace(m_str, n, nLen))
                        return true;
                    nBegin = n;
                    return false;
                });
    m_str.erase(0, nBegin);
    return *this;
}

CString &CString::TrimLeft(char chTarget)
{
    // A NUL target gives an empty set, and nothing is trimmed.
    char sz[2] = {chTarget, '\0'};
    return TrimLeft(sz);
}

CString &CString::TrimLeft(LPCTSTR pszTargets)
{
    size_t nBegin = m_str.size();
    ForEachChar(m_str,
                [&](size_t n, size_t nLen)
                {
                    if (IsCharIn(m_str, n, nLen, pszTargets))
                        return true;
                    nBegin = n;
                    return false;
                });
    m_str.erase(0, nBegin);
    return *this;
}

CString &CString::TrimRight()
{
    // Forward scan: the last byte may be a trail byte in the blank range.
    size_t nEnd = 0;
    ForEachChar(m_str,
                [&](size_t n, size_t nLen)
                {
                    // nEnd follows the last character that is not blank: "a b  " sets it to 1,
                    // then 3, and the resize leaves "a b". Blanks inside the text survive.
                    if (!IsSpace(m_str, n, nLen))
                        nEnd = n + nLen;
                    return true;
                });
    m_str.resize(nEnd);
    return *this;
}

CString &CString::TrimRight(char chTarget)
{
    char sz[2] = {chTarget, '\0'};
    return TrimRight(sz);
}

CString &CString::TrimRight(LPCTSTR pszTargets)
{
    size_t nEnd = 0;
    ForEachChar(m_str,
                [&](size_t n, size_t nLen)
                {
                    if (!IsCharIn(m_str, n, nLen, pszTargets))
                        nEnd = n + nLen;
                    return true;
                });
    m_str.resize(nEnd);
    return *this;
}

CString &CString::Trim()
{
    // The result is the same in either order; trimming the right end first leaves TrimLeft fewer
    // bytes to move.
    return TrimRight().TrimLeft();
}

CString &CString::Trim(char chTarget)
{
    return TrimRight(chTarget).TrimLeft(chTarget);
}

CString &CString::Trim(LPCTSTR pszTargets)
{
    return TrimRight(pszTargets).TrimLeft(pszTargets);
}

int CString::Replace(char chOld, char chNew)
{
    int nCount = 0;
    ForEachChar(m_str,
                [&](size_t n, size_t nLen)
                {
                    if (nLen == 1 && m_str[n] == chOld)
                    {
                        m_str[n] = chNew;
                        ++nCount;
                    }
                    return true;
                });
    return nCount;
}

int CString::Replace(LPCTSTR pszOld, LPCTSTR pszNew)
{
    size_t nOld = pszOld != nullptr ? strlen(pszOld) : 0;
    // An empty search text would match at every character, so nothing is replaced.
    if (nOld == 0)
        return 0;
    // m_str stays unchanged until the swap, so pszOld and pszNew may point into it.
    std::string strNew;
    int nCount = 0;
    size_t nSkipTo = 0;
    ForEachChar(m_str,
                [&](size_t n, size_t nLen)
                {
                    // The walk still visits the characters inside a match, and these are passed
                    // over. In "aab" with "aa" replaced by "x", the match at 0 sets nSkipTo to 2,
                    // offset 1 is skipped and 'b' is copied, giving "xb" and a count of 1.
                    if (n < nSkipTo)
                        return true;
                    if (m_str.compare(n, nOld, pszOld) == 0)
                    {
                        strNew += pszNew != nullptr ? pszNew : "";
                        nSkipTo = n + nOld;
                        ++nCount;
                    }
                    else
                        strNew.append(m_str, n, nLen);
                    return true;
                });
    m_str.swap(strNew);
    return nCount;
}

int CString::Remove(char ch)
{
    std::string strNew;
    int nCount = 0;
    ForEachChar(m_str,
                [&](size_t n, size_t nLen)
                {
                    // Only single-byte characters can match, so a trail byte equal to ch stays
                    // with its lead byte.
                    if (nLen == 1 && m_str[n] == ch)
                        ++nCount;
                    else
                        strNew.append(m_str, n, nLen);
                    return true;
                });
    m_str.swap(strNew);
    return nCount;
}

int CString::Insert(int nIndex, char ch)
{
    // A NUL makes an empty text, so nothing is inserted.
    char sz[2] = {ch, '\0'};
    return Insert(nIndex, sz);
}

int CString::Insert(int nIndex, LPCTSTR psz)
{
    if (nIndex < 0)
        nIndex = 0;
    // An index past the end appends.
    size_t n = std::min((size_t)nIndex, m_str.size());
    m_str.insert(n, std::string(psz != nullptr ? psz : ""));
    return GetLength();
}

int CString::Delete(int nIndex, int nCount)
{
    if (nIndex < 0)
        nIndex = 0;
    // erase stops at the end of the text, so Delete(1, 100) on "abc" leaves "a".
    if (nCount > 0 && (size_t)nIndex < m_str.size())
        m_str.erase(nIndex, nCount);
    return GetLength();
}

char *CString::GetBuffer(int nMinBufLength)
{
    // The text itself is enlarged with NULs, which count as content until ReleaseBuffer cuts them
    // off. It is not shortened here, and a later change to the string may move the storage and
    // invalidate the pointer.
    if (nMinBufLength > 0 && (size_t)nMinBufLength > m_str.size())
        m_str.resize(nMinBufLength, '\0');
    return &m_str[0];
}

char *CString::GetBufferSetLength(int nNewLength)
{
    // Unlike GetBuffer this sets the length exactly, cutting a longer text.
    m_str.resize(nNewLength > 0 ? nNewLength : 0, '\0');
    return &m_str[0];
}

void CString::ReleaseBuffer(int nNewLength)
{
    // A negative length means "up to the first NUL": after GetBuffer(260) and "abc" written into
    // it, the length becomes 3. strnlen keeps the search inside the text if the caller left no
    // NUL.
    if (nNewLength < 0)
        nNewLength = (int)strnlen(m_str.c_str(), m_str.size());
    // A length beyond the present size is cut to it, so this call does not grow the text.
    m_str.resize(std::min((size_t)nNewLength, m_str.size()));
}

void CString::Preallocate(int nLength)
{
    // Reserves capacity only; the text and its length stay the same.
    if (nLength > 0)
        m_str.reserve(nLength);
}

namespace
{
template <class L, class R> CString Concat(const L &left, const R &right)
{
    // The left operand selects the constructor and the right one the += overload, so one body
    // serves strings, pointers and single characters. A null pointer on either side counts as
    // empty.
    CString str(left);
    str += right;
    return str;
}
} // namespace

CString operator+(const CString &str1, const CString &str2)
{
    return Concat(str1, str2);
}

CString operator+(const CString &str, LPCTSTR psz)
{
    return Concat(str, psz);
}

CString operator+(LPCTSTR psz, const CString &str)
{
    return Concat(psz, str);
}

CString operator+(const CString &str, char ch)
{
    return Concat(str, ch);
}

CString operator+(char ch, const CString &str)
{
    return Concat(ch, str);
}

bool operator==(const CString &str1, const CString &str2)
{
    // Compares lengths and then all bytes, so embedded NULs count here, unlike in the pointer
    // forms, which go through Compare.
    return str1.GetLength() == str2.GetLength() && memcmp(str1.GetString(), str2.GetString(), str1.GetLength()) == 0;
}

bool operator==(const CString &str, LPCTSTR psz)
{
    // A null pointer equals an empty string.
    return str.Compare(psz != nullptr ? psz : "") == 0;
}

bool operator==(LPCTSTR psz, const CString &str)
{
    return str == psz;
}

bool operator!=(const CString &str1, const CString &str2)
{
    return !(str1 == str2);
}

bool operator!=(const CString &str, LPCTSTR psz)
{
    return !(str == psz);
}

bool operator!=(LPCTSTR psz, const CString &str)
{
    return !(str == psz);
}

bool operator<(const CString &str1, const CString &str2)
{
    // The ordering operators take their order from Compare, not from the byte test that == uses on
    // two strings.
    return str1.Compare(str2) < 0;
}

bool operator<(const CString &str, LPCTSTR psz)
{
    return str.Compare(psz) < 0;
}

bool operator<(LPCTSTR psz, const CString &str)
{
    // The operands are swapped for Compare, so "less" becomes a result above zero.
    return str.Compare(psz) > 0;
}

bool operator>(const CString &str1, const CString &str2)
{
    return str1.Compare(str2) > 0;
}

bool operator<=(const CString &str1, const CString &str2)
{
    return str1.Compare(str2) <= 0;
}

bool operator>=(const CString &str1, const CString &str2)
{
    return str1.Compare(str2) >= 0;
}
