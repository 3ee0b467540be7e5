// The INI file model: sections of key/value pairs, all text, in the order
// they were added. Names compare byte for byte, case-sensitively. There is no
// comment syntax. One object is used by one thread at a time.
#pragma once

#include "platform/object.h"
#include "platform/strings.h"
#include "platform/types.h"

#include <cstdio>

// One key/value pair.
class CProfile
{
public:
    CProfile(LPCSTR pszKey = NULL, LPCSTR pszValue = NULL);
    CProfile(const CProfile &src);
    CProfile &operator=(const CProfile &src);
    virtual ~CProfile();

    // Sets each part whose pointer is not NULL.
    void Set(LPCSTR pszKey, LPCSTR pszValue);
    // Copies out each part whose pointer is not NULL.
    void Get(CString *pKey, CString *pValue) const;
    CString GetKey() const;
    CString GetValue() const;

private:
    CString m_strKey;
    CString m_strValue;
};

// One named section; pairs are unique by key.
class CSection : public CObject
{
public:
    CSection(LPCSTR pszName = NULL);
    CSection(const CSection &src);
    CSection &operator=(const CSection &src);
    virtual ~CSection();

    CString GetName() const;
    void SetName(LPCSTR pszName);
    BOOL IsName(LPCSTR pszName) const;
    INT_PTR GetCount() const;

    // Index of the key's pair or -1; the value is copied when pValue is given.
    INT_PTR FindKey(LPCSTR pszKey, CString *pValue = NULL) const;
    // -1 unless the section has that name.
    INT_PTR FindKey(LPCSTR pszName, LPCSTR pszKey, CString *pValue) const;
    // Replaces the key's pair or appends one; TRUE.
    BOOL SetKey(LPCSTR pszKey, LPCSTR pszValue);
    // nIndex must name an existing pair.
    void SetAt(INT_PTR nIndex, LPCSTR pszKey, LPCSTR pszValue);
    // FALSE outside the pairs.
    BOOL GetAt(INT_PTR nIndex, CString *pKey, CString *pValue) const;
    CString GetValue(LPCSTR pszKey) const;
    CString GetValueAt(INT_PTR nIndex) const;
    void RemoveAt(INT_PTR nIndex);
    void RemoveKey(LPCSTR pszKey);
    void RemoveAll();
    void Copy(const CSection &src);

private:
    CString m_strName;
    CArray<CProfile, CProfile> m_aProfile;
};

// One INI file. Searches by name start at the section the last search found,
// so a run of lookups in one section hits at the first comparison.
//
// VALUE_PSTR buffers: GetValue and Exchange take the buffer's size as
// nValueSize and never write past it; a value (or default) whose text and NUL
// do not fit gives FALSE and leaves the buffer untouched.
class CIniFile
{
public:
    CIniFile();
    virtual ~CIniFile();

    void SetFileName(LPCSTR pszFile);

    // Reads the file (text mode) into the model. A header names the current
    // section (a repeated name continues it); the first definition of a key
    // in a section wins; other lines, and key lines before the first header,
    // are skipped. FALSE when the file cannot be opened: the model stays.
    BOOL Read(LPCSTR pszFile = NULL);
    // Writes "[name]" and "key=value" lines (CR LF on disk), nothing else.
    // FALSE when the file cannot be opened, a write fails or the close fails.
    // Creates no folder.
    BOOL Write(LPCSTR pszFile = NULL);

    // nMode 0: GetValue; 1: SetValue (pDefault unused); other modes FALSE.
    BOOL Exchange(int nMode, LPCSTR pszSection, LPCSTR pszKey, void *pValue, int nType, const void *pDefault,
                  SIZE_T nValueSize = 0);
    // Typed read. A missing section or key gives FALSE without a default;
    // with one, a missing section is added (empty) to the model, and the
    // default reaches the variable through its text (doubles rounded to six
    // decimals). A key is never added. An invalid code gives TRUE, nothing
    // written.
    BOOL GetValue(LPCSTR pszSection, LPCSTR pszKey, void *pValue, int nType, const void *pDefault,
                  SIZE_T nValueSize = 0);
    BOOL SetValue(LPCSTR pszSection, LPCSTR pszKey, const void *pValue, int nType);
    BOOL SetValueFormat(LPCSTR pszSection, LPCSTR pszKey, LPCSTR pszFormat, const void *pValue, int nType);
    // The value's text unconverted; FALSE, pValue untouched, when missing.
    BOOL GetString(LPCSTR pszSection, LPCSTR pszKey, CString *pValue);

    BOOL RemoveAll();
    // 1 when removed, ~nNotFound when there is no such section (or key).
    int RemoveSection(LPCSTR pszSection, int nNotFound);
    int RemoveKey(LPCSTR pszSection, LPCSTR pszKey, int nNotFound);
    // Index of the named section, appended empty when missing.
    INT_PTR AddSection(LPCSTR pszSection);
    // nSection must name an existing section.
    INT_PTR FindKey(INT_PTR nSection, const CString &strKey, CString *pValue);
    BOOL SetKey(INT_PTR nSection, const CString &strKey, const CString &strValue);

    // 1 section header, 2 key line, -1 invalid line, -2 key line without a
    // value when bAllowEmpty is FALSE.
    int ParseLine(CString *pName, CString *pValue, const CString &strLine, BOOL bAllowEmpty);
    // One line of any length without its LF; FALSE at the end of the file
    // and for a line whose first byte is NUL.
    BOOL ReadLine(FILE *tpFile, CString *pLine);

private:
    INT_PTR FindSection(LPCSTR pszSection);

    CString m_strFileName;
    CArray<CSection, CSection> m_aSection;
    INT_PTR m_nLastIndex;
};
