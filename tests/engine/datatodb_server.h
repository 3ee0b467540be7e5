// A MariaDB server of one test's own, started by scripts/testdb in a
// temporary folder: for tests that kill or restart their server, or read the
// server's global counters, which the shared server's other tests would move.
#pragma once

#include "tests/engine/db_test_env.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

// Polls fnDone every 20 ms for at most nMilliseconds; whether it came true.
template <class F> bool WaitFor(F fnDone, int nMilliseconds)
{
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
    while (!fnDone())
    {
        if (std::chrono::steady_clock::now() > tEnd)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class CPrivateTestDb
{
public:
    CPrivateTestDb() = default;
    ~CPrivateTestDb()
    {
        Remove();
    }
    CPrivateTestDb(const CPrivateTestDb &) = delete;
    CPrivateTestDb &operator=(const CPrivateTestDb &) = delete;

    // Creates the folder and starts the server; its settings in *pSettings.
    bool Start(TEST_DB_SETTINGS *pSettings)
    {
        // A short path: the server's socket lives in it.
        char szDir[] = "/tmp/plvdbXXXXXX";
        if (mkdtemp(szDir) == nullptr)
        {
            ADD_FAILURE() << "mkdtemp";
            return false;
        }
        m_strDir = szDir;
        // The server's bootstrap has been seen to crash now and then on a
        // loaded machine; a second try starts it afresh.
        return Run("start", pSettings, false) || Run("start", pSettings, true);
    }

    // Starts the server again on its kept data folder and port.
    bool Restart(TEST_DB_SETTINGS *pSettings)
    {
        return Run("restart", pSettings, true);
    }

    // SIGKILL to the server by the pid its start left in its folder, once it
    // is sure that pid is still that server; returns when it has ended, so
    // nothing sent afterwards can still reach it.
    void Kill()
    {
        std::ifstream is(m_strDir + "/pid");
        pid_t pid = 0;
        is >> pid;
        std::ifstream isCmd("/proc/" + std::to_string(pid) + "/cmdline");
        std::string strCmd((std::istreambuf_iterator<char>(isCmd)), std::istreambuf_iterator<char>());
        if (pid > 0 && strCmd.find(m_strDir) != std::string::npos && kill(pid, SIGKILL) == 0)
        {
            EXPECT_TRUE(WaitFor([&] { return !IsAlive(pid); }, 5000)) << "the server outlived its kill";
        }
    }

    // Kills the server and removes its folder; its data is thrown away, so
    // there is no need for an orderly shutdown.
    void Remove()
    {
        if (m_strDir.empty())
            return;
        Kill();
        std::string strRemove = "rm -rf '" + m_strDir + "'";
        EXPECT_EQ(system(strRemove.c_str()), 0);
        m_strDir.clear();
    }

private:
    // scripts/testdb of this source tree.
    static std::string Script()
    {
        std::string strFile = __FILE__;
        for (int i = 0; i < 3; i++)
            strFile = strFile.substr(0, strFile.rfind('/'));
        return strFile + "/scripts/testdb";
    }

    // A zombie has ended: nobody may reap the server, which its start left
    // to the init process.
    static bool IsAlive(pid_t pid)
    {
        std::ifstream isStat("/proc/" + std::to_string(pid) + "/stat");
        std::string strStat((std::istreambuf_iterator<char>(isStat)), std::istreambuf_iterator<char>());
        size_t n = strStat.rfind(')');
        return n != std::string::npos && n + 2 < strStat.size() && strStat[n + 2] != 'Z';
    }

    // Runs scripts/testdb with a command on the server's folder and reads the
    // settings it prints; a failure is a test failure when bReport is set.
    bool Run(const std::string &strCommand, TEST_DB_SETTINGS *pSettings, bool bReport)
    {
        std::string strLine = "'" + Script() + "' " + strCommand + " '" + m_strDir + "' 2>&1";
        FILE *tpPipe = popen(strLine.c_str(), "r");
        if (tpPipe == NULL)
            return false;
        std::string strOut;
        char szBuf[512];
        while (fgets(szBuf, sizeof(szBuf), tpPipe) != NULL)
            strOut += szBuf;
        if (pclose(tpPipe) != 0)
        {
            if (!bReport)
                return false;
            std::ifstream isInstall(m_strDir + "/install.log"), isError(m_strDir + "/error.log");
            ADD_FAILURE() << strCommand << ": " << strOut << "\ninstall.log:\n"
                          << isInstall.rdbuf() << "\nerror.log:\n"
                          << isError.rdbuf();
            return false;
        }
        std::istringstream is(strOut);
        for (std::string str; std::getline(is, str);)
        {
            size_t n = str.find('=');
            if (n == std::string::npos)
                continue;
            std::string strKey = str.substr(0, n), strValue = str.substr(n + 1);
            if (strKey == "PLOVANTE_TEST_DB_HOST")
                pSettings->strHost = strValue;
            else if (strKey == "PLOVANTE_TEST_DB_PORT")
                pSettings->nPort = atoi(strValue.c_str());
            else if (strKey == "PLOVANTE_TEST_DB_USER")
                pSettings->strUser = strValue;
            else if (strKey == "PLOVANTE_TEST_DB_PASSWORD")
                pSettings->strPassword = strValue;
            else if (strKey == "PLOVANTE_TEST_DB_NAME")
                pSettings->strName = strValue;
        }
        return pSettings->nPort > 0;
    }

    std::string m_strDir;
};
