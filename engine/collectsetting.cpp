#include "engine/collectsetting.h"

#include "engine/collectpass.h"
#include "library/csv.h"

BOOL ParseSettingFile(const CString &strFilePath, const COLLECT_PARAM *pParam, SETTING_DATA *pData)
{
    CCsvFile csvFile;
    const CCsv *pCsv = CollectReadLastLine(strFilePath, csvFile);
    if (pCsv == NULL)
    {
        return 0;
    }
    const CCsv &csv = *pCsv;

    const int *pCol = pParam->CsvColNo;
    SETTING_DATA &t = *pData;
    CopyTextField(t.WorkId, csv.GetString(pCol[SETTING_COL_WORKID]));
    CopyDateTimeField(t.DateTime, csv.GetString(pCol[SETTING_COL_DATETIME]));
    t.OpNo = csv.GetInt(pCol[SETTING_COL_OPNO]);
    t.MeasureItem = csv.GetInt(pCol[SETTING_COL_MEASUREITEM]);
    t.NgBit = csv.GetInt(pCol[SETTING_COL_NGBIT]);
    t.ResultId = csv.GetInt(pCol[SETTING_COL_RESULTID]);
    t.ToolNo = csv.GetInt(pCol[SETTING_COL_TOOLNO]);
    CopyTextField(t.MeasureItemName, csv.GetString(pCol[SETTING_COL_MEASUREITEMNAME]));
    CopyTextField(t.DataItem, csv.GetString(pCol[SETTING_COL_DATAITEM]));
    CopyTextField(t.CncNo, csv.GetString(pCol[SETTING_COL_CNCNO]));
    CopyTextField(t.IpAddress, csv.GetString(pCol[SETTING_COL_IPADDRESS]));
    CopyTextField(t.ModelName, csv.GetString(pCol[SETTING_COL_MODELNAME]));
    CopyTextField(t.FeatureType, csv.GetString(pCol[SETTING_COL_FEATURETYPE]));
    CopyTextField(t.KremdaxFileName, csv.GetString(pCol[SETTING_COL_KREMDAXFILENAME]));

    // Feature t takes the columns of feature 1 moved on by seven per
    // feature: files made for the installed equipment number them that way.
    for (int i = 0; i < 3; i++)
    {
        int nShift = FEATURE_COL_COUNT * i;
        const int *pFeature = pCol + SETTING_COL_FEATURE;
        FEATURE_DATA &f = t.Feature[i];
        f.Enable = csv.GetBool(CollectShiftColumn(pFeature[FEATURE_COL_ENABLE], nShift));
        CopyTextField(f.Name, csv.GetString(CollectShiftColumn(pFeature[FEATURE_COL_NAME], nShift)));
        f.Judge = JudgeField(csv.GetString(CollectShiftColumn(pFeature[FEATURE_COL_JUDGE], nShift)));
        f.JudgeKind = csv.GetInt(CollectShiftColumn(pFeature[FEATURE_COL_JUDGEKIND], nShift));
        f.Value = csv.GetDouble(CollectShiftColumn(pFeature[FEATURE_COL_VALUE], nShift));
        f.Min = csv.GetDouble(CollectShiftColumn(pFeature[FEATURE_COL_MIN], nShift));
        f.Max = csv.GetDouble(CollectShiftColumn(pFeature[FEATURE_COL_MAX], nShift));
    }
    return 1;
}
