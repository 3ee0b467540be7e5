// Small windows for the layer's tests: each records the messages it handles
// into one shared log, as "<name> <message>".
#pragma once

#include "platform/message.h"
#include "platform/ui/winapp.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

class CUiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The message queue, the message box texts and the log are shared by the whole program, so
        // leftovers of one test would show up in the next.
        DiscardPostedMessages();
        TakeMessageBoxTexts();
        Log().clear();
    }
    void TearDown() override
    {
        DiscardPostedMessages();
    }

public:
    static std::vector<std::string> &Log()
    {
        // A local static gives all files that include this header the same log. It has no lock, so
        // handlers may write to it only on the thread that dispatches messages.
        static std::vector<std::string> s_log;
        return s_log;
    }
};

// A window that logs its creation, destruction and user messages, and
// deletes itself at its end when made with new (m_bAutoDelete).
class CLogWnd : public CWnd
{
public:
    explicit CLogWnd(const char *pszName, BOOL bAutoDelete = FALSE) : m_strName(pszName), m_bAutoDelete(bAutoDelete)
    {
    }
    BOOL CreateChild(CWnd *pParent, const CRect &rc, UINT nID = 0, DWORD dwStyle = WS_VISIBLE)
    {
        return Create(NULL, m_strName.c_str(), WS_CHILD | dwStyle, rc, pParent, nID);
    }
    BOOL CreateTop(const CRect &rc, DWORD dwStyle = WS_CAPTION | WS_SYSMENU)
    {
        return CreateEx(0, NULL, m_strName.c_str(), dwStyle, rc, NULL, 0);
    }

    std::string m_strName;
    BOOL m_bAutoDelete;
    // Set to -1 before creation to make OnCreate fail.
    int m_nCreateResult = 0;
    // Starts as TRUE so that a test expecting FALSE cannot pass unless OnDestroy has run.
    BOOL m_bVisibleAtDestroy = TRUE;

    int OnCreate(LPCREATESTRUCT lpcs)
    {
        CUiTest::Log().push_back(m_strName + " create");
        if (m_nCreateResult == -1)
            return -1;
        return CWnd::OnCreate(lpcs);
    }
    void OnDestroy()
    {
        m_bVisibleAtDestroy = IsWindowVisible();
        CUiTest::Log().push_back(m_strName + " destroy");
        CWnd::OnDestroy();
    }
    void OnNcDestroy()
    {
        CUiTest::Log().push_back(m_strName + " ncdestroy");
        // This call leads to PostNcDestroy, which may delete the object, so the entry is logged
        // first and no member is used afterwards.
        CWnd::OnNcDestroy();
    }
    LRESULT OnUser(WPARAM wParam, LPARAM)
    {
        CUiTest::Log().push_back(m_strName + " user " + std::to_string(wParam));
        return 0;
    }
    void OnClose()
    {
        CUiTest::Log().push_back(m_strName + " close");
        // The base class destroys the window here, and a self-deleting object is gone when the
        // call returns.
        CWnd::OnClose();
    }

protected:
    void PostNcDestroy() override
    {
        CUiTest::Log().push_back(m_strName + " gone");
        if (m_bAutoDelete)
            delete this;
    }

    DECLARE_MESSAGE_MAP()
};
