#include "library/csv.h"

#include "library/system.h"
#include "library/value.h"
#include "platform/files.h"
#include "platform/mbcs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace
{

const int c_nChunk = 512;
const size_t c_nBlock = 1 << 16;
const int c_nFixedSpans = 32;
// A row made ahead costs sizeof(CCsv) bytes before its line is read:
// guessing at most one per 32 bytes of a file keeps a wrong guess within a
// few bytes per byte of the file.
const size_t c_nBytesPerGuessedLine = 32;
// Nor are more rows made than 4 per line known: a file's size may promise
// far more lines than it holds (a zero-filled tail ends the reading).
const size_t c_nRowsPerKnownLine = 4;

// Where one column lies in the stored line. Each of nQuotes doubled quotes
// inside stands for one quote, so the column holds nLength - nQuotes bytes.
struct COLUMN_SPAN
{
    int nStart;
    int nLength;
    int nQuotes;
};

// The spans of one line: the first ones in place, so a usual line allocates
// nothing for them; the rest in a vector that grows with the columns found.
class CColumnSpans
{
public:
    void Add(int nStart, int nLength, int nQuotes)
    {
        // Filled field by field in place: a span built first and copied whole
        // is read back before its stores have landed.
        COLUMN_SPAN *pSpan;
        if (m_nCount < c_nFixedSpans)
            pSpan = &m_atFixed[m_nCount];
        else
        {
            m_vecMore.emplace_back();
            pSpan = &m_vecMore.back();
        }
        pSpan->nStart = nStart;
        pSpan->nLength = nLength;
        pSpan->nQuotes = nQuotes;
        m_nCount++;
    }
    int GetCount() const
    {
        return m_nCount;
    }
    const COLUMN_SPAN &operator[](int nIndex) const
    {
        return nIndex < c_nFixedSpans ? m_atFixed[nIndex] : m_vecMore[nIndex - c_nFixedSpans];
    }

private:
    COLUMN_SPAN m_atFixed[c_nFixedSpans];
    std::vector<COLUMN_SPAN> m_vecMore;
    int m_nCount = 0;
};

// The bytes of an 8-byte word that equal ch or lie from 0x80 up (where every
// lead byte lies), as a mask of their top bits. The lowest flag is exact: a
// borrow of the equality test only runs towards higher bytes.
inline uint64_t FlagBytes(const char *p, uint64_t ullCh)
{
    const uint64_t c_ullOnes = 0x0101010101010101ull;
    uint64_t ullWord;
    memcpy(&ullWord, p, sizeof(ullWord));
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    // The first byte in memory is the lowest, so borrows run away from it.
    ullWord = __builtin_bswap64(ullWord);
#endif
    uint64_t ullX = ullWord ^ ullCh;
    return (ullWord | ((ullX - c_ullOnes) & ~ullX)) & 0x8080808080808080ull;
}

// Offset of the first flagged byte in memory order.
inline int FirstFlaggedByte(uint64_t ullFlags)
{
    return __builtin_ctzll(ullFlags) / 8;
}

// The first byte at or after p that is ch or from 0x80 up, or pEnd. The
// bytes passed over are single-byte characters other than ch, so p stays on
// a character start.
inline const char *SkipPlainBytes(const char *p, const char *pEnd, char ch)
{
    const uint64_t ullCh = 0x0101010101010101ull * (BYTE)ch;
    while (pEnd - p >= 8)
    {
        uint64_t ullFlags = FlagBytes(p, ullCh);
        if (ullFlags != 0)
            return p + FirstFlaggedByte(ullFlags);
        p += 8;
    }
    while (p < pEnd && *p != ch && (BYTE)*p < 0x80)
        p++;
    return p;
}

// The separator at or after p, or pEnd (the terminator of a text that holds
// no other NUL). p is a character start, so a trail byte is never taken for
// the separator.
const char *FindSeparator(const char *p, const char *pEnd, char cSeparator)
{
    for (;;)
    {
        p = SkipPlainBytes(p, pEnd, cSeparator);
        if (p >= pEnd)
            return pEnd;
        if (*p == cSeparator)
            return p;
        p = Cp932Next(p);
    }
}

// From the byte after an opening quote to the closing quote, or to pEnd
// when there is none; counts the doubled quotes on the way.
const char *FindClosingQuote(const char *p, const char *pEnd, int &nQuotes)
{
    nQuotes = 0;
    for (;;)
    {
        p = SkipPlainBytes(p, pEnd, '"');
        if (p >= pEnd)
            return pEnd;
        if (*p == '"')
        {
            if (p[1] != '"')
                return p;
            nQuotes++;
            p += 2;
            continue;
        }
        p = Cp932Next(p);
    }
}

// A quoted column's text: the raw bytes with each doubled quote made one.
// The walk is the one FindClosingQuote made, so a quote byte after a lead
// byte stays that character's second byte.
void UnquoteColumn(CString &strColumn, const char *pRaw, const COLUMN_SPAN &tSpan)
{
    char *pOut = strColumn.GetBufferSetLength(tSpan.nLength - tSpan.nQuotes);
    const char *p = pRaw + tSpan.nStart;
    const char *pEnd = p + tSpan.nLength;
    while (p < pEnd)
    {
        if (*p == '"')
        {
            *pOut++ = '"';
            p += 2;
            continue;
        }
        for (const char *pNext = Cp932Next(p); p < pNext;)
            *pOut++ = *p++;
    }
}

// Removes every TAB that is a character of its own, as CString::Remove
// does: a TAB after a lead byte is that character's second byte. Returns the
// new length.
int RemoveTabs(char *p, int nLength)
{
    if (memchr(p, '\t', nLength) == NULL)
        return nLength;
    int nOut = 0;
    int nIn = 0;
    while (nIn < nLength)
    {
        int nChar = (int)Cp932CharLengthN(p + nIn, nLength - nIn);
        if (nChar == 1 && p[nIn] == '\t')
        {
            nIn++;
            continue;
        }
        while (nChar-- > 0)
            p[nOut++] = p[nIn++];
    }
    return nOut;
}

// The lines of a file as ReadLines gives them, taken from large binary
// blocks: a CR before a LF is dropped, as the text-mode stream drops it,
// and a NUL byte cuts its line where ReadLine's 512-byte chunks cut it.
class CCsvBlockReader
{
public:
    // Takes the open file and closes it when destroyed, also when an
    // allocation fails on the way. A small file is read in one block of its
    // own size.
    explicit CCsvBlockReader(FILE *tpFile) : m_pFile(tpFile, &fclose), m_nFileSize(FileSize(tpFile))
    {
        m_nSize = std::min(std::max(m_nFileSize + 1, (size_t)c_nChunk), c_nBlock);
        m_pBuffer.reset(new char[m_nSize]);
    }
    CCsvBlockReader(const CCsvBlockReader &) = delete;
    CCsvBlockReader &operator=(const CCsvBlockReader &) = delete;

    // The next line, without its line end, in the reader's buffer until the
    // next call; FALSE at the end of the file and at a line that a NUL
    // byte starts.
    BOOL Next(char *&pLine, int &nLength)
    {
        if (!FindLine())
            return FALSE;
        pLine = m_pBuffer.get() + m_nPos;
        nLength = (int)(m_nLineEnd - m_nPos);
        m_nPos = m_nNextLine;
        m_nScanned = m_nNextLine;
        return TRUE;
    }

    // How many rows to make, judged from the first block: exact when the
    // block holds the whole file or a line that a NUL starts (the reading
    // ends there, whatever the file's size), else what its lines promise for
    // the file, at most one line per c_nBytesPerGuessedLine bytes, as Aim
    // makes it from the block's lines.
    size_t GuessLineCount()
    {
        size_t nFileSize = m_nFileSize;
        if (m_nEnd == 0)
            ReadBlock();
        size_t nLines = 0;
        const char *p = m_pBuffer.get();
        const char *pEnd = p + m_nEnd;
        while (p < pEnd && *p != '\0' && (p = (const char *)memchr(p, '\n', pEnd - p)) != NULL)
        {
            nLines++;
            p++;
        }
        // Stopped at a line that a NUL starts: no lines lie beyond it.
        if (p != NULL && p < pEnd)
            return nLines;
        if (m_bEnd || m_nEnd >= nFileSize)
            return nLines + 1;
        return Aim(std::min(Extrapolate(nLines, m_nEnd), nFileSize / c_nBytesPerGuessedLine + 1), nLines);
    }

    // How many rows to make once the nLines lines handed out have used up
    // the rows made: what the bytes read so far promise for the file, as Aim
    // makes it from those lines.
    size_t GuessMoreLines(size_t nLines) const
    {
        return Aim(Extrapolate(nLines, m_nDone + m_nPos), nLines);
    }

    // FALSE when no line handed out so far can hold a TAB.
    BOOL MayHoldTab() const
    {
        return m_bTabSeen;
    }

private:
    // The lines of the whole file when nLines lines took its first nBytes
    // bytes: their share of the file times their count, a sixteenth more.
    size_t Extrapolate(size_t nLines, size_t nBytes) const
    {
        return (size_t)((double)nLines * ((double)m_nFileSize / (double)nBytes) * 17.0 / 16.0) + 1;
    }

    // The rows to make for a guess of the file's lines when nLines are
    // known: the guess divided by c_nRowsPerKnownLine until it makes no more
    // rows than that per known line, and at least one row more. The row array
    // then grows by that factor and its last growth lands on the guess, so
    // the rows moved on the way are about a third of the file's. Doubling up
    // from the first block's lines would move as many as the file holds, each
    // time into fresh memory: a tenth of a large file's reading time.
    static size_t Aim(size_t nGuess, size_t nLines)
    {
        while (nGuess > nLines * c_nRowsPerKnownLine)
            nGuess /= c_nRowsPerKnownLine;
        return std::max(nGuess, nLines + 1);
    }

    // The size only chooses the first block and guesses the lines; the
    // reading goes to the end of the file whatever it is.
    static size_t FileSize(FILE *tpFile)
    {
        long nSize = -1;
        if (fseek(tpFile, 0, SEEK_END) == 0)
            nSize = ftell(tpFile);
        rewind(tpFile);
        return nSize >= 0 ? (size_t)nSize : c_nBlock;
    }

    // Finds the line that starts at m_nPos, reading blocks until its LF, a
    // NUL byte before that LF, or the end of the file; FALSE when no byte is
    // left or a NUL starts the line (the position then stays on it).
    BOOL FindLine()
    {
        for (;;)
        {
            const char *pScan = m_pBuffer.get() + m_nScanned;
            size_t nScan = m_nEnd - m_nScanned;
            const char *pLf = (const char *)memchr(pScan, '\n', nScan);
            size_t nBeforeLf = (pLf != NULL) ? (size_t)(pLf - pScan) : nScan;
            const char *pNul = m_bNulSeen ? (const char *)memchr(pScan, '\0', nBeforeLf) : NULL;
            if (pNul != NULL)
                return CutAtNul(pNul - m_pBuffer.get() - m_nPos);
            if (pLf != NULL)
            {
                size_t nLf = pLf - m_pBuffer.get();
                m_nLineEnd = (nLf > m_nPos && m_pBuffer[nLf - 1] == '\r') ? nLf - 1 : nLf;
                m_nNextLine = nLf + 1;
                return TRUE;
            }
            m_nScanned = m_nEnd;
            if (!ReadBlock())
                break;
        }
        m_nLineEnd = m_nEnd;
        m_nNextLine = m_nEnd;
        return m_nPos < m_nEnd;
    }

    // The line's first NUL, nBefore bytes after its start, comes before any
    // LF: the line ends there and the rest of ReadLine's 512-byte chunk that
    // holds the NUL is lost. Only the bytes up to that chunk's end are read,
    // and one more (a CR there and a LF after it fold into the chunk's last
    // byte), never the rest of a zero-filled tail. FALSE for a line that the
    // NUL starts: the reading of the file ends there.
    BOOL CutAtNul(size_t nBefore)
    {
        if (nBefore == 0)
            return FALSE;
        size_t nChunkEnd = (nBefore / c_nChunk + 1) * c_nChunk;
        while (m_nEnd - m_nPos <= nChunkEnd && ReadBlock())
        {
        }
        // Before the line's first LF the raw bytes are the folded ones, so the
        // chunk ends at nChunkEnd unless a LF ends it first.
        const char *pLine = m_pBuffer.get() + m_nPos;
        size_t nRead = m_nEnd - m_nPos;
        size_t nNext = std::min(nChunkEnd, nRead);
        const char *pLf = (const char *)memchr(pLine + nBefore, '\n', nNext - nBefore);
        if (pLf != NULL)
            nNext = pLf - pLine + 1;
        else if (nNext < nRead && pLine[nNext] == '\n' && pLine[nNext - 1] == '\r')
            nNext++;
        m_nLineEnd = m_nPos + nBefore;
        m_nNextLine = m_nPos + nNext;
        return TRUE;
    }

    // Moves the unread bytes to the front, grows the buffer when they fill
    // it (a line of any length), and reads one block after them.
    BOOL ReadBlock()
    {
        if (m_bEnd)
            return FALSE;
        size_t nUnread = m_nEnd - m_nPos;
        if (nUnread == m_nSize)
        {
            std::unique_ptr<char[]> pBigger(new char[m_nSize * 2]);
            memcpy(pBigger.get(), m_pBuffer.get() + m_nPos, nUnread);
            m_pBuffer.swap(pBigger);
            m_nSize *= 2;
        }
        else if (m_nPos > 0)
            memmove(m_pBuffer.get(), m_pBuffer.get() + m_nPos, nUnread);
        m_nScanned -= m_nPos;
        m_nDone += m_nPos;
        m_nPos = 0;
        m_nEnd = nUnread;
        size_t nRead = fread(m_pBuffer.get() + m_nEnd, 1, m_nSize - m_nEnd, m_pFile.get());
        if (nRead == 0)
        {
            m_bEnd = TRUE;
            return FALSE;
        }
        // Most files hold neither byte: then no line needs a search for it.
        if (!m_bNulSeen && memchr(m_pBuffer.get() + m_nEnd, '\0', nRead) != NULL)
            m_bNulSeen = TRUE;
        if (!m_bTabSeen && memchr(m_pBuffer.get() + m_nEnd, '\t', nRead) != NULL)
            m_bTabSeen = TRUE;
        m_nEnd += nRead;
        return TRUE;
    }

    std::unique_ptr<FILE, int (*)(FILE *)> m_pFile;
    size_t m_nFileSize;
    size_t m_nSize = 0;
    std::unique_ptr<char[]> m_pBuffer;
    // Unread bytes are m_nPos to m_nEnd; no LF, nor a NUL, lies from m_nPos
    // to m_nScanned. m_nDone bytes of the file lie before the buffer.
    size_t m_nDone = 0;
    size_t m_nPos = 0;
    size_t m_nEnd = 0;
    size_t m_nScanned = 0;
    BOOL m_bEnd = FALSE;
    // Whether a NUL or a TAB byte was among the bytes read so far.
    BOOL m_bNulSeen = FALSE;
    BOOL m_bTabSeen = FALSE;
    // The line found: its bytes end at m_nLineEnd, the next line starts at
    // m_nNextLine.
    size_t m_nLineEnd = 0;
    size_t m_nNextLine = 0;
};

} // namespace

CCsv::CCsv(char cSeparator) : m_cSeparator(cSeparator)
{
}

CCsv::CCsv(const CCsv &src) : m_cSeparator(src.m_cSeparator)
{
    m_strLine = src.m_strLine;
    m_arColumn.Copy(src.m_arColumn);
}

CCsv::CCsv(CCsv &&src) noexcept
    : m_strLine(std::move(src.m_strLine)), m_arColumn(std::move(src.m_arColumn)), m_cSeparator(src.m_cSeparator)
{
}

CCsv &CCsv::operator=(CCsv &&src) noexcept
{
    if (this != &src)
    {
        m_strLine = std::move(src.m_strLine);
        m_arColumn = std::move(src.m_arColumn);
        m_cSeparator = src.m_cSeparator;
    }
    return *this;
}

CCsv &CCsv::operator=(const CCsv &src)
{
    if (this != &src)
    {
        m_strLine = src.m_strLine;
        m_cSeparator = src.m_cSeparator;
        m_arColumn.Copy(src.m_arColumn);
    }
    return *this;
}

CCsv::~CCsv()
{
    m_arColumn.RemoveAll();
}

int CCsv::SetLine(const char *pszText)
{
    m_strLine.Empty();
    m_arColumn.RemoveAll();
    if (pszText == NULL || *pszText == '\0')
        return 0;

    // A lead byte carries the byte after it, so a LF or CR value in second
    // position never ends the line.
    const char *p = pszText;
    while (*p != '\0')
    {
        if (*p == '\n' || (*p == '\r' && (p[1] == '\n' || p[1] == '\0')))
            break;
        p = Cp932Next(p);
    }
    m_strLine.SetString(pszText, (int)(p - pszText));
    Split();
    return GetCount();
}

int CCsv::SetLineText(const char *pch, int nLength)
{
    m_arColumn.RemoveAll();
    // The last byte is a CR of its own, not a lead byte's second byte, when
    // an even run of lead-range bytes stands before it: the byte before
    // that run is a single character or a second byte, so a character
    // starts right after it and the run pairs off from there.
    if (nLength > 0 && pch[nLength - 1] == '\r')
    {
        int nLeads = 0;
        while (nLeads < nLength - 1 && IsCp932LeadByte((BYTE)pch[nLength - 2 - nLeads]))
            nLeads++;
        if (nLeads % 2 == 0)
            nLength--;
    }
    m_strLine = CString(pch, nLength);
    Split();
    return GetCount();
}

void CCsv::Split()
{
    int nLength = m_strLine.GetLength();
    if (nLength == 0)
        return;
    const char *psz = m_strLine;
    const char *pEnd = psz + nLength;
    CColumnSpans spans;
    BOOL bComma = FALSE;
    const char *p = psz;
    while (p < pEnd)
    {
        const char *pFieldEnd;
        if (*p == '"')
        {
            int nQuotes = 0;
            const char *pClose = FindClosingQuote(p + 1, pEnd, nQuotes);
            spans.Add((int)(p + 1 - psz), (int)(pClose - p - 1), nQuotes);
            // Text between the closing quote and the next separator is dropped.
            pFieldEnd = (pClose < pEnd) ? FindSeparator(pClose + 1, pEnd, m_cSeparator) : pEnd;
        }
        else
        {
            pFieldEnd = FindSeparator(p, pEnd, m_cSeparator);
            spans.Add((int)(p - psz), (int)(pFieldEnd - p), 0);
        }
        bComma = (pFieldEnd < pEnd && *pFieldEnd == ',');
        p = pFieldEnd + 1;
    }
    if (bComma)
        spans.Add(nLength, 0, 0);

    m_arColumn.SetSize(spans.GetCount());
    for (int i = 0; i < spans.GetCount(); i++)
    {
        const COLUMN_SPAN &tSpan = spans[i];
        if (tSpan.nQuotes == 0)
            m_arColumn[i] = CString(psz + tSpan.nStart, tSpan.nLength);
        else
            UnquoteColumn(m_arColumn[i], psz, tSpan);
    }
}

// The text as SetLine kept it: SetAt and SetCount do not change it, so after an edit it differs
// from what MakeLine gives.
CString CCsv::GetLine() const
{
    return m_strLine;
}

char CCsv::GetSeparator() const
{
    return m_cSeparator;
}

int CCsv::GetCount() const
{
    return (int)m_arColumn.GetSize();
}

BOOL CCsv::GetAt(CString *pstrColumn, int nIndex) const
{
    if (pstrColumn == NULL)
        return FALSE;
    if (nIndex < 0 || nIndex >= GetCount())
    {
        pstrColumn->Empty();
        return FALSE;
    }
    *pstrColumn = m_arColumn.GetAt(nIndex);
    return TRUE;
}

CString CCsv::GetColumn(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetCount())
        return CString();
    return m_arColumn.GetAt(nIndex);
}

CString CCsv::GetString(int nIndex) const
{
    return GetColumn(nIndex);
}

// The index is tested before StringToValue runs, so a bad one leaves pValue unwritten. The typed
// getters rely on this: they preset 0 and ignore the result. nType must match what pValue points
// to.
BOOL CCsv::GetData(int nIndex, void *pValue, int nType, SIZE_T nValueSize) const
{
    if (nIndex < 0 || nIndex >= GetCount())
        return FALSE;
    return StringToValue(pValue, m_arColumn.GetAt(nIndex), nType, nValueSize);
}

BYTE CCsv::GetByte(int nIndex) const
{
    BYTE value = 0;
    GetData(nIndex, &value, VALUE_BYTE);
    return value;
}

BOOL CCsv::GetBool(int nIndex) const
{
    BOOL value = 0;
    GetData(nIndex, &value, VALUE_BOOL);
    return value;
}

int CCsv::GetInt(int nIndex) const
{
    int value = 0;
    GetData(nIndex, &value, VALUE_INT);
    return value;
}

int CCsv::GetLong(int nIndex) const
{
    return GetInt(nIndex);
}

int CCsv::GetInt32(int nIndex) const
{
    return GetInt(nIndex);
}

unsigned int CCsv::GetUInt(int nIndex) const
{
    unsigned int value = 0;
    GetData(nIndex, &value, VALUE_UINT);
    return value;
}

unsigned int CCsv::GetULong(int nIndex) const
{
    return GetUInt(nIndex);
}

unsigned int CCsv::GetUInt32(int nIndex) const
{
    return GetUInt(nIndex);
}

LONGLONG CCsv::GetInt64(int nIndex) const
{
    LONGLONG value = 0;
    GetData(nIndex, &value, VALUE_INT64);
    return value;
}

LONGLONG CCsv::GetLongLong(int nIndex) const
{
    return GetInt64(nIndex);
}

ULONGLONG CCsv::GetUInt64(int nIndex) const
{
    ULONGLONG value = 0;
    GetData(nIndex, &value, VALUE_UINT64);
    return value;
}

ULONGLONG CCsv::GetULongLong(int nIndex) const
{
    return GetUInt64(nIndex);
}

float CCsv::GetFloat(int nIndex) const
{
    float value = 0.0f;
    GetData(nIndex, &value, VALUE_FLOAT);
    return value;
}

double CCsv::GetDouble(int nIndex) const
{
    double value = 0.0;
    GetData(nIndex, &value, VALUE_DOUBLE);
    return value;
}

// Clearing first drops the old texts; SetSize alone would keep those below n. With n at 0 or less
// the row just ends up without columns.
int CCsv::SetCount(int n)
{
    m_arColumn.RemoveAll();
    if (n <= 0)
        return 0;
    m_arColumn.SetSize(n);
    return n;
}

// Columns must come from SetCount or SetLine first: after SetCount(3), indexes 0 to 2 are accepted
// and 3 gives FALSE.
BOOL CCsv::SetAt(const CString &strColumn, int nIndex)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return FALSE;
    m_arColumn[nIndex] = strColumn;
    return TRUE;
}

// The conversion runs before SetAt tests the index, so pValue must be valid for nType even when
// the index will be refused.
BOOL CCsv::SetData(int nIndex, const void *pValue, int nType)
{
    CString strValue;
    ValueToString(&strValue, pValue, nType);
    return SetAt(strValue, nIndex);
}

BOOL CCsv::SetByte(int nIndex, const BYTE &value)
{
    return SetData(nIndex, &value, VALUE_BYTE);
}

BOOL CCsv::SetBool(int nIndex, const BOOL &value)
{
    return SetData(nIndex, &value, VALUE_BOOL);
}

BOOL CCsv::SetInt(int nIndex, const int &value)
{
    return SetData(nIndex, &value, VALUE_INT);
}

BOOL CCsv::SetLong(int nIndex, const int &value)
{
    return SetInt(nIndex, value);
}

BOOL CCsv::SetInt32(int nIndex, const int &value)
{
    return SetInt(nIndex, value);
}

BOOL CCsv::SetUInt(int nIndex, const unsigned int &value)
{
    return SetData(nIndex, &value, VALUE_UINT);
}

BOOL CCsv::SetULong(int nIndex, const unsigned int &value)
{
    return SetUInt(nIndex, value);
}

BOOL CCsv::SetUInt32(int nIndex, const unsigned int &value)
{
    return SetUInt(nIndex, value);
}

BOOL CCsv::SetInt64(int nIndex, const LONGLONG &value)
{
    return SetData(nIndex, &value, VALUE_INT64);
}

BOOL CCsv::SetLongLong(int nIndex, const LONGLONG &value)
{
    return SetInt64(nIndex, value);
}

BOOL CCsv::SetUInt64(int nIndex, const ULONGLONG &value)
{
    return SetData(nIndex, &value, VALUE_UINT64);
}

BOOL CCsv::SetULongLong(int nIndex, const ULONGLONG &value)
{
    return SetUInt64(nIndex, value);
}

BOOL CCsv::SetFloat(int nIndex, const float &value)
{
    return SetData(nIndex, &value, VALUE_FLOAT);
}

BOOL CCsv::SetDouble(int nIndex, const double &value)
{
    return SetData(nIndex, &value, VALUE_DOUBLE);
}

// VALUE_CSTRING goes with the address of a CString object, not of its characters, hence the local.
BOOL CCsv::SetString(int nIndex, const char *pszValue)
{
    CString strValue = pszValue;
    return SetData(nIndex, &strValue, VALUE_CSTRING);
}

// Columns "a" and "b" with bLineEnd give "a,b\n" and 4. No columns and one empty column both give
// an empty text, which SetLine reads back as no columns.
int CCsv::MakeLine(CString *pstrLine, BOOL bLineEnd) const
{
    if (pstrLine == NULL)
        return -1;
    pstrLine->Empty();
    // Columns are never quoted, and the joining character is always the
    // comma: a column holding one reads back as several.
    for (int i = 0; i < GetCount(); i++)
    {
        if (i > 0)
            *pstrLine += ",";
        *pstrLine += m_arColumn.GetAt(i);
    }
    if (bLineEnd)
        *pstrLine += "\n";
    return pstrLine->GetLength();
}

CCsvFile::CCsvFile()
{
}

CCsvFile::~CCsvFile()
{
    m_arCsv.RemoveAll();
}

void CCsvFile::SetFileName(const char *pszPath)
{
    m_strFileName = pszPath;
}

BOOL CCsvFile::Read()
{
    m_arCsv.RemoveAll();
    FILE *tpFile = NULL;
    if (fopen_s(&tpFile, m_strFileName, "rb") != 0 || tpFile == NULL)
        return FALSE;
    CCsvBlockReader reader(tpFile);
    // Making the rows ahead spares a large file most growths of its row
    // array, each a move of every row into fresh memory; the reader never
    // guesses far beyond the lines it has seen.
    m_arCsv.SetSize((INT_PTR)reader.GuessLineCount());
    INT_PTR nRows = 0;
    char *pLine = NULL;
    int nLength = 0;
    while (reader.Next(pLine, nLength))
    {
        // TABs go wherever they stand, inside quotes too.
        if (reader.MayHoldTab())
            nLength = RemoveTabs(pLine, nLength);
        if (nRows == m_arCsv.GetSize())
            m_arCsv.SetSize((INT_PTR)reader.GuessMoreLines(nRows + 1));
        m_arCsv[nRows++].SetLineText(pLine, nLength);
    }
    m_arCsv.SetSize(nRows);
    return nRows > 0;
}

BOOL CCsvFile::Write()
{
    CStringArray arLines;
    for (INT_PTR i = 0; i < m_arCsv.GetSize(); i++)
    {
        CString strLine;
        m_arCsv[i].MakeLine(&strLine, TRUE);
        arLines.Add(strLine);
    }
    return WriteLines(arLines);
}

int CCsvFile::GetCount() const
{
    return (int)m_arCsv.GetSize();
}

const CCsv &CCsvFile::GetAt(int nIndex) const
{
    return m_arCsv.GetAt(nIndex);
}

void CCsvFile::SetAt(int nIndex, const CCsv &csv)
{
    m_arCsv.SetAt(nIndex, csv);
}

int CCsvFile::Add(const CCsv &csv)
{
    return (int)m_arCsv.Add(csv);
}

void CCsvFile::RemoveAll()
{
    m_arCsv.RemoveAll();
}

// The array is cleared only once the file is open, so a failed open leaves the caller's lines as
// they were.
BOOL CCsvFile::ReadLines(CStringArray &arLines)
{
    FILE *tpFile = NULL;
    if (fopen_s(&tpFile, m_strFileName, "rt") != 0 || tpFile == NULL)
        return FALSE;
    arLines.RemoveAll();
    CString strLine;
    while (ReadLine(tpFile, strLine))
        arLines.Add(strLine);
    fclose(tpFile);
    return TRUE;
}

BOOL CCsvFile::WriteLines(const CStringArray &arLines)
{
    // The fixed 3- and 256-byte parts: a longer folder is refused whole, so
    // no file is written under a cut or missing folder name.
    char szDrive[_MAX_DRIVE];
    char szDir[_MAX_DIR];
    if (_splitpath_s(m_strFileName, szDrive, sizeof(szDrive), szDir, sizeof(szDir), NULL, 0, NULL, 0) != 0)
        return FALSE;
    // Large enough: at most 2 bytes of drive, 255 of folder and the NUL make 258 of 260.
    char szFolder[MAX_PATH];
    strcpy(szFolder, szDrive);
    strcat(szFolder, szDir);
    CreateDirectories(szFolder);

    FILE *tpFile = NULL;
    if (fopen_s(&tpFile, m_strFileName, "wt") != 0 || tpFile == NULL)
        return FALSE;
    BOOL bResult = TRUE;
    for (INT_PTR i = 0; i < arLines.GetSize(); i++)
    {
        // The "%s" keeps a '%' in a column from being read as a format.
        if (fprintf(tpFile, "%s", (const char *)arLines[i]) < 0)
        {
            bResult = FALSE;
            break;
        }
    }
    // Buffered text may reach the disk only here, so a full disk can first show in fclose. It runs
    // after a failed write too, to release the file.
    if (fclose(tpFile) != 0)
        bResult = FALSE;
    return bResult;
}

// A line of 600 characters and its LF takes two rounds, 512 bytes and then 89: nRead ends at 601
// and the text is 600 long.
BOOL CCsvFile::ReadLine(FILE *tpFile, CString &strLine)
{
    strLine.Empty();
    int nRead = 0;
    for (;;)
    {
        char *pBuffer = strLine.GetBuffer(nRead + c_nChunk);
        pBuffer[nRead] = '\0';
        if (fgets(pBuffer + nRead, c_nChunk + 1, tpFile) == NULL)
        {
            strLine.ReleaseBuffer(nRead);
            break;
        }
        int n = (int)strlen(pBuffer + nRead);
        nRead += n;
        if (n > 0 && pBuffer[nRead - 1] == '\n')
        {
            strLine.ReleaseBuffer(nRead - 1);
            break;
        }
        // Sets the length, so that the next GetBuffer keeps the text read so far when it grows.
        strLine.ReleaseBuffer(nRead);
        // A short piece without LF ends the line, as when the file's last line has none; a full
        // piece may continue and takes another round.
        if (n < c_nChunk)
            break;
    }
    // nRead includes the LF, so an empty line gives 1 and TRUE while the end of the file gives 0.
    return nRead > 0;
}
