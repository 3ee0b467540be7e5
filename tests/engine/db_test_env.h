// The test database for the Db suites: its settings from PLOVANTE_TEST_DB_*,
// a direct client connection of the test's own (so what the system wrote is
// read back by other means than the system's own class), and tables named
// after the test process so that ctest -j runs cases side by side.
#pragma once

#include <gtest/gtest.h>
#include <mysql.h>
#include <string>
#include <unistd.h>
#include <vector>

struct TEST_DB_SETTINGS
{
    std::string strHost;
    std::string strUser;
    std::string strPassword;
    std::string strName;
    int nPort = 0;
};

// TRUE when every PLOVANTE_TEST_DB_* setting is there.
inline bool LoadTestDbSettings(TEST_DB_SETTINGS *pSettings)
{
    const char *apszNames[] = {"PLOVANTE_TEST_DB_HOST", "PLOVANTE_TEST_DB_PORT", "PLOVANTE_TEST_DB_USER",
                               "PLOVANTE_TEST_DB_PASSWORD", "PLOVANTE_TEST_DB_NAME"};
    const char *apszValues[5];
    for (int i = 0; i < 5; i++)
    {
        apszValues[i] = getenv(apszNames[i]);
        if (apszValues[i] == NULL || apszValues[i][0] == '\0')
            return false;
    }
    pSettings->strHost = apszValues[0];
    pSettings->nPort = atoi(apszValues[1]);
    pSettings->strUser = apszValues[2];
    pSettings->strPassword = apszValues[3];
    pSettings->strName = apszValues[4];
    return true;
}

inline bool IsCiRun()
{
    const char *pszCi = getenv("CI");
    return pszCi != NULL && pszCi[0] != '\0';
}

// In SetUp or a test body: skips without the database, but fails under CI,
// which must never pass without it.
#define REQUIRE_TEST_DB(pSettings)                                                                                     \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!LoadTestDbSettings(pSettings))                                                                            \
        {                                                                                                              \
            if (IsCiRun())                                                                                             \
                FAIL() << "PLOVANTE_TEST_DB_* are not set (scripts/test starts the test database)";                    \
            GTEST_SKIP() << "no test database: PLOVANTE_TEST_DB_* are not set (see scripts/testdb)";                   \
        }                                                                                                              \
    } while (0)

// A value read back; bNull marks SQL NULL.
struct TEST_DB_VALUE
{
    std::string str;
    bool bNull = false;
    bool operator==(const TEST_DB_VALUE &o) const
    {
        return bNull == o.bNull && str == o.str;
    }
};
typedef std::vector<std::vector<TEST_DB_VALUE>> TEST_DB_ROWS;

inline std::ostream &operator<<(std::ostream &os, const TEST_DB_VALUE &v)
{
    return v.bNull ? (os << "NULL") : (os << '\'' << v.str << '\'');
}

// A plain client connection in sjis, for setting up tables and reading rows.
class CTestDbClient
{
public:
    CTestDbClient() = default;
    ~CTestDbClient()
    {
        if (m_pMySql != NULL)
            mysql_close(m_pMySql);
    }

    bool Connect(const TEST_DB_SETTINGS &s, int nPort = -1)
    {
        m_pMySql = mysql_init(NULL);
        if (m_pMySql == NULL)
            return false;
        mysql_options(m_pMySql, MYSQL_SET_CHARSET_NAME, "sjis");
        // A test that restarts its server goes on with the same client.
        my_bool bReconnect = 1;
        mysql_options(m_pMySql, MYSQL_OPT_RECONNECT, &bReconnect);
        return mysql_real_connect(m_pMySql, s.strHost.c_str(), s.strUser.c_str(), s.strPassword.c_str(),
                                  s.strName.c_str(), nPort >= 0 ? nPort : s.nPort, NULL, 0) != NULL;
    }

    // Runs a statement; an error is returned as its text (empty on success).
    std::string Exec(const std::string &strSql)
    {
        if (mysql_real_query(m_pMySql, strSql.data(), strSql.size()) != 0)
            return mysql_error(m_pMySql);
        MYSQL_RES *pRes = mysql_store_result(m_pMySql);
        if (pRes != NULL)
            mysql_free_result(pRes);
        return std::string();
    }

    TEST_DB_ROWS Rows(const std::string &strSql)
    {
        TEST_DB_ROWS rows;
        if (mysql_real_query(m_pMySql, strSql.data(), strSql.size()) != 0)
        {
            ADD_FAILURE() << mysql_error(m_pMySql) << " in " << strSql;
            return rows;
        }
        MYSQL_RES *pRes = mysql_store_result(m_pMySql);
        if (pRes == NULL)
            return rows;
        unsigned nFields = mysql_num_fields(pRes);
        while (MYSQL_ROW row = mysql_fetch_row(pRes))
        {
            unsigned long *pLen = mysql_fetch_lengths(pRes);
            std::vector<TEST_DB_VALUE> vec(nFields);
            for (unsigned i = 0; i < nFields; i++)
            {
                vec[i].bNull = row[i] == NULL;
                if (row[i] != NULL)
                    vec[i].str.assign(row[i], pLen[i]);
            }
            rows.push_back(vec);
        }
        mysql_free_result(pRes);
        return rows;
    }

    // The one value of a one-row, one-column query ("" when none).
    std::string Value(const std::string &strSql)
    {
        TEST_DB_ROWS rows = Rows(strSql);
        return rows.empty() || rows[0].empty() ? std::string() : rows[0][0].str;
    }

    MYSQL *Handle()
    {
        return m_pMySql;
    }

private:
    MYSQL *m_pMySql = NULL;
};

// A table name of this test process: "t<pid>_<kind>", within the 23 bytes a
// configured table name may have.
inline std::string TestTableName(const char *pszKind)
{
    return "t" + std::to_string(getpid()) + "_" + pszKind;
}

inline TEST_DB_VALUE V(const char *psz)
{
    TEST_DB_VALUE v;
    v.str = psz;
    return v;
}
inline TEST_DB_VALUE V(const std::string &str)
{
    TEST_DB_VALUE v;
    v.str = str;
    return v;
}
inline TEST_DB_VALUE VNull()
{
    TEST_DB_VALUE v;
    v.bNull = true;
    return v;
}
