// The parameter store: the database connection settings of Plovante.ini and
// one block per collector from the six INI files of the Param folder.
// Filled once by LoadParameter on the GUI thread before any collector or the
// database writer starts; read without a lock afterwards, written never.
#pragma once

#include "library/memmanager.h"
#include "platform/strings.h"
#include "platform/types.h"

class CIniFile;

// Block indexes of CollectParam (and of the two constant tables below).
#define COLLECT_MINING 0
#define COLLECT_SETTING1 1
#define COLLECT_SETTING2 2
#define COLLECT_SETTING3 3
#define COLLECT_SETTING4 4
#define COLLECT_PRODUCTINFO 5
#define COLLECT_COUNT 6

// Width of one slot of a ColName table: at most 29 bytes and the NUL.
#define COLNAME_SIZE 30

// Indexes of the column tables (ColName and CsvColNo) by data kind. The
// parsers take CSV columns and the database writer takes column names by
// these indexes.
enum
{
    MINING_COL_WORKID = 0,
    MINING_COL_DATETIME = 1,
    MINING_COL_OPNO = 2,
    MINING_COL_ONO = 3,
    MINING_COL_TOOLNO = 4,
    MINING_COL_TOOLID = 5,
    MINING_COL_TOOLCOUNT = 6,
    MINING_COL_JUDGE = 7,
    MINING_COL_VALUE = 8,
    MINING_COL_THRESHOLDMAX = 9,
    MINING_COL_BREAKAGE = 10,
    MINING_COL_LINEID = 11,
    MINING_COL_IMPACT = 12, // impact n (0 to 4): + 3n DataNo, + 3n + 1 Feature, + 3n + 2 Value
    MINING_COL_IPADDRESS = 27,
    MINING_COL_MODELNAME = 28,
    MINING_COL_FEATURETYPE = 29,
    MINING_COL_KREMDAXFILENAME = 30,
    MINING_COL_COUNT = 31
};

enum
{
    SETTING_COL_WORKID = 0,
    SETTING_COL_DATETIME = 1,
    SETTING_COL_OPNO = 2,
    SETTING_COL_MEASUREITEM = 3,
    SETTING_COL_MEASUREITEMNAME = 4,
    SETTING_COL_NGBIT = 5,
    SETTING_COL_RESULTID = 6,
    SETTING_COL_DATAITEM = 7,
    SETTING_COL_FEATURE = 8, // feature n (0 to 2): + 7n Enable, Name, Judge, JudgeKind, Value, Min, Max
    SETTING_COL_CNCNO = 29,
    SETTING_COL_IPADDRESS = 30,
    SETTING_COL_MODELNAME = 31,
    SETTING_COL_FEATURETYPE = 32,
    SETTING_COL_KREMDAXFILENAME = 33,
    SETTING_COL_TOOLNO = 34,
    SETTING_COL_COUNT = 35
};

// Offsets within one feature's group of seven columns.
enum
{
    FEATURE_COL_ENABLE = 0,
    FEATURE_COL_NAME = 1,
    FEATURE_COL_JUDGE = 2,
    FEATURE_COL_JUDGEKIND = 3,
    FEATURE_COL_VALUE = 4,
    FEATURE_COL_MIN = 5,
    FEATURE_COL_MAX = 6,
    FEATURE_COL_COUNT = 7
};

// Offsets within one impact's group of three columns.
enum
{
    IMPACT_COL_DATANO = 0,
    IMPACT_COL_FEATURE = 1,
    IMPACT_COL_VALUE = 2,
    IMPACT_COL_COUNT = 3
};

enum
{
    PRODUCT_COL_DATETIME = 0,
    PRODUCT_COL_TOOLNO = 1,
    PRODUCT_COL_TOOLCOUNTS = 2,
    PRODUCT_COL_WORKCOUNTS = 3,
    PRODUCT_COL_WORKTYPE = 4,
    PRODUCT_COL_WORKSERIAL = 5,
    PRODUCT_COL_CUSTOMMACROVAL1 = 6,
    PRODUCT_COL_CUSTOMMACROVAL2 = 7,
    PRODUCT_COL_COUNT = 8
};

// File of each block in the Param folder, and its number of columns.
inline constexpr const char *ParamFileName[COLLECT_COUNT] = {"MiningData.ini",   "Setting1Data.ini",
                                                             "Setting2Data.ini", "Setting3Data.ini",
                                                             "Setting4Data.ini", "ProductInfoData.ini"};
inline constexpr int ColumnCount[COLLECT_COUNT] = {MINING_COL_COUNT,  SETTING_COL_COUNT, SETTING_COL_COUNT,
                                                   SETTING_COL_COUNT, SETTING_COL_COUNT, PRODUCT_COL_COUNT};

// Section "DB" of Plovante.ini. Texts hold at most 29 bytes.
typedef struct _DB_PARAM
{
    char Host[30];
    char User[30];
    char Password[30];
    char DbName[30];
    DWORD DbPortNo;
} DB_PARAM;

// One collector's block. Folders hold at most 259 bytes. CSV numbers and
// the two row numbers are 0-based here (1-based in the file).
typedef struct _COLLECT_PARAM
{
    char DataPath[260];     // never empty after a load
    char DataPathSub1[260]; // Sub1 to Sub5: the mining block only
    char DataPathSub2[260];
    char DataPathSub3[260];
    char DataPathSub4[260];
    char DataPathSub5[260];
    char FileName[256]; // keyword a data file's name must contain
    BOOL FileMove;      // 0: rename in place with the suffix "_"
    char MovePath[260];
    int UpFolderCopy;
    DWORD FilesInFolder;
    char DBTableName[24];
    char (*ColName)[COLNAME_SIZE]; // ColumnCount slots, owned by PARAMETER::ColNameMem
    int CsvSingleDataRow;
    int CsvReportDataRow;
    int *CsvColNo; // ColumnCount entries, owned by PARAMETER::CsvColNoMem
} COLLECT_PARAM;

// The store. Only GetParameter makes one. Table and column names reach SQL
// unchanged, so LoadParameter admits only names that cannot change what a
// statement does (see parameter.cpp).
struct PARAMETER
{
    DB_PARAM DbParam;
    COLLECT_PARAM CollectParam[COLLECT_COUNT];
    CMemManager ColNameMem[COLLECT_COUNT];
    CMemManager CsvColNoMem[COLLECT_COUNT];

    PARAMETER();
    ~PARAMETER();
    PARAMETER(const PARAMETER &) = delete;
    PARAMETER &operator=(const PARAMETER &) = delete;

    PARAMETER *GetData()
    {
        return this;
    }

    // Allocates the column tables (reused by a second call) and reads the
    // seven INI files. 0 on success; 1 when Plovante.ini cannot be read, a
    // table cannot be allocated, or a value was refused (too long for its
    // field, or a table or column name that is not a plain SQL name): each
    // refusal writes one line to the error log.
    int LoadParameter();
    // The loading sequence; FALSE when Plovante.ini could not be read or a
    // value was refused. The six collector files are read in any case.
    BOOL LoadIniFiles();
    // Mode 0 reads the keys of section "DB" (defaults for missing ones),
    // mode 1 stores the fields into the model.
    void ReadDbSection(int nMode, DB_PARAM *pParam, CIniFile *pIniFile);
    // As ReadDbSection for the three sections of a collector file of data
    // kind nKind (a block index); a kind outside 0 to 5 exchanges only the
    // eight keys every kind has. The tables of pParam must be allocated.
    void ReadCollectSection(int nMode, int nKind, COLLECT_PARAM *pParam, CIniFile *pIniFile);
    // Creates an empty file when nothing (file or folder) of that name exists.
    void EnsureFile(CString strPath);
    void CreateFolder(CString strCreatePath);

private:
    // While LoadIniFiles runs: the file being read, as named in error lines,
    // and whether any value of the load was refused.
    LPCSTR m_pszCheckFile;
    BOOL m_bRefused;
};

// The one store, constructed on first use.
PARAMETER *GetParameter();
