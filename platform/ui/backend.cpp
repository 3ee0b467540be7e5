/*
 * Chooses the backend that the user interface talks to and supplies a headless one that displays
 * nothing. UiBackend returns the backend set by UiSetBackend, or the headless one when none is
 * set. The headless backend measures text with fixed cell sizes, answers folder requests from a
 * preset choice and takes its messages from the ordinary queue. UiChooseFolder sits above either
 * backend and converts the chosen path to CP932.
 */
#include "platform/ui/backend.h"

#include "platform/codepage.h"
#include "platform/mbcs.h"
#include "platform/message.h"
#include "platform/ui/shell.h"
#include "platform/ui/wndstate.h"

void HeadlessScreenSize(int *pnWidth, int *pnHeight);

namespace
{

// Shows nothing: the model alone is the window. Tests dispatch the queue by
// hand and read the model.
class CHeadlessBackend : public CUiBackend
{
public:
    void CreatePeer(CWndState *) override
    {
    }
    void DestroyPeer(CWndState *) override
    {
    }
    void ShowPeer(CWndState *) override
    {
    }
    void MovePeer(CWndState *) override
    {
    }
    void UpdatePeer(CWndState *) override
    {
    }
    void InvalidatePeer(CWndState *) override
    {
    }
    void BeginMove(CWndState *) override
    {
    }
    CSize TextExtent(HFONT, LPCSTR psz, int nCount) override
    {
        return HeadlessTextExtent(psz, nCount);
    }
    void TextMetrics(HFONT, TEXTMETRIC *pMetrics) override
    {
        HeadlessTextMetrics(pMetrics);
    }
    void ScreenSize(int *pnWidth, int *pnHeight) override
    {
        HeadlessScreenSize(pnWidth, pnHeight);
    }
    int RunLoop() override
    {
        MSG msg;
        // GetMessage returns 0 for the quit message, whose wParam carries the exit code.
        while (GetMessage(&msg, NULL, 0, 0))
            DispatchMessage(&msg);
        return static_cast<int>(msg.wParam);
    }
    void Pump() override
    {
        DispatchPostedMessages();
    }
    BOOL ChooseFolder(HWND, LPCSTR, std::string *pstrUtf8) override
    {
        // Without a preset folder the call acts like a cancelled dialog.
        if (!m_bFolderChoice)
            return FALSE;
        *pstrUtf8 = m_strFolderChoice;
        return TRUE;
    }

    BOOL m_bFolderChoice = FALSE;
    std::string m_strFolderChoice;
};

// Not owned: UiSetBackend stores the pointer and nothing here deletes it.
CUiBackend *s_pBackend = NULL;

} // namespace

CHeadlessBackend *TheHeadless()
{
    // Built on first use, so it does not depend on the order of static initialisation between
    // source files.
    static CHeadlessBackend s_backend;
    return &s_backend;
}

CUiBackend *HeadlessBackend()
{
    return TheHeadless();
}

void SetHeadlessFolderChoice(const char *pszUtf8)
{
    TheHeadless()->m_bFolderChoice = pszUtf8 != NULL;
    // NULL clears the choice; it is replaced by an empty string because std::string cannot be
    // assigned from a null pointer.
    TheHeadless()->m_strFolderChoice = pszUtf8 != NULL ? pszUtf8 : "";
}

BOOL UiChooseFolder(HWND hWndOwner, LPCSTR pszTitle, CString &strFolder)
{
    std::string strUtf8;
    if (!UiBackend()->ChooseFolder(hWndOwner, pszTitle, &strUtf8))
        return FALSE;
    // A folder whose name has no CP932 form cannot be reached by the program.
    std::string strCp932;
    if (!Utf8ToCp932(strUtf8.data(), strUtf8.size(), strCp932))
        return FALSE;
    strFolder = strCp932.c_str();
    return TRUE;
}

void UiSetBackend(CUiBackend *pBackend)
{
    s_pBackend = pBackend;
}

CUiBackend *UiBackend()
{
    return s_pBackend != NULL ? s_pBackend : HeadlessBackend();
}

BOOL UiIsHeadless()
{
    // Also TRUE before any backend has been set, because UiBackend then falls back to the headless
    // one.
    return UiBackend() == HeadlessBackend();
}

CSize HeadlessTextExtent(LPCSTR psz, int nCount)
{
    int nWidth = 0;
    // A null string or a count of zero or less measures as width 0; the height stays 12.
    size_t nLeft = psz != NULL && nCount > 0 ? static_cast<size_t>(nCount) : 0;
    const char *p = psz;
    while (nLeft > 0)
    {
        size_t nChar = Cp932CharLengthN(p, nLeft);
        // Advancing by at least one byte keeps the loop moving when no character length is found.
        if (nChar == 0)
            nChar = 1;
        // Two-byte characters are twice as wide: one single-byte and one two-byte character,
        // nCount 3, measure 6 + 12 = 18.
        nWidth += nChar == 2 ? 12 : 6;
        p += nChar;
        nLeft -= nChar;
    }
    return CSize(nWidth, 12);
}

void HeadlessTextMetrics(TEXTMETRIC *pMetrics)
{
    *pMetrics = TEXTMETRIC{};
    // Height equals ascent plus descent, and the widths match the 6 and 12 of HeadlessTextExtent;
    // change them together.
    pMetrics->tmHeight = 12;
    pMetrics->tmAscent = 10;
    pMetrics->tmDescent = 2;
    pMetrics->tmAveCharWidth = 6;
    pMetrics->tmMaxCharWidth = 12;
    pMetrics->tmWeight = FW_NORMAL;
}
