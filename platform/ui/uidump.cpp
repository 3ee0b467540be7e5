/*
 * Writes what a window's list boxes and static controls hold to a file. EnumChildWindows calls
 * Collect for the child windows, and each call appends to one string passed through lParam. The
 * file is opened only after that, so it is written in one go.
 */
#include "platform/ui/uidump.h"

#include "platform/codepage.h"
#include "platform/ui/wnd.h"
#include "platform/ui/wndstate.h"

#include <cstdio>
#include <string>

namespace
{

std::string Utf8(const CString &str)
{
    return Cp932ToUtf8Lossy(str.GetString(), static_cast<size_t>(str.GetLength()));
}

BOOL Collect(HWND hWnd, LPARAM lParam)
{
    std::string *pOut = reinterpret_cast<std::string *>(lParam);
    CWndState *pState = UiFindState(hWnd);
    // TRUE continues the enumeration, so a window without state is skipped and the later ones are
    // still recorded.
    if (pState == NULL)
        return TRUE;
    char szHead[64];
    if (pState->nKind == UI_KIND_LISTBOX)
    {
        snprintf(szHead, sizeof(szHead), "list %d %zu\n", pState->nID, pState->listItems.size());
        *pOut += szHead;
        for (const CString &str : pState->listItems)
        {
            *pOut += Utf8(str);
            *pOut += '\n';
        }
    }
    else if (pState->nKind == UI_KIND_STATIC)
    {
        PAINT_COLORS colors{};
        CWnd *pWnd = CWnd::FromHandle(hWnd);
        if (pWnd == NULL || !pWnd->GetPaintColors(&colors))
            return TRUE;
        snprintf(szHead, sizeof(szHead), "static %d %02X%02X%02X ", pState->nID, GetRValue(colors.crBack),
                 GetGValue(colors.crBack), GetBValue(colors.crBack));
        *pOut += szHead;
        *pOut += Utf8(pState->strText);
        *pOut += '\n';
    }
    return TRUE;
}

} // namespace

BOOL UiWriteDump(HWND hWndMain, const char *pszPath)
{
    std::string strOut;
    EnumChildWindows(hWndMain, Collect, reinterpret_cast<LPARAM>(&strOut));
    FILE *pFile = fopen(pszPath, "wb");
    if (pFile == NULL)
        return FALSE;
    BOOL bOk = fwrite(strOut.data(), 1, strOut.size(), pFile) == strOut.size();
    // fclose comes first so that the file is closed even after a short write; it also reports a
    // failure to flush buffered data.
    return fclose(pFile) == 0 && bOk;
}
