// Message maps: small static tables from a message to a member handler,
// chained to the base class's table.
//
// In the class:       DECLARE_MESSAGE_MAP()
// In the source file: BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
//                         ON_WM_CREATE()
//                         ON_MESSAGE(WM_INIT_ABORT, &CMainFrame::OnInitAbort)
//                     END_MESSAGE_MAP()
// Handlers have the framework's signatures (listed at each ON_ macro). The
// first table in the chain that names a message wins; a message no table
// names goes to DefWindowProc. Handlers of the base classes that a map names
// (CWinApp::OnFileNew) are public.
#pragma once

#include "platform/message.h"
#include "platform/object.h"
#include "platform/types.h"

// Declared ahead because the thunk type takes a CCmdTarget pointer, while the class itself refers
// to the map types built on that thunk.
class CCmdTarget;

// One plain function type for handlers of differing signatures. The ON_ macros wrap each member in
// a lambda that unpacks wParam and lParam and calls it on pTarget. nMsg is the message as it was
// sent, not the key used for the lookup, so the single row for the colour messages can still tell
// them apart: WM_CTLCOLORSTATIC minus WM_CTLCOLORMSGBOX reaches OnCtlColor as 6.
typedef LRESULT (*AFX_PMSGTHUNK)(CCmdTarget *pTarget, UINT nMsg, WPARAM wParam, LPARAM lParam);

// One row of a table. Rows are tested in order and the first match is called, so of two rows for
// the same message, or two command ranges that overlap, the earlier one hides the later.
struct AFX_MSGMAP_ENTRY
{
    // Compared for equality with the lookup key. DispatchMessageMap turns the range
    // WM_CTLCOLORMSGBOX to WM_CTLCOLORSTATIC into WM_CTLCOLOR before it compares, so a row that
    // names one message of that range would not match.
    UINT nMessage;
    // Both ends of the range are inclusive. ON_COMMAND stores one id in both fields, so a row for
    // 0xE100 matches 0xE100 alone. Rows for other messages hold 0 here and the lookup does not
    // compare it.
    UINT nID;     // WM_COMMAND only: the first command id
    UINT nLastID; // WM_COMMAND only: the last command id
    // Doubles as the end marker. The scan stops at the first NULL, so a row without a function
    // would also cut off the rows behind it.
    AFX_PMSGTHUNK pfn;
};

// Joins the rows of one class to the map of its base class. The macros and CCmdTarget keep both
// the map and its rows in function-local statics, so pointers to them stay valid after the
// function returns.
struct AFX_MSGMAP
{
    // Being a function and not a pointer to a map, it reaches the base map only during a lookup,
    // so no map depends on one in another source file being initialised first. NULL ends the
    // chain.
    const AFX_MSGMAP *(*pfnGetBaseMap)();
    // The first row of an array whose length is not stored. The array must end with a row whose
    // pfn is NULL, which END_MESSAGE_MAP adds; without it the scan would run past the end.
    const AFX_MSGMAP_ENTRY *lpEntries;
};

// The root of every class that handles messages or commands.
class CCmdTarget : public CObject
{
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;
    // Commands (WM_COMMAND ids) through this object's map; FALSE when no
    // entry handles nID. Frames route on to the view, document and app.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, void *pHandlerInfo);
    // Looks nMsg up in the chain of maps and calls the handler.
    BOOL DispatchMessageMap(UINT nMsg, WPARAM wParam, LPARAM lParam, LRESULT *pResult);

protected:
    // Static, so that it needs no object and a derived class's map can store its address as
    // pfnGetBaseMap. Protected access is enough, because that address is taken inside a member
    // function of the derived class.
    static const AFX_MSGMAP *GetThisMessageMap();
    // The virtual half of the pair: it gives DispatchMessageMap the table of the most derived
    // class that declares a map. A class without DECLARE_MESSAGE_MAP inherits this function and is
    // served by the nearest table above it.
    virtual const AFX_MSGMAP *GetMessageMap() const;
};

// Declares the two functions that BEGIN_MESSAGE_MAP defines, so a class that uses one macro needs
// the other. Members that follow it in the class are protected until the next access specifier.
// Because of the override, it compiles only in a class that inherits a virtual GetMessageMap.
#define DECLARE_MESSAGE_MAP()                                                                                          \
protected:                                                                                                             \
    static const AFX_MSGMAP *GetThisMessageMap();                                                                      \
    const AFX_MSGMAP *GetMessageMap() const override;

// Defines GetMessageMap whole, then opens GetThisMessageMap and stops inside the initialiser of
// s_aEntries. Only ON_ rows, which bring their own trailing comma, can stand between here and
// END_MESSAGE_MAP. The two aliases are local to the function: rows cast to ThisClass, and
// END_MESSAGE_MAP links to TheBaseClass. A map without rows does not use ThisClass, hence the
// maybe_unused. baseClass should be the direct base, since naming a class further up would leave
// the maps in between out of the chain.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                                         \
    const AFX_MSGMAP *theClass::GetMessageMap() const                                                                  \
    {                                                                                                                  \
        return GetThisMessageMap();                                                                                    \
    }                                                                                                                  \
    const AFX_MSGMAP *theClass::GetThisMessageMap()                                                                    \
    {                                                                                                                  \
        using ThisClass [[maybe_unused]] = theClass;                                                                   \
        using TheBaseClass = baseClass;                                                                                \
        static const AFX_MSGMAP_ENTRY s_aEntries[] = {

// Adds the end row, closes the array and builds the map. The link is the base's static
// GetThisMessageMap, because the virtual GetMessageMap would return the derived table again and
// the walk would not advance. For example, CView has no row for WM_SIZE, so that message moves on
// to the map of CWnd. If the base declares no map itself, the name resolves to the one it
// inherits.
#define END_MESSAGE_MAP()                                                                                              \
    {                                                                                                                  \
        0, 0, 0, NULL                                                                                                  \
    }                                                                                                                  \
    }                                                                                                                  \
    ;                                                                                                                  \
    static const AFX_MSGMAP s_map = {&TheBaseClass::GetThisMessageMap, s_aEntries};                                    \
    return &s_map;                                                                                                     \
    }

// Makes a function that fits AFX_PMSGTHUNK. The lambda captures nothing, which is what lets it
// convert to a plain pointer. The body may use pThis, nMsg, wParam and lParam and must return a
// value itself, so rows for void handlers add return 0. The casts to void quiet warnings about
// parameters a body ignores. The static_cast has no run-time check; it relies on a map being
// reached only from an object of its own class or a derived one. The body is one macro argument,
// so a comma in it must be inside parentheses.
#define PLV_THUNK(body)                                                                                                \
    [](CCmdTarget *pTarget, UINT nMsg, WPARAM wParam, LPARAM lParam) -> LRESULT                                        \
    {                                                                                                                  \
        (void)nMsg;                                                                                                    \
        (void)wParam;                                                                                                  \
        (void)lParam;                                                                                                  \
        ThisClass *pThis = static_cast<ThisClass *>(pTarget);                                                          \
        body                                                                                                           \
    }

// LRESULT (WPARAM, LPARAM)
#define ON_MESSAGE(message, memberFxn)                                                                                 \
    {                                                                                                                  \
        message, 0, 0, PLV_THUNK(return (pThis->*(memberFxn))(wParam, lParam);)                                        \
    }                                                                                                                  \
    ,
// void ()
#define ON_COMMAND(id, memberFxn)                                                                                      \
    {                                                                                                                  \
        WM_COMMAND, (UINT)(id), (UINT)(id), PLV_THUNK((pThis->*(memberFxn))(); return 0;)                              \
    }                                                                                                                  \
    ,
// int OnCreate(LPCREATESTRUCT): -1 makes the creation fail
#define ON_WM_CREATE()                                                                                                 \
    {                                                                                                                  \
        WM_CREATE, 0, 0, PLV_THUNK(return (LRESULT)pThis->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));)         \
    }                                                                                                                  \
    ,
// void OnDestroy()
#define ON_WM_DESTROY()                                                                                                \
    {                                                                                                                  \
        WM_DESTROY, 0, 0, PLV_THUNK(pThis->OnDestroy(); return 0;)                                                     \
    }                                                                                                                  \
    ,
// void OnNcDestroy()
#define ON_WM_NCDESTROY()                                                                                              \
    {                                                                                                                  \
        WM_NCDESTROY, 0, 0, PLV_THUNK(pThis->OnNcDestroy(); return 0;)                                                 \
    }                                                                                                                  \
    ,
// void OnClose()
#define ON_WM_CLOSE()                                                                                                  \
    {                                                                                                                  \
        WM_CLOSE, 0, 0, PLV_THUNK(pThis->OnClose(); return 0;)                                                         \
    }                                                                                                                  \
    ,
// void OnSize(UINT nType, int cx, int cy)
#define ON_WM_SIZE()                                                                                                   \
    {                                                                                                                  \
        WM_SIZE, 0, 0, PLV_THUNK(pThis->OnSize((UINT)wParam, LOWORD(lParam), HIWORD(lParam)); return 0;)               \
    }                                                                                                                  \
    ,
// void OnSysCommand(UINT nID, LPARAM lParam)
#define ON_WM_SYSCOMMAND()                                                                                             \
    {                                                                                                                  \
        WM_SYSCOMMAND, 0, 0, PLV_THUNK(pThis->OnSysCommand((UINT)wParam, lParam); return 0;)                           \
    }                                                                                                                  \
    ,
// void OnNcLButtonDblClk(UINT nHitTest, CPoint point): point in screen pixels
#define ON_WM_NCLBUTTONDBLCLK()                                                                                        \
    {                                                                                                                  \
        WM_NCLBUTTONDBLCLK, 0, 0, PLV_THUNK(pThis->OnNcLButtonDblClk((UINT)wParam, CPoint(lParam)); return 0;)         \
    }                                                                                                                  \
    ,
// HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor), for every WM_CTLCOLORxxx
#define ON_WM_CTLCOLOR()                                                                                               \
    {                                                                                                                  \
        WM_CTLCOLOR, 0, 0,                                                                                             \
            PLV_THUNK(return (LRESULT)pThis->OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(wParam)),                \
                                                        CWnd::FromHandle(reinterpret_cast<HWND>(lParam)),              \
                                                        nMsg - WM_CTLCOLORMSGBOX);)                                    \
    }                                                                                                                  \
    ,
// HBRUSH CtlColor(CDC* pDC, UINT nCtlColor): the colour request of this
// control's parent, reflected to the control; NULL lets the parent decide.
#define ON_WM_CTLCOLOR_REFLECT()                                                                                       \
    {                                                                                                                  \
        WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0,                                                                           \
            PLV_THUNK(return (LRESULT)pThis->CtlColor(CDC::FromHandle(reinterpret_cast<HDC>(wParam)), (UINT)lParam);)  \
    }                                                                                                                  \
    ,
