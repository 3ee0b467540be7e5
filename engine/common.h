// Helpers the engine and the application shell share: paths beside the
// executable, a folder test, the installation's base folder, and the only
// two ways engine code reaches the window.
#pragma once

#include "platform/strings.h"
#include "platform/types.h"

// Posted to the active view by a collector: wParam a lamp index, lParam 1
// when all of the collector's input folders exist, 0 otherwise.
#define WM_LAMP_STATE 0x4402

// Lamp indexes: the same numbers as the collectors' log indexes.
#define LAMP_MINING 2
#define LAMP_SETTING1 3
#define LAMP_SETTING2 4
#define LAMP_SETTING3 5
#define LAMP_SETTING4 6
#define LAMP_PRODUCTINFO 7

// Cache of the executable's folder, filled at most once. A spin lock word
// guards only the first fill; nFilled is set after szFolder is complete and
// before the lock is released, so a reader that sees it set needs no lock.
struct APP_FOLDER_CACHE
{
    char szFolder[260];
    volatile LONG nFilled; // a BOOL, read and set by interlocked operations
    volatile LONG nLock;
};

// The executable's folder with its trailing '/', followed by pszName when it
// is not NULL; no separator is inserted. Any thread.
CString GetAppFilePath(LPCSTR pszName);
// A copy of the cached executable folder (ending with '/'); bAddSeparator
// appends one more '/'. Any thread.
CString GetAppFolder(BOOL bAddSeparator);
// TRUE when strPath exists and is a directory (trailing '/' allowed).
BOOL IsFolderExist(CString strPath);
// The installation's base folder: the executable's path up to the first
// component that begins with the application's name (case-insensitive),
// into a 260-byte buffer; "" when no component does.
void GetExeBaseFolder(char *pszFolder);
// The same for a given application name; "" when pszAppName is NULL or "".
void GetExeBaseFolder(LPCSTR pszAppName, char *pszFolder);
// Posts to the main frame's active view; nothing when there is no main
// window or no active view. Never blocks, never fails.
void PostViewMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
// Asks the main frame's active document to update its views with the hint
// number; nothing when there is none. Always TRUE.
BOOL UpdateDocViews(LPARAM lHint);

// The same path functions over a cache of the caller's own (the log set
// keeps one apart from the process-wide one).
CString GetAppFolder(APP_FOLDER_CACHE *pCache, BOOL bAddSeparator);
CString GetAppFilePath(APP_FOLDER_CACHE *pCache, LPCSTR pszName);
