// The setting 4 data collector: one file per pass from its input folder
// (DataPath, block 4 of the parameter store), parsed from its last line into
// a SETTING_DATA record for the database writer. Its operations are those
// of CCollectSetting; this class gives its table values.
#pragma once

#include "engine/collectsetting.h"

class CCollectSETTING4 : public CCollectSetting<CCollectSETTING4>
{
public:
    // An ASCII digit: the database writer's tags use full-width digits;
    // both forms are part of the log format.
    static constexpr const char *TAG = "[設定4データ]";
    static constexpr int PARAM_INDEX = COLLECT_SETTING4;
    static constexpr int LOG_INDEX = LOG_SETTING4;
    static constexpr int LAMP_INDEX = LAMP_SETTING4;
    static constexpr DWORD PASS_INTERVAL = 2000;

    static CCollectSETTING4 *GetInstance();
    ~CCollectSETTING4() override;

protected:
    CCollectSETTING4() = default;
};
