/*
 * Finds the handler for a message by walking static tables from the object's own class towards the
 * root and calling the first row that matches. A command takes the same path, packed into a
 * WM_COMMAND word first. The virtual GetMessageMap picks the starting table, and pfnGetBaseMap
 * leads from each table to the next.
 */
#include "platform/ui/msgmap.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP *CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY s_aEntries[] = {{0, 0, 0, NULL}};
    // The root of the chain: its one row matches nothing and its NULL base ends the walk.
    static const AFX_MSGMAP s_map = {NULL, s_aEntries};
    return &s_map;
}

const AFX_MSGMAP *CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void *pExtra, void *pHandlerInfo)
{
    UNREFERENCED_PARAMETER(pExtra);
    UNREFERENCED_PARAMETER(pHandlerInfo);
    LRESULT lResult = 0;
    // LOWORD gets the id back in DispatchMessageMap: nID 0xE100 with nCode 1 is packed as 0x1E100
    // and read as 0xE100.
    return DispatchMessageMap(WM_COMMAND, static_cast<WPARAM>((nID & 0xFFFFu) | (static_cast<UINT>(nCode) << 16)), 0,
                              &lResult);
}

BOOL CCmdTarget::DispatchMessageMap(UINT nMsg, WPARAM wParam, LPARAM lParam, LRESULT *pResult)
{
    // Every WM_CTLCOLORxxx is handled under the one WM_CTLCOLOR entry.
    UINT nKey = (nMsg >= WM_CTLCOLORMSGBOX && nMsg <= WM_CTLCOLORSTATIC) ? WM_CTLCOLOR : nMsg;
    UINT nID = LOWORD(wParam);
    for (const AFX_MSGMAP *pMap = GetMessageMap(); pMap != NULL;
         pMap = pMap->pfnGetBaseMap != NULL ? pMap->pfnGetBaseMap() : NULL)
    {
        for (const AFX_MSGMAP_ENTRY *pEntry = pMap->lpEntries; pEntry->pfn != NULL; ++pEntry)
        {
            if (pEntry->nMessage != nKey)
                continue;
            if (nKey == WM_COMMAND && (nID < pEntry->nID || nID > pEntry->nLastID))
                continue;
            *pResult = pEntry->pfn(this, nMsg, wParam, lParam);
            return TRUE;
        }
    }
    return FALSE;
}
