#include "engine/datatypes.h"

#include "platform/mbcs.h"

#include <cstring>

namespace
{

// Bytes of the character at psz: 1, 2 for a lead byte with its second byte,
// 0 for a lead byte that ends the text (half a character: never copied).
size_t FieldCharLength(LPCSTR psz)
{
    size_t nChar = Cp932CharLength(psz);
    return (nChar == 1 && IsCp932LeadByte((BYTE)*psz)) ? 0 : nChar;
}

// Copies whole characters of pszText into pszField while they fit nSize - 1
// bytes, leaving out every single-byte "_" when bDropUnderscore is set.
void CopyField(char *pszField, size_t nSize, LPCSTR pszText, BOOL bDropUnderscore)
{
    if (pszField == NULL || nSize == 0)
    {
        return;
    }
    size_t nLen = 0;
    for (LPCSTR p = pszText; p != NULL && *p != '\0';)
    {
        size_t nChar = FieldCharLength(p);
        if (bDropUnderscore && nChar == 1 && *p == '_')
        {
            p++;
            continue;
        }
        if (nChar == 0 || nLen + nChar > nSize - 1)
        {
            break;
        }
        memcpy(pszField + nLen, p, nChar);
        nLen += nChar;
        p += nChar;
    }
    pszField[nLen] = '\0';
}

} // namespace

void CopyTextField(char *pszField, size_t nSize, LPCSTR pszText)
{
    CopyField(pszField, nSize, pszText, FALSE);
}

void CopyDateTimeField(char *pszField, size_t nSize, LPCSTR pszText)
{
    CopyField(pszField, nSize, pszText, TRUE);
}

int JudgeField(LPCSTR pszText)
{
    return (pszText != NULL && strcmp(pszText, "OK") == 0) ? 0 : 1;
}
