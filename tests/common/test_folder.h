// A fresh folder for each test, and the executable's path pointed into it.
//
// CTestFolder creates <test program's folder>/test_tmp/<Suite>.<Test>-<pid>
// (emptied first when it exists) and sets the module-file-name override to
// <folder>/Plovante, so every "beside the executable" path (Plovante.ini,
// Param/, Log/, Tmp/) is the test's own. The destructor clears the override
// and removes the folder, unless PLOVANTE_KEEP_TEST_FOLDERS is set.
// Create it before anything reads the executable's folder. TestFolderTest is
// the same as a GoogleTest fixture (member m_folder).
#pragma once

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/strings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

class CTestFolder
{
public:
    CTestFolder()
    {
        SetModuleFileNameOverrideForTest(NULL);
        char szExe[MAX_PATH * 4];
        DWORD n = GetModuleFileNameA(NULL, szExe, sizeof(szExe));
        std::string strExe(szExe, n < sizeof(szExe) ? n : 0);
        std::string strBase = strExe.substr(0, strExe.rfind('/'));
        const ::testing::TestInfo *pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string strName = pInfo != nullptr ? std::string(pInfo->test_suite_name()) + "." + pInfo->name() : "NoTest";
        for (char &ch : strName)
            if (ch == '/')
                ch = '_';
        m_strPath = (strBase + "/test_tmp/" + strName + "-" + std::to_string(getpid())).c_str();
        std::string strDisk = Disk(m_strPath);
        std::error_code ec;
        std::filesystem::remove_all(strDisk, ec);
        std::filesystem::create_directories(strDisk, ec);
        if (ec)
            ADD_FAILURE() << "cannot create the test folder " << strDisk;
        SetModuleFileNameOverrideForTest(Path("Plovante"));
    }
    ~CTestFolder()
    {
        SetModuleFileNameOverrideForTest(NULL);
        if (getenv("PLOVANTE_KEEP_TEST_FOLDERS") == nullptr)
        {
            std::error_code ec;
            std::filesystem::remove_all(Disk(m_strPath), ec);
        }
    }
    CTestFolder(const CTestFolder &) = delete;
    CTestFolder &operator=(const CTestFolder &) = delete;

    // The folder, CP932, without a trailing '/'.
    const CString &GetPath() const
    {
        return m_strPath;
    }
    // <folder>/<pszRelative>, CP932.
    CString Path(LPCSTR pszRelative) const
    {
        return m_strPath + "/" + pszRelative;
    }
    // A path in CP932 as it is named on disk (UTF-8).
    static std::string Disk(LPCSTR pszPath)
    {
        std::string str;
        PathToDisk(pszPath, str);
        return str;
    }

    // Writes the bytes as they are, creating missing folders.
    bool WriteFile(LPCSTR pszRelative, const std::string &strBytes) const
    {
        std::filesystem::path path(Disk(Path(pszRelative)));
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        FILE *tp = std::fopen(path.c_str(), "wb");
        if (tp == nullptr)
            return false;
        bool bOk = std::fwrite(strBytes.data(), 1, strBytes.size(), tp) == strBytes.size();
        return std::fclose(tp) == 0 && bOk;
    }
    // The file's bytes; empty when it cannot be read.
    std::string ReadFile(LPCSTR pszRelative) const
    {
        std::string str;
        FILE *tp = std::fopen(Disk(Path(pszRelative)).c_str(), "rb");
        if (tp == nullptr)
            return str;
        char szBuf[65536];
        size_t n;
        while ((n = std::fread(szBuf, 1, sizeof(szBuf), tp)) > 0)
            str.append(szBuf, n);
        std::fclose(tp);
        return str;
    }

private:
    CString m_strPath;
};

class TestFolderTest : public ::testing::Test
{
protected:
    CTestFolder m_folder;
};
