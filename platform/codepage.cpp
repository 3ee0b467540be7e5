#include "platform/codepage.h"

#include "platform/error.h"
#include "platform/mbcs.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace
{
// iconv descriptors keep conversion state: one pair per thread.
class CConverter
{
public:
    CConverter(const char *pszTo, const char *pszFrom) : m_cd(iconv_open(pszTo, pszFrom))
    {
    }
    ~CConverter()
    {
        if (m_cd != (iconv_t)-1)
            iconv_close(m_cd);
    }
    CConverter(const CConverter &) = delete;
    CConverter &operator=(const CConverter &) = delete;

    // Converts from *pp on; stops at the end or at the first sequence that
    // does not convert, leaving *pp there. FALSE when it stopped early.
    bool Run(const char **pp, size_t *pnLeft, std::string &strOut)
    {
        if (m_cd == (iconv_t)-1)
            return false;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char szBuf[1024];
        while (*pnLeft > 0)
        {
            char *pIn = const_cast<char *>(*pp);
            char *pOut = szBuf;
            size_t nOut = sizeof(szBuf);
            size_t nResult = iconv(m_cd, &pIn, pnLeft, &pOut, &nOut);
            strOut.append(szBuf, pOut - szBuf);
            *pp = pIn;
            if (nResult == (size_t)-1 && errno != E2BIG)
                return false;
        }
        return true;
    }

private:
    iconv_t m_cd;
};

CConverter &ToUtf8()
{
    thread_local CConverter s_conv("UTF-8", "CP932");
    return s_conv;
}

CConverter &ToCp932()
{
    thread_local CConverter s_conv("CP932", "UTF-8");
    return s_conv;
}

BOOL ConvertWhole(CConverter &conv, const char *p, size_t nBytes, std::string &strOut)
{
    strOut.clear();
    if (conv.Run(&p, &nBytes, strOut))
        return TRUE;
    strOut.clear();
    return FALSE;
}
} // namespace

BOOL Cp932ToUtf8(const char *p, size_t nBytes, std::string &strOut)
{
    return ConvertWhole(ToUtf8(), p, nBytes, strOut);
}

BOOL Utf8ToCp932(const char *p, size_t nBytes, std::string &strOut)
{
    return ConvertWhole(ToCp932(), p, nBytes, strOut);
}

std::string Cp932ToUtf8Lossy(const char *p, size_t nBytes)
{
    std::string strOut;
    while (!ToUtf8().Run(&p, &nBytes, strOut))
    {
        if (nBytes == 0)
            break;
        strOut += "\xEF\xBF\xBD";
        size_t nSkip = Cp932CharLengthN(p, nBytes);
        p += nSkip;
        nBytes -= nSkip;
    }
    return strOut;
}

BOOL PathToDisk(LPCSTR pszPath, std::string &strDisk)
{
    if (pszPath == nullptr || !Cp932ToUtf8(pszPath, strlen(pszPath), strDisk))
    {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    return TRUE;
}

BOOL NameFromDisk(const char *pszDisk, CString &strName)
{
    std::string str;
    if (!Utf8ToCp932(pszDisk, strlen(pszDisk), str))
        return FALSE;
    strName = str.c_str();
    return TRUE;
}
