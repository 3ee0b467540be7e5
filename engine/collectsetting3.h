// The setting 3 data collector: one file per pass from its input folder
// (DataPath, block 3 of the parameter store), parsed from its last line into
// a SETTING_DATA record for the database writer. Its operations are those
// of CCollectSetting; this class gives its table values.
#pragma once

#include "engine/collectsetting.h"

class CCollectSETTING3 : public CCollectSetting<CCollectSETTING3>
{
public:
    // An ASCII digit: the database writer's tags use full-width digits;
    // both forms are part of the log format.
    static constexpr const char *TAG = "[設定3データ]";
    static constexpr int PARAM_INDEX = COLLECT_SETTING3;
    static constexpr int LOG_INDEX = LOG_SETTING3;
    static constexpr int LAMP_INDEX = LAMP_SETTING3;
    static constexpr DWORD PASS_INTERVAL = 2000;

    static CCollectSETTING3 *GetInstance();
    ~CCollectSETTING3() override;

protected:
    CCollectSETTING3() = default;
};
