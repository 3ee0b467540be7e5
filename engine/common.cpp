#include "engine/common.h"

#include "library/system.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/mbcs.h"
#include "platform/message.h"

#include <cstring>

// The framework's application object lives in the window layer, which the
// engine does not link: weak, so that without it (the engine's own tests and
// tools) there is simply no application name.
LPCSTR AfxGetAppName() __attribute__((weak));

namespace
{

// The process-wide cache; zero-initialised before any code runs, so the
// first call from any thread finds it empty and unlocked.
APP_FOLDER_CACHE g_appFolder;

} // namespace

CString GetAppFolder(APP_FOLDER_CACHE *pCache, BOOL bAddSeparator)
{
    CString strEnvPath;
    // A compare-exchange of 0 with 0 changes nothing but orders the read of
    // the flag before the read of the text it publishes.
    if (InterlockedCompareExchange(&pCache->nFilled, 0, 0) != 0)
    {
        strEnvPath = pCache->szFolder;
    }
    else
    {
        while (InterlockedCompareExchange(&pCache->nLock, 1, 0) != 0)
        {
            Sleep(10);
        }
        if (InterlockedCompareExchange(&pCache->nFilled, 0, 0) == 0)
        {
            GetAppDirectory(pCache->szFolder, 0);
            InterlockedExchange(&pCache->nFilled, TRUE);
        }
        strEnvPath = pCache->szFolder;
        InterlockedExchange(&pCache->nLock, 0);
    }
    if (bAddSeparator)
    {
        strEnvPath += "/";
    }
    return strEnvPath;
}

CString GetAppFilePath(APP_FOLDER_CACHE *pCache, LPCSTR pszName)
{
    CString strPath = GetAppFolder(pCache, FALSE);
    if (pszName != NULL)
    {
        strPath += pszName;
    }
    return strPath;
}

CString GetAppFolder(BOOL bAddSeparator)
{
    return GetAppFolder(&g_appFolder, bAddSeparator);
}

CString GetAppFilePath(LPCSTR pszName)
{
    return GetAppFilePath(&g_appFolder, pszName);
}

BOOL IsFolderExist(CString strPath)
{
    return PathFileExistsA(strPath) && PathIsDirectoryA(strPath);
}

void GetExeBaseFolder(char *pszFolder)
{
    LPCSTR pszAppName = AfxGetAppName != NULL ? AfxGetAppName() : NULL;
    GetExeBaseFolder(pszAppName, pszFolder);
}

void GetExeBaseFolder(LPCSTR pszAppName, char *pszFolder)
{
    pszFolder[0] = '\0';
    CString strExeName = pszAppName;
    size_t nNameLen = (size_t)strExeName.GetLength();
    if (nNameLen == 0)
    {
        return;
    }
    char szExePath[MAX_PATH] = {0};
    GetModuleFileNameA(NULL, szExePath, MAX_PATH);
    PathRemoveFileSpecA(szExePath);

    // Separators are found byte by byte, as the folder names were given.
    LPCSTR pszComponent = szExePath;
    for (;;)
    {
        LPCSTR pszEnd = strchr(pszComponent, '/');
        size_t nLen = pszEnd != NULL ? (size_t)(pszEnd - pszComponent) : strlen(pszComponent);
        if (nLen >= nNameLen &&
            _mbsnbicmp((const unsigned char *)pszComponent, (const unsigned char *)(LPCSTR)strExeName, nNameLen) == 0)
        {
            // szExePath holds at most 259 bytes, so the copy and its NUL fit.
            size_t nCopy = (size_t)(pszComponent + nLen - szExePath);
            _mbsnbcpy((unsigned char *)pszFolder, (const unsigned char *)szExePath, nCopy);
            pszFolder[nCopy] = '\0';
            return;
        }
        if (pszEnd == NULL)
        {
            return;
        }
        pszComponent = pszEnd + 1;
    }
}

void PostViewMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    HWND hView = GetActiveViewWindow();
    if (hView != NULL)
    {
        PostMessage(hView, uMsg, wParam, lParam);
    }
}

BOOL UpdateDocViews(LPARAM lHint)
{
    UpdateActiveDocument(lHint);
    return TRUE;
}
