#include "engine/parameter.h"

#include "engine/common.h"
#include "engine/dailylogmanagers.h"
#include "library/inifile.h"
#include "library/value.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/mbcs.h"

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace
{

const char *const DB_FILE = "Plovante.ini";
const char *const PARAM_FOLDER = "Param";

// The account the system connects with when Plovante.ini names none: an
// ordinary account, never an administrator. There is no built-in password.
const char *const DEFAULT_DB_USER = "plovante";

const char *const SECTION_DB = "DB";
const char *const SECTION_COLLECT = "CollectData";
const char *const SECTION_COLNAME = "TableColName";
const char *const SECTION_COLNO = "CsvColNo";

// One column of a collector file: its index in both tables, its key in
// "TableColName" and in "CsvColNo", and its 1-based default column.
struct COLUMN_KEY
{
    int nIndex;
    const char *pszNameKey;
    const char *pszNoKey;
    int nDefault;
};

// A repeated group of columns (impacts, features): the keys hold "%d" for
// the group's number n from 1; column nIndex + nStride * (n - 1).
struct COLUMN_PATTERN
{
    int nIndex;
    const char *pszKey;
};

// The fixed columns in the order they are exchanged; the patterned groups
// follow them.
const COLUMN_KEY s_aMiningColumn[] = {
    {MINING_COL_WORKID, "WorkId", "WorkId", 1},
    {MINING_COL_DATETIME, "DateTime", "DateTime", 1},
    {MINING_COL_OPNO, "OpNo", "OpNo", 1},
    {MINING_COL_ONO, "ONo", "ONo", 1},
    {MINING_COL_TOOLNO, "ToolNo", "ToolNo", 1},
    {MINING_COL_TOOLID, "ToolId", "ToolId", 1},
    {MINING_COL_TOOLCOUNT, "ToolCount", "ToolCount", 1},
    {MINING_COL_JUDGE, "Judge", "Judge", 1},
    {MINING_COL_VALUE, "Value", "Value", 1},
    {MINING_COL_THRESHOLDMAX, "ThresholdMax", "ThresholdMax", 1},
    {MINING_COL_BREAKAGE, "Breakage", "Breakage", 1},
    {MINING_COL_LINEID, "LineId", "LineId", 1},
    {MINING_COL_IPADDRESS, "ColNameIpAddress", "ColNoIpAddress", 29},
    {MINING_COL_MODELNAME, "ColNameModelName", "ColNoModelName", 30},
    {MINING_COL_FEATURETYPE, "ColNameFeatureType", "ColNoFeatureType", 31},
    {MINING_COL_KREMDAXFILENAME, "ColNameKremdaxFileName", "ColNoKremdaxFileName", 1},
};
const COLUMN_PATTERN s_aImpactColumn[] = {
    {MINING_COL_IMPACT + IMPACT_COL_DATANO, "Impact%dDataNo"},
    {MINING_COL_IMPACT + IMPACT_COL_FEATURE, "Impact%dFeature"},
    {MINING_COL_IMPACT + IMPACT_COL_VALUE, "Impact%dValue"},
};

const COLUMN_KEY s_aSettingColumn[] = {
    {SETTING_COL_WORKID, "WorkId", "WorkId", 1},
    {SETTING_COL_DATETIME, "DateTime", "DateTime", 1},
    {SETTING_COL_OPNO, "OpNo", "OpNo", 1},
    {SETTING_COL_MEASUREITEM, "MeasureItem", "MeasureItem", 1},
    {SETTING_COL_MEASUREITEMNAME, "MeasureItemName", "MeasureItemName", 1},
    {SETTING_COL_NGBIT, "NgBit", "NgBit", 1},
    {SETTING_COL_RESULTID, "ResultId", "ResultId", 1},
    {SETTING_COL_DATAITEM, "DataItem", "DataItem", 1},
    {SETTING_COL_CNCNO, "CncNo", "CncNo", 1},
    {SETTING_COL_IPADDRESS, "ColNameIpAddress", "ColNoIpAddress", 32},
    {SETTING_COL_MODELNAME, "ColNameModelName", "ColNoModelName", 33},
    {SETTING_COL_FEATURETYPE, "ColNameFeatureType", "ColNoFeatureType", 34},
    {SETTING_COL_KREMDAXFILENAME, "ColNameKremdaxFileName", "ColNoKremdaxFileName", 1},
    {SETTING_COL_TOOLNO, "ColNameToolNo", "ColNoToolNo", 35},
};
const COLUMN_PATTERN s_aFeatureColumn[] = {
    {SETTING_COL_FEATURE + FEATURE_COL_ENABLE, "Feature%dEnable"},
    {SETTING_COL_FEATURE + FEATURE_COL_NAME, "Feature%dName"},
    {SETTING_COL_FEATURE + FEATURE_COL_JUDGE, "Feature%dJudge"},
    {SETTING_COL_FEATURE + FEATURE_COL_JUDGEKIND, "Feature%dJudgeKind"},
    {SETTING_COL_FEATURE + FEATURE_COL_VALUE, "Feature%dValue"},
    {SETTING_COL_FEATURE + FEATURE_COL_MIN, "Feature%dMin"},
    {SETTING_COL_FEATURE + FEATURE_COL_MAX, "Feature%dMax"},
};

const COLUMN_KEY s_aProductColumn[] = {
    {PRODUCT_COL_DATETIME, "ColNameDateTime", "ColNoDateTime", 1},
    {PRODUCT_COL_TOOLNO, "ColNameToolNo", "ColNoToolNo", 2},
    {PRODUCT_COL_TOOLCOUNTS, "ColNameToolCounts", "ColNoToolCounts", 3},
    {PRODUCT_COL_WORKCOUNTS, "ColNameWorkCounts", "ColNoWorkCounts", 4},
    {PRODUCT_COL_WORKTYPE, "ColNameWorkType", "ColNoWorkType", 5},
    {PRODUCT_COL_WORKSERIAL, "ColNameWorkSerial", "ColNoWorkSerial", 6},
    {PRODUCT_COL_CUSTOMMACROVAL1, "ColNameCustomMacroVal1", "ColNoCustomMacroVal1", 7},
    {PRODUCT_COL_CUSTOMMACROVAL2, "ColNameCustomMacroVal2", "ColNoCustomMacroVal2", 8},
};

// The columns of one data kind.
struct COLUMN_LAYOUT
{
    const COLUMN_KEY *pFixed;
    int nFixed;
    const COLUMN_PATTERN *pPattern;
    int nPattern; // keys per group
    int nGroups;
    int nStride;
};

template <typename T, size_t N> constexpr int CountOf(const T (&)[N])
{
    return (int)N;
}

BOOL GetColumnLayout(int nKind, COLUMN_LAYOUT *pLayout)
{
    switch (nKind)
    {
    case COLLECT_MINING:
        *pLayout = {s_aMiningColumn, CountOf(s_aMiningColumn), s_aImpactColumn, CountOf(s_aImpactColumn), 5,
                    IMPACT_COL_COUNT};
        return TRUE;
    case COLLECT_SETTING1:
    case COLLECT_SETTING2:
    case COLLECT_SETTING3:
    case COLLECT_SETTING4:
        *pLayout = {s_aSettingColumn, CountOf(s_aSettingColumn), s_aFeatureColumn, CountOf(s_aFeatureColumn), 3,
                    FEATURE_COL_COUNT};
        return TRUE;
    case COLLECT_PRODUCTINFO:
        *pLayout = {s_aProductColumn, CountOf(s_aProductColumn), NULL, 0, 0, 0};
        return TRUE;
    default:
        return FALSE;
    }
}

// The file's 1-based number made 0-based. INT_MIN (where the conversion
// saturates) wraps to INT_MAX as two's complement does, by unsigned
// arithmetic rather than a signed overflow.
int ZeroBased(int nNumber)
{
    return (int)((unsigned int)nNumber - 1u);
}

LPCSTR DefaultFileName(int nKind)
{
    if (nKind == COLLECT_MINING)
    {
        return "Quelt";
    }
    return nKind == COLLECT_PRODUCTINFO ? "ProductInfo" : "Score";
}

// A second byte of a CP932 double-byte character.
BOOL IsTrailByte(unsigned char c)
{
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

// Table and column names are placed into statements as they are, so only a
// name that cannot end the identifier early is admitted: letters, digits,
// '_', '$' and double-byte characters (with one inner '.' in a table name),
// or a name wholly inside backticks with none within. The walk is
// character-wise: 0x60 is a valid second byte (as in 0x83 0x60), and a lead
// byte before a byte that cannot follow it would leave that byte to stand
// alone in the server's eyes, so it is refused.
BOOL IsSqlName(LPCSTR pszName, BOOL bTable)
{
    const unsigned char *p = (const unsigned char *)pszName;
    if (*p == '\0')
    {
        return TRUE;
    }
    BOOL bQuoted = (*p == '`');
    size_t nLen = strlen(pszName);
    if (bQuoted)
    {
        if (nLen < 3 || p[nLen - 1] != '`')
        {
            return FALSE;
        }
    }
    int nDots = 0;
    size_t nEnd = bQuoted ? nLen - 1 : nLen;
    for (size_t i = bQuoted ? 1 : 0; i < nEnd;)
    {
        unsigned char c = p[i];
        if (IsCp932LeadByte(c))
        {
            if (Cp932CharLengthN(pszName + i, nEnd - i) != 2 || !IsTrailByte(p[i + 1]))
            {
                return FALSE;
            }
            i += 2;
            continue;
        }
        if (bQuoted)
        {
            if (c == '`')
            {
                return FALSE;
            }
        }
        else if (c == '.')
        {
            if (!bTable || ++nDots > 1 || i == 0 || i == nLen - 1)
            {
                return FALSE;
            }
        }
        else if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$'))
        {
            return FALSE;
        }
        i++;
    }
    return TRUE;
}

// Moves the keys of one model. Text keys are given their field's width, so
// a long value can never run past it; in mode 0 a value that does not fit,
// or a table or column name that is not a plain SQL name, is refused: the
// field is emptied, one line names the file, the section and the key (never
// the value: it may be the password), and the load fails. A cut host,
// password, folder or table name would quietly aim the system at the wrong
// target.
enum
{
    NAME_NONE,
    NAME_TABLE,
    NAME_COLUMN
};

class CExchange
{
public:
    CExchange(int nMode, CIniFile *pIniFile, LPCSTR pszFile, BOOL *pbRefused)
        : m_nMode(nMode), m_pIniFile(pIniFile), m_pszFile(pszFile != NULL ? pszFile : ""), m_pbRefused(pbRefused)
    {
    }

    void Text(LPCSTR pszSection, LPCSTR pszKey, char *pszField, size_t nSize, LPCSTR pszDefault, int nName = NAME_NONE)
    {
        BOOL bFits = m_pIniFile->Exchange(m_nMode, pszSection, pszKey, pszField, VALUE_PSTR, pszDefault, nSize);
        if (m_nMode != 0)
        {
            return;
        }
        if (!bFits)
        {
            Refuse("初期化パラメータ長さ異常：File = %s, Section = %s, Key = %s", pszSection, pszKey, pszField);
        }
        else if (nName != NAME_NONE && !IsSqlName(pszField, nName == NAME_TABLE))
        {
            Refuse("初期化パラメータ名称異常：File = %s, Section = %s, Key = %s", pszSection, pszKey, pszField);
        }
    }

    // One of the two column sections: the fixed columns first, then the
    // patterned groups, group by group.
    void Columns(const COLUMN_LAYOUT &tLayout, COLLECT_PARAM *pParam, BOOL bNumbers)
    {
        for (int c = 0; c < tLayout.nFixed; c++)
        {
            const COLUMN_KEY &tKey = tLayout.pFixed[c];
            Column(pParam, bNumbers, tKey.nIndex, bNumbers ? tKey.pszNoKey : tKey.pszNameKey, tKey.nDefault);
        }
        CString strKey;
        for (int n = 1; n <= tLayout.nGroups; n++)
        {
            for (int c = 0; c < tLayout.nPattern; c++)
            {
                strKey.Format(tLayout.pPattern[c].pszKey, n);
                Column(pParam, bNumbers, tLayout.pPattern[c].nIndex + tLayout.nStride * (n - 1), strKey, 1);
            }
        }
    }

private:
    void Column(COLLECT_PARAM *pParam, BOOL bNumbers, int nIndex, LPCSTR pszKey, int nDefault)
    {
        if (bNumbers)
        {
            m_pIniFile->Exchange(m_nMode, SECTION_COLNO, pszKey, &pParam->CsvColNo[nIndex], VALUE_INT, &nDefault);
        }
        else
        {
            Text(SECTION_COLNAME, pszKey, pParam->ColName[nIndex], COLNAME_SIZE, "", NAME_COLUMN);
        }
    }

    void Refuse(LPCSTR pszFormat, LPCSTR pszSection, LPCSTR pszKey, char *pszField)
    {
        pszField[0] = '\0';
        *m_pbRefused = TRUE;
        CDailyLogManagerS::GetInstance()->WriteLog(LOG_ERROR, pszFormat, m_pszFile, pszSection, pszKey);
    }

    int m_nMode;
    CIniFile *m_pIniFile;
    LPCSTR m_pszFile;
    BOOL *m_pbRefused;
};

} // namespace

PARAMETER *GetParameter()
{
    static PARAMETER s_parameter;
    return &s_parameter;
}

PARAMETER::PARAMETER() : m_pszCheckFile(NULL), m_bRefused(FALSE)
{
    memset(&DbParam, 0, sizeof(DbParam));
    memset(CollectParam, 0, sizeof(CollectParam));
}

PARAMETER::~PARAMETER()
{
    for (int i = 0; i < COLLECT_COUNT; i++)
    {
        CollectParam[i].ColName = NULL;
        CollectParam[i].CsvColNo = NULL;
        ColNameMem[i].Free();
        CsvColNoMem[i].Free();
    }
}

int PARAMETER::LoadParameter()
{
    for (int i = 0; i < COLLECT_COUNT; i++)
    {
        // A second load finds the blocks held: Init and Alloc refuse, Clear
        // empties the same blocks, and the readers' addresses stay valid.
        ColNameMem[i].Init(MEMKIND_HEAP, NULL, 0, NULL);
        ColNameMem[i].Alloc((SIZE_T)ColumnCount[i] * COLNAME_SIZE);
        ColNameMem[i].Clear();
        CsvColNoMem[i].Init(MEMKIND_HEAP, NULL, 0, NULL);
        CsvColNoMem[i].Alloc((SIZE_T)ColumnCount[i] * sizeof(int));
        CsvColNoMem[i].Clear();
        CollectParam[i].ColName = (char(*)[COLNAME_SIZE])ColNameMem[i].GetPtr();
        CollectParam[i].CsvColNo = (int *)CsvColNoMem[i].GetPtr();
        if (CollectParam[i].ColName == NULL || CollectParam[i].CsvColNo == NULL)
        {
            return 1;
        }
    }
    return LoadIniFiles() ? 0 : 1;
}

BOOL PARAMETER::LoadIniFiles()
{
    m_bRefused = FALSE;
    CString strFile;
    strFile.Format("%s%s", (LPCSTR)GetAppFilePath(NULL), DB_FILE);
    EnsureFile(strFile);
    BOOL bResult;
    {
        CIniFile IniFile;
        bResult = IniFile.Read(strFile);
        m_pszCheckFile = DB_FILE;
        ReadDbSection(0, &DbParam, &IniFile);
    }

    CString strTmpPath = GetAppFilePath("Tmp");
    for (int i = 0; i < COLLECT_COUNT; i++)
    {
        strFile.Format("%s/%s", (LPCSTR)GetAppFilePath(PARAM_FOLDER), ParamFileName[i]);
        CString strLogName;
        strLogName.Format("%s/%s", PARAM_FOLDER, ParamFileName[i]);
        EnsureFile(strFile);

        // A model of its own for each file: a file that cannot be read must
        // not hand its block the sections of the file read before it.
        CIniFile IniFile;
        if (!IniFile.Read(strFile))
        {
            CDailyLogManagerS::GetInstance()->WriteLog(LOG_ERROR, "初期化パラメータ読込異常：File = %s",
                                                       (LPCSTR)strLogName);
        }
        m_pszCheckFile = strLogName;
        COLLECT_PARAM *pParam = &CollectParam[i];
        ReadCollectSection(0, i, pParam, &IniFile);
        m_pszCheckFile = NULL;

        for (int n = 0; n < ColumnCount[i]; n++)
        {
            pParam->CsvColNo[n] = ZeroBased(pParam->CsvColNo[n]);
        }
        pParam->CsvSingleDataRow = ZeroBased(pParam->CsvSingleDataRow);
        pParam->CsvReportDataRow = ZeroBased(pParam->CsvReportDataRow);
        // The mining sub-paths stay as read: an empty one is reported by
        // the collector as a missing input folder.
        if (pParam->DataPath[0] == '\0' && (size_t)strTmpPath.GetLength() < sizeof(pParam->DataPath))
        {
            strcpy(pParam->DataPath, strTmpPath);
        }
    }
    m_pszCheckFile = NULL;
    return bResult && !m_bRefused;
}

void PARAMETER::ReadDbSection(int nMode, DB_PARAM *pParam, CIniFile *pIniFile)
{
    CExchange ex(nMode, pIniFile, m_pszCheckFile, &m_bRefused);
    const DWORD nDefault = 3306;
    ex.Text(SECTION_DB, "Host", pParam->Host, sizeof(pParam->Host), "localhost");
    ex.Text(SECTION_DB, "User", pParam->User, sizeof(pParam->User), DEFAULT_DB_USER);
    ex.Text(SECTION_DB, "Password", pParam->Password, sizeof(pParam->Password), "");
    ex.Text(SECTION_DB, "DbName", pParam->DbName, sizeof(pParam->DbName), "db_jov");
    pIniFile->Exchange(nMode, SECTION_DB, "DbPortNo", &pParam->DbPortNo, VALUE_UINT, &nDefault);
}

void PARAMETER::ReadCollectSection(int nMode, int nKind, COLLECT_PARAM *pParam, CIniFile *pIniFile)
{
    CExchange ex(nMode, pIniFile, m_pszCheckFile, &m_bRefused);
    CString strSection = SECTION_COLLECT;
    CString strDefault = GetAppFilePath("Tmp");
    int nDefault;
    const BOOL bDefault = FALSE;
    const DWORD dwFilesInFolder = 2000;

    ex.Text(strSection, "DataPath", pParam->DataPath, sizeof(pParam->DataPath), strDefault);
    pIniFile->Exchange(nMode, strSection, "FileMove", &pParam->FileMove, VALUE_BOOL, &bDefault);
    ex.Text(strSection, "MovePath", pParam->MovePath, sizeof(pParam->MovePath), strDefault);
    nDefault = 0;
    pIniFile->Exchange(nMode, strSection, "UpFolderCopy", &pParam->UpFolderCopy, VALUE_INT, &nDefault);
    pIniFile->Exchange(nMode, strSection, "FilesInFolder", &pParam->FilesInFolder, VALUE_UINT, &dwFilesInFolder);
    ex.Text(strSection, "DBTableName", pParam->DBTableName, sizeof(pParam->DBTableName), "", NAME_TABLE);
    nDefault = 1;
    pIniFile->Exchange(nMode, strSection, "CsvSingleDataRow", &pParam->CsvSingleDataRow, VALUE_INT, &nDefault);
    pIniFile->Exchange(nMode, strSection, "CsvReportDataRow", &pParam->CsvReportDataRow, VALUE_INT, &nDefault);

    COLUMN_LAYOUT tLayout;
    if (!GetColumnLayout(nKind, &tLayout))
    {
        return;
    }
    ex.Text(strSection, "FileName", pParam->FileName, sizeof(pParam->FileName), DefaultFileName(nKind));
    if (nKind == COLLECT_MINING)
    {
        char *apszSub[] = {pParam->DataPathSub1, pParam->DataPathSub2, pParam->DataPathSub3, pParam->DataPathSub4,
                           pParam->DataPathSub5};
        CString strKey;
        for (int n = 0; n < CountOf(apszSub); n++)
        {
            strKey.Format("DataPathSub%d", n + 1);
            ex.Text(strSection, strKey, apszSub[n], sizeof(pParam->DataPathSub1), strDefault);
        }
    }
    ex.Columns(tLayout, pParam, FALSE);
    ex.Columns(tLayout, pParam, TRUE);
}

void PARAMETER::EnsureFile(CString strPath)
{
    CFileFind filefind;
    if (filefind.FindFile(strPath))
    {
        return;
    }
    // Owner-only, since Plovante.ini holds the database password; created
    // empty, so no text-mode stream is needed. O_EXCL and O_NOFOLLOW: a
    // name that appeared meanwhile, or a planted link, is left alone.
    std::string strDisk;
    if (!PathToDisk(strPath, strDisk))
    {
        return;
    }
    int fd = open(strDisk.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
    {
        close(fd);
    }
}

void PARAMETER::CreateFolder(CString strCreatePath)
{
    CreateDirectoryA(strCreatePath, NULL);
}
