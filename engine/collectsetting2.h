// The setting 2 data collector: one file per pass from its input folder
// (DataPath, block 2 of the parameter store), parsed from its last line into
// a SETTING_DATA record for the database writer. Its operations are those
// of CCollectSetting; this class gives its table values.
#pragma once

#include "engine/collectsetting.h"

class CCollectSETTING2 : public CCollectSetting<CCollectSETTING2>
{
public:
    // An ASCII digit: the database writer's tags use full-width digits;
    // both forms are part of the log format.
    static constexpr const char *TAG = "[設定2データ]";
    static constexpr int PARAM_INDEX = COLLECT_SETTING2;
    static constexpr int LOG_INDEX = LOG_SETTING2;
    static constexpr int LAMP_INDEX = LAMP_SETTING2;
    static constexpr DWORD PASS_INTERVAL = 1000;

    static CCollectSETTING2 *GetInstance();
    ~CCollectSETTING2() override;

protected:
    CCollectSETTING2() = default;
};
