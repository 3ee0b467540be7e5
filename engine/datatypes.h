// The three fixed-layout records a collector builds from one data file and
// the database writer turns into SQL. They travel through the ring queues as
// plain bytes: no base, no virtual operations, no pointers, so a queue
// element is exactly sizeof the record and both ends see the same layout.
//
// Text fields hold NUL-terminated CP932 text. They are filled only through
// CopyTextField / CopyDateTimeField, which never leave half a character at
// the end: the database, in its strict mode, refuses such a text and the
// whole record would be lost.
#pragma once

#include "platform/types.h"

#include <cstddef>

#define PRODUCT_INFO_ITEM_MAX 200

// One impact of a mining line.
typedef struct _IMPACT_DATA
{
    int DataNo;
    int Feature;
    double Value;
} IMPACT_DATA;

// One line of a mining data file.
typedef struct _MINING_DATA
{
    char WorkId[40];
    char DateTime[40]; // "_" removed
    int OpNo;
    int ONo;
    int ToolNo;
    char ToolId[10];
    int ToolCount;
    int Judge; // 0 for "OK", else 1
    double Value;
    double ThresholdMax;
    int Breakage; // 0 for "OK", else 1: nonzero means a breakage was predicted
    int LineId;
    char KremdaxFileName[256];
    char IpAddress[45];
    char ModelName[45];
    char FeatureType[45];
    IMPACT_DATA Impact[5];
} MINING_DATA;

// One feature of a setting line.
typedef struct _FEATURE_DATA
{
    int Enable;
    char Name[40];
    int Judge; // 0 for "OK", else 1
    int JudgeKind;
    double Value;
    double Min;
    double Max;
} FEATURE_DATA;

// One line of a setting data file; the same record for settings 1 to 4.
typedef struct _SETTING_DATA
{
    char WorkId[40];
    char DateTime[40]; // "_" removed
    int OpNo;
    int MeasureItem;
    char MeasureItemName[128];
    int NgBit; // an existing row is updated only when positive
    int ResultId;
    char DataItem[128];
    char CncNo[30];
    char KremdaxFileName[256];
    char IpAddress[45];
    char ModelName[45];
    char FeatureType[45];
    int ToolNo;
    FEATURE_DATA Feature[3];
} SETTING_DATA;

// One data line of a production-information file.
typedef struct _PRODUCT_INFO_ITEM
{
    char DateTime[40]; // underscores kept
    int ToolNo;
    int ToolCounts;
    int WorkCounts;
    int WorkType;
    char WorkSerial[16];
    double CustomMacroVal1;
    double CustomMacroVal2;
} PRODUCT_INFO_ITEM;

// One whole production-information file: the lines after its header.
// Only the first ToolNum items are filled; the rest stay zero.
typedef struct _PRODUCTS_INFO_DATA
{
    int ToolNum; // 0 to PRODUCT_INFO_ITEM_MAX
    PRODUCT_INFO_ITEM Item[PRODUCT_INFO_ITEM_MAX];
} PRODUCTS_INFO_DATA;

// The queue element sizes of the engine start depend on these.
static_assert(sizeof(IMPACT_DATA) == 16, "IMPACT_DATA layout");
static_assert(sizeof(FEATURE_DATA) == 80, "FEATURE_DATA layout");
static_assert(sizeof(PRODUCT_INFO_ITEM) == 88, "PRODUCT_INFO_ITEM layout");
static_assert(sizeof(MINING_DATA) == 608, "MINING_DATA is a 608-byte queue element");
static_assert(sizeof(SETTING_DATA) == 1024, "SETTING_DATA is a 1024-byte queue element");
static_assert(sizeof(PRODUCTS_INFO_DATA) == 17608, "PRODUCTS_INFO_DATA is a 17608-byte queue element");

// Copies at most nSize - 1 bytes of pszText into pszField and terminates it.
// The cut falls on a character boundary: a double-byte character that would
// straddle the limit is left out whole, and a lead byte that ends the text
// (a truncated or non-CP932 file) is not copied. NULL pszText gives "".
// nSize 0 writes nothing.
void CopyTextField(char *pszField, size_t nSize, LPCSTR pszText);

// As CopyTextField after removing every single-byte "_" from pszText; a
// 0x5F that is the second byte of a double-byte character stays.
void CopyDateTimeField(char *pszField, size_t nSize, LPCSTR pszText);

// The judgement of a column: 0 when the text is exactly "OK" (byte-wise,
// case-sensitive), 1 for anything else, NULL and "" included.
int JudgeField(LPCSTR pszText);

template <size_t N> inline void CopyTextField(char (&szField)[N], LPCSTR pszText)
{
    CopyTextField(szField, N, pszText);
}

template <size_t N> inline void CopyDateTimeField(char (&szField)[N], LPCSTR pszText)
{
    CopyDateTimeField(szField, N, pszText);
}
