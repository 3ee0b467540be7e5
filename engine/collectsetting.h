// The parser the four setting data collectors share: one SETTING_DATA
// record from the last line of a setting file.
#pragma once

#include "engine/datatypes.h"
#include "engine/parameter.h"
#include "platform/strings.h"

// Fills *pData from the file's last line by the block's CSV columns; 0 when
// the file cannot be opened or holds no line (*pData untouched).
BOOL ParseSettingFile(const CString &strFilePath, const COLLECT_PARAM *pParam, SETTING_DATA *pData);
