// The setting 1 data collector: one file per pass from its input folder
// (DataPath, block 1 of the parameter store), parsed from its last line into
// a SETTING_DATA record for the database writer. Its operations are those
// of CCollectSetting; this class gives its table values.
#pragma once

#include "engine/collectsetting.h"

class CCollectSETTING1 : public CCollectSetting<CCollectSETTING1>
{
public:
    // A full-width digit, unlike the tags of settings 2 to 4.
    static constexpr const char *TAG = "[設定１データ]";
    static constexpr int PARAM_INDEX = COLLECT_SETTING1;
    static constexpr int LOG_INDEX = LOG_SETTING1;
    static constexpr int LAMP_INDEX = LAMP_SETTING1;
    static constexpr DWORD PASS_INTERVAL = 10;

    static CCollectSETTING1 *GetInstance();
    ~CCollectSETTING1() override;

protected:
    CCollectSETTING1() = default;
};
