/*
 * Turns CP932 text into columns and back, for single lines and for whole files. SetLine keeps the
 * text up to its line end in m_strLine, and Split walks it, with ReadQuoted or ReadUnquoted
 * filling one column at a time and returning where it stopped. The typed getters and setters
 * convert through StringToValue and ValueToString and work on m_arColumn alone; MakeLine joins the
 * columns as they then stand. The file class gives each line it reads to a CCsv of its own, and
 * writes by way of MakeLine and WriteLines.
 */
#include "library/csv.h"

#include "library/system.h"
#include "library/value.h"
#include "platform/files.h"
#include "platform/mbcs.h"

#include <cstring>
#include <utility>

namespace
{

const int c_nChunk = 512;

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

// The stored line and columns are cleared before the text is read, so pszText must not point into
// them. "a,b\r\nc" keeps "a,b" and returns 2; the CR in "a\rb" stays in the line.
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
    m_strLine = CString(pszText, (int)(p - pszText));
    Split();
    return GetCount();
}

// Needs m_arColumn empty on entry. For "a,,b," four columns are made; the loop fills "a", "" and
// "b", and the closing comma accounts for the fourth, which stays empty.
void CCsv::Split()
{
    int nLength = m_strLine.GetLength();
    if (nLength == 0)
        return;
    const char *psz = m_strLine;
    // Every column but the last ends at a separator, so the columns are
    // made in place in an array of that many, never copied in: a line of a
    // 50 MB file must not pay for a copy of every column.
    int nMaxColumns = 1;
    // Counts separator bytes, also those inside quotes or two-byte characters, so the result can
    // be too high but not too low: "x,y",z counts 3 here and ends as 2 columns, the spare one
    // being cut off by the last SetSize.
    for (const char *p = psz; (p = strchr(p, m_cSeparator)) != NULL; p++)
        nMaxColumns++;
    m_arColumn.SetSize(nMaxColumns);

    int nColumns = 0;
    BOOL bComma = FALSE;
    int nPos = 0;
    while (nPos < nLength)
    {
        CString &strColumn = m_arColumn[nColumns++];
        int nEnd = (psz[nPos] == '"') ? ReadQuoted(nPos + 1, strColumn) : ReadUnquoted(nPos, strColumn);
        bComma = (nEnd < nLength && psz[nEnd] == ',');
        nPos = nEnd + 1;
    }
    if (bComma)
        nColumns++;
    m_arColumn.SetSize(nColumns);
}

// nPos must be at the start of a character. Stepping by character matters for a separator such as
// '|' (0x7C), a value the second byte of a CP932 character can have too. Gives the line's length
// when no separator is left.
int CCsv::FindSeparator(int nPos) const
{
    const char *psz = m_strLine;
    const char *p = psz + nPos;
    while (*p != '\0' && *p != m_cSeparator)
        p = Cp932Next(p);
    return (int)(p - psz);
}

int CCsv::ReadUnquoted(int nPos, CString &strColumn)
{
    int nEnd = FindSeparator(nPos);
    strColumn.SetString((const char *)m_strLine + nPos, nEnd - nPos);
    return nEnd;
}

// nPos is the byte after the opening quote. For the line "a""b"x,c the column becomes a"b, the x
// is dropped and 7, the position of the comma, is returned.
int CCsv::ReadQuoted(int nPos, CString &strColumn)
{
    const char *psz = m_strLine;
    int nLength = m_strLine.GetLength();
    // The output cannot outgrow the rest of the line: characters are copied one for one and ""
    // shrinks to a single quote.
    char *pOut = strColumn.GetBuffer(nLength - nPos + 1);
    int nOut = 0;
    const char *p = psz + nPos;
    int nEnd = nLength;
    while (*p != '\0')
    {
        if (*p == '"')
        {
            if (p[1] == '"')
            {
                pOut[nOut++] = '"';
                p += 2;
                continue;
            }
            // Text between the closing quote and the next separator is dropped.
            nEnd = FindSeparator((int)(p + 1 - psz));
            break;
        }
        const char *pNext = Cp932Next(p);
        while (p < pNext)
            pOut[nOut++] = *p++;
    }
    strColumn.ReleaseBuffer(nOut);
    return nEnd;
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

// A row is one physical line: a quoted field with a line break inside becomes two rows, the first
// ending at the break.
BOOL CCsvFile::Read()
{
    m_arCsv.RemoveAll();
    CStringArray arLines;
    if (!ReadLines(arLines) || arLines.GetSize() == 0)
        return FALSE;
    m_arCsv.SetSize(arLines.GetSize());
    for (INT_PTR i = 0; i < arLines.GetSize(); i++)
    {
        // TABs go wherever they stand, inside quotes too.
        CString &strLine = arLines[i];
        if (strchr(strLine, '\t') != NULL)
            strLine.Remove('\t');
        // Each row is parsed in its place rather than copied in.
        m_arCsv[i] = CCsv(',');
        m_arCsv[i].SetLine(strLine);
        // The row holds its own copy; giving the text back now lets the
        // rows still to come reuse its memory.
        strLine.Empty();
        strLine.FreeExtra();
    }
    return TRUE;
}

// MakeLine supplies the LF of each row, since WriteLines adds none. Without rows an empty file is
// left, for which Read returns FALSE.
BOOL CCsvFile::Write()
{
    CStringArray arLines;
    for (INT_PTR i = 0; i < m_arCsv.GetSize(); i++)
    {
        CCsv csv = m_arCsv[i];
        CString strLine;
        csv.MakeLine(&strLine, TRUE);
        arLines.Add(strLine);
    }
    return WriteLines(arLines);
}

int CCsvFile::GetCount() const
{
    return (int)m_arCsv.GetSize();
}

// Returns a copy: a changed row has to go back through SetAt before Write sees it.
CCsv CCsvFile::GetAt(int nIndex) const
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
