/*
 * Keeps three lists of registered pointers, for strings, dialog templates and icons, and answers
 * lookups by id. One mutex guards all three lists. Searches run from the newest registration back,
 * so a later one overrides an earlier one with the same id. The resources are not copied and the
 * lock ends with each call, so they must outlive the pointers handed out.
 */
#include "platform/ui/resources.h"

#include <mutex>
#include <vector>

namespace
{

struct RESOURCE_TABLES
{
    std::mutex mtx;
    std::vector<const AFX_STRING_RESOURCE *> listStrings;
    std::vector<const DIALOG_TEMPLATE *> listDialogs;
    std::vector<const AFX_ICON_RESOURCE *> listIcons;
};

// Function-local: the application registers from its constructor, before main.
RESOURCE_TABLES &Tables()
{
    static RESOURCE_TABLES s_tables;
    return s_tables;
}

} // namespace

void AfxRegisterStringTable(const AFX_STRING_RESOURCE *pTable)
{
    if (pTable == NULL)
        return;
    RESOURCE_TABLES &t = Tables();
    std::lock_guard<std::mutex> lock(t.mtx);
    t.listStrings.push_back(pTable);
}

LPCSTR AfxGetResourceString(UINT nID)
{
    RESOURCE_TABLES &t = Tables();
    std::lock_guard<std::mutex> lock(t.mtx);
    for (auto it = t.listStrings.rbegin(); it != t.listStrings.rend(); ++it)
    {
        // A NULL text ends the table, not an id of 0. Within one table the first row with the id
        // wins, while between tables the last registered does.
        for (const AFX_STRING_RESOURCE *p = *it; p->pszText != NULL; ++p)
        {
            if (p->nID == nID)
                return p->pszText;
        }
    }
    return NULL;
}

BOOL AfxLoadString(UINT nID, CString &str)
{
    LPCSTR psz = AfxGetResourceString(nID);
    if (psz == NULL)
    {
        // A failed lookup clears str, so the caller does not keep its old contents.
        str.Empty();
        return FALSE;
    }
    str = psz;
    return TRUE;
}

void AfxRegisterDialogTemplate(const DIALOG_TEMPLATE *pTemplate)
{
    if (pTemplate == NULL)
        return;
    RESOURCE_TABLES &t = Tables();
    std::lock_guard<std::mutex> lock(t.mtx);
    t.listDialogs.push_back(pTemplate);
}

const DIALOG_TEMPLATE *AfxFindDialogTemplate(UINT nID)
{
    RESOURCE_TABLES &t = Tables();
    std::lock_guard<std::mutex> lock(t.mtx);
    for (auto it = t.listDialogs.rbegin(); it != t.listDialogs.rend(); ++it)
    {
        if ((*it)->nID == nID)
            return *it;
    }
    return NULL;
}

void MapDialogUnits(LPRECT pRect)
{
    if (pRect == NULL)
        return;
    // The base units of the form's 9-point font, fixed so that the form has
    // the same pixel geometry on every machine.
    pRect->left = MulDiv(pRect->left, 6, 4);
    // Each edge is rounded separately, so a width can differ from the same width scaled alone:
    // left 1 and right 2 become 2 and 3, a width of 1, where MulDiv(1, 6, 4) gives 2.
    pRect->right = MulDiv(pRect->right, 6, 4);
    pRect->top = MulDiv(pRect->top, 12, 8);
    pRect->bottom = MulDiv(pRect->bottom, 12, 8);
}

void AfxRegisterIcon(const AFX_ICON_RESOURCE *pIcon)
{
    if (pIcon == NULL)
        return;
    RESOURCE_TABLES &t = Tables();
    std::lock_guard<std::mutex> lock(t.mtx);
    t.listIcons.push_back(pIcon);
}

const AFX_ICON_RESOURCE *AfxFindIcon(UINT nID)
{
    RESOURCE_TABLES &t = Tables();
    std::lock_guard<std::mutex> lock(t.mtx);
    for (auto it = t.listIcons.rbegin(); it != t.listIcons.rend(); ++it)
    {
        if ((*it)->nID == nID)
            return *it;
    }
    return NULL;
}
