// The folder chooser of the window layer.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

// A modal folder chooser owned by hWndOwner and titled pszTitle; the chosen
// folder in CP932 without a trailing separator. FALSE when the user cancels
// or the folder has no CP932 name.
BOOL UiChooseFolder(HWND hWndOwner, LPCSTR pszTitle, CString &strFolder);
// Tests: what the headless chooser answers (a UTF-8 path), NULL for cancel.
void SetHeadlessFolderChoice(const char *pszUtf8);
