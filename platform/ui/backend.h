// The interface between the window model and what shows it. The model keeps
// every window's state; a backend only makes it visible and feeds input back
// as messages. Two exist: the headless one (the default: fixed text metrics,
// no display) and GTK 3 (chosen by AfxUseGtkBackend).
#pragma once

#include "platform/types.h"
#include "platform/ui/gdi.h"
#include "platform/ui/geometry.h"

#include <string>

class CWnd;
struct CWndState;

class CUiBackend
{
public:
    virtual ~CUiBackend() = default;
    // The window's state is complete (kind, parent, rectangle, style, text).
    virtual void CreatePeer(CWndState *pState) = 0;
    // Called before the state is freed; the peer must forget it.
    virtual void DestroyPeer(CWndState *pState) = 0;
    virtual void ShowPeer(CWndState *pState) = 0;   // visibility or iconic changed
    virtual void MovePeer(CWndState *pState) = 0;   // rectangle changed
    virtual void UpdatePeer(CWndState *pState) = 0; // text, items, extent or font changed
    virtual void InvalidatePeer(CWndState *pState) = 0;
    // The user moves the window with the pointer or the keyboard.
    virtual void BeginMove(CWndState *pState) = 0;
    virtual CSize TextExtent(HFONT hFont, LPCSTR psz, int nCount) = 0;
    virtual void TextMetrics(HFONT hFont, TEXTMETRIC *pMetrics) = 0;
    virtual void ScreenSize(int *pnWidth, int *pnHeight) = 0;
    // Runs the message loop until WM_QUIT; returns its exit code.
    virtual int RunLoop() = 0;
    // Handles what is pending now, without waiting.
    virtual void Pump() = 0;
    // A modal folder chooser; FALSE when cancelled. The path is UTF-8.
    virtual BOOL ChooseFolder(HWND hWndOwner, LPCSTR pszTitle, std::string *pstrUtf8) = 0;
};

CUiBackend *UiBackend();
BOOL UiIsHeadless();

// The fixed metrics of the headless backend, also the fallback of any
// backend that cannot measure.
CSize HeadlessTextExtent(LPCSTR psz, int nCount);
void HeadlessTextMetrics(TEXTMETRIC *pMetrics);

// NULL returns to the headless backend.
void UiSetBackend(CUiBackend *pBackend);
CUiBackend *HeadlessBackend();
