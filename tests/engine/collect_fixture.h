// A test folder laid out for the collectors: the parameter store loaded from
// it, the eight logs added (their thread stopped, so lines stay queued for
// the test to read), a fake clock that lets the 100 ms pause after a match
// pass at once, and a window handle registered as the active view so that
// lamp posts can be read back.
#pragma once

#include "engine/collectpass.h"
#include "engine/dailylogmanagers.h"
#include "engine/parameter.h"
#include "engine/ringqueue.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/message.h"
#include "tests/common/test_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Expected log texts, each cut as the log set cuts a text: at most 259
// bytes. Paths in the test folder are long enough to reach the limit.
struct Texts : std::vector<std::string>
{
    Texts(std::initializer_list<std::string> list)
    {
        for (const std::string &str : list)
        {
            push_back(str.substr(0, 259));
        }
    }
};

// Drives a collector one pass at a time without its thread: Init binds the
// block and the queue but cannot start the thread, and WaitStop reads an
// event of the test's own.
template <class T> class TPassCollector : public T
{
public:
    TPassCollector()
    {
        this->Disable();
    }
    ~TPassCollector() override
    {
        if (m_hEvent != NULL)
        {
            this->m_hStopEvent = INVALID_HANDLE_VALUE;
            CloseHandle(m_hEvent);
        }
    }
    int Bind(CRingQueue *pQueue)
    {
        int nResult = this->Init(pQueue);
        m_hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
        this->m_hStopEvent = m_hEvent;
        return nResult;
    }
    void RequestStop()
    {
        SetEvent(this->m_hStopEvent);
    }
    const auto &Data() const
    {
        return this->m_tData;
    }
    int FileCount() const
    {
        return this->m_nFileCount;
    }
    int PathOK() const
    {
        return this->m_bPathOK;
    }
    // Called before each parse of a pass; NULL: none.
    void SetBeforeParse(void (*pfnHook)())
    {
        this->m_hold.m_pfnBeforeParse = pfnHook;
    }

private:
    HANDLE m_hEvent = NULL;
};

class CCollectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every collector file carries a section, so the load itself writes
        // no error line; the logs do not exist yet anyway.
        WriteText("Plovante.ini", "[DB]\nHost=localhost\n");
        MakeFolder("Param");
        for (int i = 0; i < COLLECT_COUNT; i++)
        {
            WriteText((std::string("Param/") + ParamFileName[i]).c_str(), "[CollectData]\n");
        }
        GetParameter()->LoadParameter();
        MakeFolder("Log");
        WriteText("Log/LogSetting.ini", "[SystemLog]\nEnable=0\n");
        CDailyLogManagerS *pLog = CDailyLogManagerS::GetInstance();
        pLog->LoadSettings(GetAppFilePath("Log/LogSetting.ini"));
        pLog->Stop();
        ASSERT_GE(pLog->GetLogId(LOG_ERROR), 0);
        for (int i = 0; i < LOG_COUNT; i++)
        {
            TakeLog(i);
        }

        m_pClock = std::make_unique<CFakeClock>(ClockMode());
        m_pClock->SetLocalTime(2026, 12, 21, 9, 30, 0);
        m_hView = RegisterWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        SetActiveView(m_hView);
        MakeFolder("in");
        MakeFolder("out");
    }

    void TearDown() override
    {
        SetActiveView(NULL);
        UnregisterWindowHandle(m_hView);
        m_pClock.reset();
    }

    // Pass tests let every sleep pass at once; whole-thread tests move time
    // by hand.
    virtual CFakeClock::Mode ClockMode() const
    {
        return CFakeClock::AUTO_ADVANCE;
    }

    // A path in the test folder, CP932 with '/'.
    CString Path(LPCSTR pszRelative) const
    {
        return m_folder.Path(pszRelative);
    }

    void MakeFolder(LPCSTR pszRelative)
    {
        std::error_code ec;
        std::filesystem::create_directories(CTestFolder::Disk(Path(pszRelative)), ec);
        ASSERT_FALSE(ec) << pszRelative;
    }

    // Writes the bytes as they are (no line-end translation).
    void WriteText(LPCSTR pszRelative, const std::string &strText)
    {
        ASSERT_TRUE(m_folder.WriteFile(pszRelative, strText)) << pszRelative;
    }

    BOOL Exists(LPCSTR pszRelative) const
    {
        return GetFileAttributesA(Path(pszRelative)) != INVALID_FILE_ATTRIBUTES;
    }

    BOOL IsFolder(LPCSTR pszRelative) const
    {
        DWORD dw = GetFileAttributesA(Path(pszRelative));
        return dw != INVALID_FILE_ATTRIBUTES && (dw & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }

    // The texts queued for display in a log since the last call, oldest
    // first, without their time stamp and its five blanks.
    std::vector<std::string> TakeLog(int nLog)
    {
        std::vector<std::string> vecText;
        CDailyLogManagerS *pLog = CDailyLogManagerS::GetInstance();
        for (;;)
        {
            CString strLine = pLog->GetDispLine((UINT)pLog->GetLogId(nLog));
            if (strLine.IsEmpty())
            {
                break;
            }
            vecText.push_back(strLine.GetLength() > STAMP_LENGTH ? std::string(strLine.Mid(STAMP_LENGTH))
                                                                 : std::string());
        }
        return vecText;
    }

    // The (lamp, state) pairs posted to the view since the last call.
    std::vector<std::pair<int, int>> TakeLamps()
    {
        std::vector<std::pair<int, int>> vecLamp;
        for (const MSG &msg : PeekPostedMessages())
        {
            if (msg.hwnd == m_hView && msg.message == WM_LAMP_STATE)
            {
                vecLamp.emplace_back((int)msg.wParam, (int)msg.lParam);
            }
        }
        DiscardPostedMessages();
        return vecLamp;
    }

    // Sets the block's input folder, archive and keyword; folders are
    // relative to the test folder.
    COLLECT_PARAM *Block(int nKind, LPCSTR pszIn = "in", LPCSTR pszOut = "out", LPCSTR pszKeyword = "")
    {
        COLLECT_PARAM *pParam = &GetParameter()->CollectParam[nKind];
        strcpy(pParam->DataPath, pszIn == NULL ? "" : (LPCSTR)Path(pszIn));
        strcpy(pParam->MovePath, Path(pszOut));
        strcpy(pParam->FileName, pszKeyword);
        pParam->FileMove = TRUE;
        pParam->UpFolderCopy = 0;
        pParam->FilesInFolder = 2000;
        if (nKind == COLLECT_MINING)
        {
            // Sub-folders of their own, "sub1" to "sub5", so that a test
            // decides what each of the six searches sees.
            char *apszSub[] = {pParam->DataPathSub1, pParam->DataPathSub2, pParam->DataPathSub3, pParam->DataPathSub4,
                               pParam->DataPathSub5};
            for (int i = 0; i < 5; i++)
            {
                std::string strSub = "sub" + std::to_string(i + 1);
                MakeFolder(strSub.c_str());
                strcpy(apszSub[i], Path(strSub.c_str()));
            }
        }
        return pParam;
    }

    static const int STAMP_LENGTH = 28; // "YYYY/MM/DD hh:mm:ss.mmm" and five blanks

    // First, so that the executable's folder is the test's own before
    // anything reads it.
    CTestFolder m_folder;
    std::unique_ptr<CFakeClock> m_pClock;
    HWND m_hView = NULL;
};
