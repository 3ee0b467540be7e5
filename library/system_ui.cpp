/*
 * Asks for a folder path, switches groups of child windows on or off by screen area, and converts
 * a window's rectangle to parent coordinates. The group switch packs its request into a
 * RECT_CHANGE on the stack and passes its address through EnumChildWindows, which finishes before
 * the record goes out of scope.
 */
#include "library/system_ui.h"

#include "platform/mbcs.h"
#include "platform/ui/shell.h"

#include <cstring>

namespace
{

struct RECT_CHANGE
{
    RECT rect;
    int nMode;
    int nValue;
};

BOOL ChangeIfInside(HWND hWnd, LPARAM lParam)
{
    const RECT_CHANGE *pChange = reinterpret_cast<const RECT_CHANGE *>(lParam);
    RECT rc;
    if (!GetWindowRect(hWnd, &rc))
        return TRUE;
    // Both rectangles are in screen coordinates. For an area from 10 to 110 across, a child ending
    // at 110 passes and one ending at 111 is skipped; TRUE keeps the enumeration going.
    if (rc.left < pChange->rect.left || rc.top < pChange->rect.top || rc.right > pChange->rect.right ||
        rc.bottom > pChange->rect.bottom)
        return TRUE;
    if (pChange->nMode == 1)
        EnableWindow(hWnd, pChange->nValue);
    else
        ShowWindow(hWnd, pChange->nValue != 0 ? SW_SHOW : SW_HIDE);
    return TRUE;
}

} // namespace

BOOL SelectFolder(HWND hWndOwner, char *pszFolder)
{
    if (pszFolder == NULL)
        return FALSE;
    CString strFolder;
    if (!UiChooseFolder(hWndOwner, "Please select folder.", strFolder) || strFolder.IsEmpty())
        return FALSE;
    // Room for the separator within 259 bytes; never half a character.
    size_t nLength = static_cast<size_t>(strFolder.GetLength());
    // A path of 258 bytes fits whole: with '/' and the terminator it fills all 260. From 259 on it
    // is cut.
    if (nLength >= MAX_PATH - 1)
        nLength = Cp932CutLength(strFolder.GetString(), MAX_PATH - 2);
    char szPath[MAX_PATH];
    memcpy(szPath, strFolder.GetString(), nLength);
    szPath[nLength] = '\0';
    // A CP932 trail byte is never '/', so testing the last byte alone is enough.
    if (nLength == 0 || szPath[nLength - 1] != '/')
    {
        szPath[nLength] = '/';
        szPath[nLength + 1] = '\0';
    }
    strcpy(pszFolder, szPath);
    return TRUE;
}

BOOL SetChildWindowsInRect(CWnd *pWnd, int nMode, int nValue, CWnd *pParent)
{
    if (pWnd == NULL)
        return FALSE;
    if (pParent == NULL)
    {
        pParent = pWnd->GetParent();
        if (pParent == NULL)
            pParent = pWnd;
    }
    RECT_CHANGE change;
    pWnd->GetWindowRect(&change.rect);
    change.nMode = nMode;
    change.nValue = nValue;
    return EnumChildWindows(pParent->m_hWnd, ChangeIfInside, reinterpret_cast<LPARAM>(&change));
}

BOOL GetChildRect(CWnd *pWnd, LPRECT pRect)
{
    if (pWnd == NULL || pRect == NULL)
        return FALSE;
    CWnd *pParent = pWnd->GetParent();
    if (pParent == NULL)
        return FALSE;
    pWnd->GetWindowRect(pRect);
    pParent->ScreenToClient(pRect);
    return TRUE;
}
