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

// One pair per thread, owned by a thread_local. At process exit the main
// thread's thread_locals are destroyed before the statics, and statics still
// convert paths then (the log set's last flush), so once the pair is gone a
// caller gets a fresh converter of its own.
struct CConverterPair
{
    CConverter toUtf8{"UTF-8", "CP932"};
    CConverter toCp932{"CP932", "UTF-8"};
};

// Trivially destructible, so it can still be read after the owner is gone.
thread_local bool t_bPairGone = false;

struct CPairOwner
{
    CConverterPair *pPair = nullptr;
    ~CPairOwner()
    {
        delete pPair;
        t_bPairGone = true;
    }
};

CConverterPair *ThreadPair()
{
    if (t_bPairGone)
        return nullptr;
    thread_local CPairOwner s_owner;
    if (s_owner.pPair == nullptr)
        s_owner.pPair = new CConverterPair;
    return s_owner.pPair;
}

template <typename F> auto WithConverter(bool bToUtf8, F fn)
{
    CConverterPair *pPair = ThreadPair();
    if (pPair != nullptr)
        return fn(bToUtf8 ? pPair->toUtf8 : pPair->toCp932);
    CConverter conv(bToUtf8 ? "UTF-8" : "CP932", bToUtf8 ? "CP932" : "UTF-8");
    return fn(conv);
}

// Bytes below 0x80 are the same characters in CP932 and in UTF-8 (iconv's
// CP932 keeps 0x5C the backslash and 0x7E the tilde), so a text of them
// alone is its own conversion and needs no converter. Most paths and file
// names are such texts.
bool IsAscii(const char *p, size_t nBytes)
{
    BYTE byAll = 0;
    for (size_t i = 0; i < nBytes; i++)
        byAll |= (BYTE)p[i];
    return byAll < 0x80;
}

BOOL ConvertWhole(CConverter &conv, const char *p, size_t nBytes, std::string &strOut)
{
    strOut.clear();
    if (conv.Run(&p, &nBytes, strOut))
        return TRUE;
    strOut.clear();
    return FALSE;
}

BOOL Convert(bool bToUtf8, const char *p, size_t nBytes, std::string &strOut)
{
    if (IsAscii(p, nBytes))
    {
        strOut.assign(p, nBytes);
        return TRUE;
    }
    return WithConverter(bToUtf8, [&](CConverter &conv) { return ConvertWhole(conv, p, nBytes, strOut); });
}
} // namespace

BOOL Cp932ToUtf8(const char *p, size_t nBytes, std::string &strOut)
{
    return Convert(true, p, nBytes, strOut);
}

BOOL Utf8ToCp932(const char *p, size_t nBytes, std::string &strOut)
{
    return Convert(false, p, nBytes, strOut);
}

std::string Cp932ToUtf8Lossy(const char *p, size_t nBytes)
{
    if (IsAscii(p, nBytes))
        return std::string(p, nBytes);
    std::string strOut;
    while (!WithConverter(true, [&](CConverter &conv) { return conv.Run(&p, &nBytes, strOut); }))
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
    size_t nBytes = strlen(pszDisk);
    if (IsAscii(pszDisk, nBytes))
    {
        strName.SetString(pszDisk, (int)nBytes);
        return TRUE;
    }
    // The converter takes a few characters to the bytes of another one (U+301C
    // to those of U+FF5E, U+00A5 to '\\'); such a name would lead back to
    // another file, so only a name that converts back to itself has a form.
    std::string str;
    std::string strBack;
    if (!Utf8ToCp932(pszDisk, nBytes, str) || !Cp932ToUtf8(str.data(), str.size(), strBack) ||
        strBack.compare(0, std::string::npos, pszDisk, nBytes) != 0)
        return FALSE;
    strName = str.c_str();
    return TRUE;
}
