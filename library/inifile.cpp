/*
 * Turns INI text into an array of sections, each holding an array of key/value pairs, and writes
 * that model back as text. Read pulls lines through ReadLine, lets ParseLine classify them and
 * stores the results; typed access converts to and from text on top of the same lookups. Changes
 * stay in memory until Write is called. Read and Write share one stored file name, and lookups by
 * section name share the index of the last section found.
 */
#include "library/inifile.h"

#include "library/value.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/mbcs.h"

#include <cstring>

namespace
{

// Bytes of room that ReadLine adds to its buffer for each fgets call.
const int c_nChunk = 512;
const char c_szWhite[] = " \t\n\v\f\r";

// White space bytes are never CP932 trail bytes, so trimming them from
// either end never splits a character.
void TrimLeftWhite(CString &str)
{
    str.TrimLeft(c_szWhite);
}

void TrimRightWhite(CString &str)
{
    str.TrimRight(c_szWhite);
}

} // namespace

// CProfile

CProfile::CProfile(LPCSTR pszKey, LPCSTR pszValue)
{
    // Both strings start empty, so a NULL argument simply leaves its part empty.
    Set(pszKey, pszValue);
}

CProfile::CProfile(const CProfile &src) : m_strKey(src.m_strKey), m_strValue(src.m_strValue)
{
}

CProfile &CProfile::operator=(const CProfile &src)
{
    m_strKey = src.m_strKey;
    m_strValue = src.m_strValue;
    return *this;
}

CProfile::~CProfile()
{
}

void CProfile::Set(LPCSTR pszKey, LPCSTR pszValue)
{
    if (pszKey != NULL)
        m_strKey = pszKey;
    if (pszValue != NULL)
        m_strValue = pszValue;
}

void CProfile::Get(CString *pKey, CString *pValue) const
{
    if (pKey != NULL)
        *pKey = m_strKey;
    if (pValue != NULL)
        *pValue = m_strValue;
}

CString CProfile::GetKey() const
{
    return m_strKey;
}

CString CProfile::GetValue() const
{
    return m_strValue;
}

// CSection

CSection::CSection(LPCSTR pszName)
{
    if (pszName != NULL)
        m_strName = pszName;
}

CSection::CSection(const CSection &src) : CObject()
{
    // The base is default-constructed, and the name and the pairs are all that is taken over.
    Copy(src);
}

CSection &CSection::operator=(const CSection &src)
{
    // Keeps an assignment from copying the pair array onto itself.
    if (this != &src)
        Copy(src);
    return *this;
}

CSection::~CSection()
{
    m_aProfile.RemoveAll();
}

CString CSection::GetName() const
{
    return m_strName;
}

void CSection::SetName(LPCSTR pszName)
{
    m_strName = pszName;
}

BOOL CSection::IsName(LPCSTR pszName) const
{
    return pszName != NULL && strcmp(m_strName, pszName) == 0;
}

INT_PTR CSection::GetCount() const
{
    return m_aProfile.GetSize();
}

// Walks the pairs in stored order and stops at the first equal key. When nothing matches, pValue
// is left as it was, which is how GetValue comes to return an empty string for a missing key.
INT_PTR CSection::FindKey(LPCSTR pszKey, CString *pValue) const
{
    if (pszKey == NULL)
        return -1;
    for (INT_PTR i = 0; i < m_aProfile.GetSize(); i++)
    {
        const CProfile &profile = m_aProfile[i];
        if (strcmp(profile.GetKey(), pszKey) == 0)
        {
            if (pValue != NULL)
                *pValue = profile.GetValue();
            return i;
        }
    }
    return -1;
}

INT_PTR CSection::FindKey(LPCSTR pszName, LPCSTR pszKey, CString *pValue) const
{
    if (!IsName(pszName))
        return -1;
    return FindKey(pszKey, pValue);
}

BOOL CSection::SetKey(LPCSTR pszKey, LPCSTR pszValue)
{
    INT_PTR nIndex = FindKey(pszKey);
    // Replacing in place keeps the pair's position, so the key order survives a later Write.
    if (nIndex >= 0)
        SetAt(nIndex, pszKey, pszValue);
    else
        m_aProfile.Add(CProfile(pszKey, pszValue));
    return TRUE;
}

void CSection::SetAt(INT_PTR nIndex, LPCSTR pszKey, LPCSTR pszValue)
{
    // A fresh pair replaces the old one whole: a NULL value stores an empty text here, whereas
    // CProfile::Set would keep the old value.
    m_aProfile.SetAt(nIndex, CProfile(pszKey, pszValue));
}

BOOL CSection::GetAt(INT_PTR nIndex, CString *pKey, CString *pValue) const
{
    // The FALSE past the last pair is what ends the pair loop in CIniFile::Write.
    if (nIndex < 0 || nIndex >= m_aProfile.GetSize())
        return FALSE;
    m_aProfile[nIndex].Get(pKey, pValue);
    return TRUE;
}

CString CSection::GetValue(LPCSTR pszKey) const
{
    CString strValue;
    FindKey(pszKey, &strValue);
    return strValue;
}

CString CSection::GetValueAt(INT_PTR nIndex) const
{
    if (nIndex < 0 || nIndex >= m_aProfile.GetSize())
        return CString();
    return m_aProfile[nIndex].GetValue();
}

void CSection::RemoveAt(INT_PTR nIndex)
{
    if (nIndex >= 0 && nIndex < m_aProfile.GetSize())
        m_aProfile.RemoveAt(nIndex);
}

void CSection::RemoveKey(LPCSTR pszKey)
{
    // A missing key gives -1, which RemoveAt ignores.
    RemoveAt(FindKey(pszKey));
}

void CSection::RemoveAll()
{
    m_aProfile.RemoveAll();
}

void CSection::Copy(const CSection &src)
{
    m_strName = src.m_strName;
    m_aProfile.Copy(src.m_aProfile);
}

// CIniFile

CIniFile::CIniFile() : m_nLastIndex(0)
{
}

CIniFile::~CIniFile()
{
    m_aSection.RemoveAll();
}

void CIniFile::SetFileName(LPCSTR pszFile)
{
    m_strFileName = pszFile;
}

// Searches in a circle from the last section found: with 5 sections and a last index of 3, the
// order is 3, 4, 0, 1, 2. The modulo also brings back an index left too high by a removal: a last
// index of 4 with 3 sections left starts at 1. The early return for an empty model keeps the
// modulo from dividing by zero.
INT_PTR CIniFile::FindSection(LPCSTR pszSection)
{
    INT_PTR nCount = m_aSection.GetSize();
    if (nCount == 0)
        return -1;
    for (INT_PTR i = 0; i < nCount; i++)
    {
        INT_PTR nIndex = (m_nLastIndex + i) % nCount;
        if (m_aSection[nIndex].IsName(pszSection))
        {
            m_nLastIndex = nIndex;
            return nIndex;
        }
    }
    return -1;
}

BOOL CIniFile::Read(LPCSTR pszFile)
{
    if (pszFile != NULL)
        m_strFileName = pszFile;
    FILE *tpFile = NULL;
    if (fopen_s(&tpFile, m_strFileName, "rt") != 0 || tpFile == NULL)
        return FALSE;
    // m_nLastIndex is not reset here, since FindSection copes with a stale one.
    m_aSection.RemoveAll();

    INT_PTR nSection = -1;
    CString strLine, strName, strValue;
    while (ReadLine(tpFile, &strLine))
    {
        // Empty values are allowed, so "key=" is stored with an empty text and the -2 result does
        // not occur here.
        int nKind = ParseLine(&strName, &strValue, strLine, TRUE);
        // The trace goes to the debugger only, and still never shows a
        // password.
        TRACE("Read %s %s\n", (const char *)strName, strName == "Password" ? "********" : (const char *)strValue);
        if (nKind == 1)
            nSection = AddSection(strName);
        else if (nKind == 2 && nSection >= 0)
        {
            // SetKey would overwrite an earlier value, so this test is what makes the first
            // definition win.
            if (FindKey(nSection, strName, NULL) < 0)
                SetKey(nSection, strName, strValue);
            else
                TRACE("[%s].%sは既に定義済。２つ目以降は無視されます。\n", (const char *)m_aSection[nSection].GetName(),
                      (const char *)strName);
        }
        else
            TRACE("無効なラインを検出しました。スキップします\n");
    }
    fclose(tpFile);
    return TRUE;
}

BOOL CIniFile::Write(LPCSTR pszFile)
{
    if (pszFile != NULL)
        m_strFileName = pszFile;
    FILE *tpFile = NULL;
    if (fopen_s(&tpFile, m_strFileName, "wt") != 0 || tpFile == NULL)
        return FALSE;

    // The first failed write stops both loops, yet the file is still closed below.
    BOOL bResult = TRUE;
    CString strText;
    for (INT_PTR i = 0; bResult && i < m_aSection.GetSize(); i++)
    {
        const CSection &section = m_aSection[i];
        strText.Format("[%s]\n", (const char *)section.GetName());
        // The text is passed as an argument to "%s" so that a percent sign in a key or value is
        // not read as a conversion.
        bResult = fprintf(tpFile, "%s", (const char *)strText) >= 0;
        CString strKey, strValue;
        for (INT_PTR j = 0; bResult && section.GetAt(j, &strKey, &strValue); j++)
        {
            strText.Format("%s=%s\n", (const char *)strKey, (const char *)strValue);
            bResult = fprintf(tpFile, "%s", (const char *)strText) >= 0;
        }
    }
    // Output is buffered, so an error such as a full disk may show up only when the close flushes
    // it.
    if (fclose(tpFile) != 0)
        bResult = FALSE;
    return bResult;
}

// Lets one list of calls serve both loading and storing, with nMode choosing the direction.
BOOL CIniFile::Exchange(int nMode, LPCSTR pszSection, LPCSTR pszKey, void *pValue, int nType, const void *pDefault,
                        SIZE_T nValueSize)
{
    if (nMode == 0)
        return GetValue(pszSection, pszKey, pValue, nType, pDefault, nValueSize);
    if (nMode == 1)
        return SetValue(pszSection, pszKey, pValue, nType);
    return FALSE;
}

BOOL CIniFile::GetValue(LPCSTR pszSection, LPCSTR pszKey, void *pValue, int nType, const void *pDefault,
                        SIZE_T nValueSize)
{
    INT_PTR nSection = FindSection(pszSection);
    if (nSection < 0)
    {
        if (pDefault == NULL)
            return FALSE;
        // The section added here appears as a bare header the next time the model is written.
        nSection = AddSection(pszSection);
    }

    CString strText;
    if (m_aSection[nSection].FindKey(pszKey, &strText) < 0)
    {
        if (pDefault == NULL)
            return FALSE;
        // The default takes the same route as a stored value, so it gets the same conversion and
        // the same buffer size check.
        ValueToString(&strText, pDefault, nType);
        // The variable already holds its default. Converting it back would only lose precision: a
        // double of 0.1234568 would return as 0.123457.
        if (pValue == pDefault)
            return TRUE;
    }
    // A conversion's result is not looked at, except that a text too long
    // for the caller's buffer must be told apart from a stored one.
    if (!StringToValue(pValue, strText, nType, nValueSize) && nType == VALUE_PSTR)
        return FALSE;
    return TRUE;
}

// Stores the value as text, adding the section and the key when they are missing and replacing the
// old value otherwise.
BOOL CIniFile::SetValue(LPCSTR pszSection, LPCSTR pszKey, const void *pValue, int nType)
{
    CString strText;
    ValueToString(&strText, pValue, nType);
    INT_PTR nSection = AddSection(pszSection);
    return SetKey(nSection, pszKey, strText);
}

// Works as SetValue does, but the caller's format string shapes the stored text.
BOOL CIniFile::SetValueFormat(LPCSTR pszSection, LPCSTR pszKey, LPCSTR pszFormat, const void *pValue, int nType)
{
    CString strText;
    ValueToStringFormat(&strText, pszFormat, pValue, nType);
    INT_PTR nSection = AddSection(pszSection);
    return SetKey(nSection, pszKey, strText);
}

// Unlike GetValue with a default, this never changes the model. With a NULL pValue it serves as a
// test for whether the key exists.
BOOL CIniFile::GetString(LPCSTR pszSection, LPCSTR pszKey, CString *pValue)
{
    INT_PTR nSection = FindSection(pszSection);
    if (nSection < 0)
        return FALSE;
    CString strText;
    if (m_aSection[nSection].FindKey(pszKey, &strText) < 0)
        return FALSE;
    if (pValue != NULL)
        *pValue = strText;
    return TRUE;
}

BOOL CIniFile::RemoveAll()
{
    m_aSection.RemoveAll();
    return TRUE;
}

int CIniFile::RemoveSection(LPCSTR pszSection, int nNotFound)
{
    for (INT_PTR i = 0; i < m_aSection.GetSize(); i++)
    {
        if (m_aSection[i].IsName(pszSection))
        {
            m_aSection.RemoveAt(i);
            return 1;
        }
    }
    // The complement lets the caller choose the failure result: passing -1 returns 0 and passing 0
    // returns -1. Passing -2 would return 1, the same as success.
    return ~nNotFound;
}

int CIniFile::RemoveKey(LPCSTR pszSection, LPCSTR pszKey, int nNotFound)
{
    INT_PTR nSection = FindSection(pszSection);
    if (nSection < 0)
        return ~nNotFound;
    // The reference matters: removing the key from a copy would leave the model unchanged.
    CSection &section = m_aSection[nSection];
    INT_PTR nKey = section.FindKey(pszKey);
    if (nKey < 0)
        return ~nNotFound;
    section.RemoveAt(nKey);
    return 1;
}

// The returned index holds until a section is removed or the model is cleared, because new
// sections are only appended.
INT_PTR CIniFile::AddSection(LPCSTR pszSection)
{
    INT_PTR nSection = FindSection(pszSection);
    if (nSection >= 0)
        return nSection;
    return m_aSection.Add(CSection(pszSection));
}

INT_PTR CIniFile::FindKey(INT_PTR nSection, const CString &strKey, CString *pValue)
{
    return m_aSection[nSection].FindKey(strKey, pValue);
}

BOOL CIniFile::SetKey(INT_PTR nSection, const CString &strKey, const CString &strValue)
{
    return m_aSection[nSection].SetKey(strKey, strValue);
}

// The key form is tested before the header form, so any line with a '=' after its first character
// is a key line: "[a=b]" gives the key "[a" and the value "b]".
int CIniFile::ParseLine(CString *pName, CString *pValue, const CString &strLine, BOOL bAllowEmpty)
{
    pName->Empty();
    pValue->Empty();
    CString strText = strLine;
    TrimLeftWhite(strText);

    const char *psz = strText;
    const char *p = psz;
    // Stops at the first '=', so "a=b=c" gives the key "a" and the value "b=c".
    while (*p != '\0' && *p != '=')
        p = Cp932Next(p);
    // A line that starts with '=' has no key; it also fails the header test below and ends as
    // invalid.
    if (*p == '=' && p != psz)
    {
        *pName = CString(psz, (int)(p - psz));
        // The key loses its trailing white space but the value keeps all of its own: "a = b "
        // gives "a" and " b ".
        TrimRightWhite(*pName);
        if (p[1] == '\0')
            return bAllowEmpty ? 2 : -2;
        *pValue = p + 1;
        return 2;
    }

    TrimRightWhite(strText);
    int nLength = strText.GetLength();
    // The length test keeps an empty line from being indexed at -1. "[]" passes and names a
    // section with an empty name, and spaces inside the brackets stay part of the name.
    if (nLength >= 2 && strText[0] == '[' && strText[nLength - 1] == ']')
    {
        *pName = strText.Mid(1, nLength - 2);
        return 1;
    }
    return -1;
}

// Collects a line in pieces of up to 512 bytes, joined in one growing buffer. A line of 600 bytes
// plus its LF arrives as 512 and 89 bytes, making nRead 601 and the returned length 600.
BOOL CIniFile::ReadLine(FILE *tpFile, CString *pLine)
{
    pLine->Empty();
    int nRead = 0;
    for (;;)
    {
        char *pBuffer = pLine->GetBuffer(nRead + c_nChunk);
        pBuffer[nRead] = '\0';
        // Reaching the end here does not discard earlier pieces: a last line of exactly 512 bytes
        // without an LF is still returned.
        if (fgets(pBuffer + nRead, c_nChunk + 1, tpFile) == NULL)
        {
            pLine->ReleaseBuffer(nRead);
            break;
        }
        int n = (int)strlen(pBuffer + nRead);
        nRead += n;
        if (n > 0 && pBuffer[nRead - 1] == '\n')
        {
            // The LF is dropped from the text but stays counted in nRead, so a blank line returns
            // TRUE and is not mistaken for the end of the file.
            pLine->ReleaseBuffer(nRead - 1);
            break;
        }
        pLine->ReleaseBuffer(nRead);
        // A piece that is neither full nor ended by an LF has nothing more to join, as with a last
        // line that lacks its LF.
        if (n < c_nChunk)
            break;
    }
    return nRead > 0;
}
