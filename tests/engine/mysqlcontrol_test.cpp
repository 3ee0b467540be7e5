#include "engine/mysqlcontrol.h"

#include "tests/engine/db_test_env.h"

#include <errmsg.h>
#include <gtest/gtest.h>
#include <string>

namespace
{
// Copies by length and not up to the first NUL, so an embedded NUL would show in a comparison.
std::string Str(const CString &str)
{
    return std::string((LPCSTR)str, str.GetLength());
}

// Opens the fields and handles for inspection.
class CMySqlControlProbe : public CMySqlControl
{
public:
    using CMySqlControl::m_pMySql;
    using CMySqlControl::m_pResult;
    using CMySqlControl::m_Row;
    using CMySqlControl::m_szHost;
    using CMySqlControl::m_szPassword;
    using CMySqlControl::m_szUser;
};

// Gives each test an empty table of its own and a connected wrapper. The client and the wrapper
// are separate sessions on the same server.
class MySqlControlDbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come first, because both connects below use the settings it fills in.
        REQUIRE_TEST_DB(&m_settings);
        ASSERT_TRUE(m_client.Connect(m_settings)) << mysql_error(m_client.Handle());
        m_strTable = TestTableName("mc");
        // Exec answers with an empty string on success. The drop removes a table of the same name
        // that an aborted run may have left.
        ASSERT_EQ(m_client.Exec("DROP TABLE IF EXISTS " + m_strTable), "");
        // b holds raw bytes, so what the escape let through is seen as sent.
        ASSERT_EQ(m_client.Exec("CREATE TABLE " + m_strTable +
                                " (id INT AUTO_INCREMENT PRIMARY KEY, a VARCHAR(100), b VARBINARY(200), n INT)"
                                " DEFAULT CHARSET=sjis"),
                  "");
        ASSERT_TRUE(ConnectControl());
    }
    void TearDown() override
    {
        // TearDown also runs after SetUp stopped early. An empty name means no table was created,
        // and without a handle the drop cannot be sent.
        if (!m_strTable.empty() && m_client.Handle() != NULL)
            m_client.Exec("DROP TABLE IF EXISTS " + m_strTable);
    }

    BOOL ConnectControl()
    {
        return m_db.Connect(m_settings.strHost.c_str(), m_settings.strUser.c_str(), m_settings.strPassword.c_str(),
                            m_settings.strName.c_str(), "sjis", m_settings.nPort);
    }

    BOOL Run(const std::string &strSql)
    {
        return m_db.Query(strSql.c_str());
    }

    TEST_DB_SETTINGS m_settings;
    CTestDbClient m_client;
    std::string m_strTable;
    CMySqlControlProbe m_db;
};
} // namespace

TEST_F(MySqlControlDbTest, ConnectsWithTheCharacterSetOnBothSides)
{
    ASSERT_TRUE(Run("SELECT @@character_set_client, @@character_set_connection, @@character_set_results"));
    // The type of the first argument picks the overload: 0ull is a row to seek before reading the
    // column, while a lone 0u is a column of the current row.
    EXPECT_EQ(Str(m_db.GetField(0ull, 0)), "sjis");
    EXPECT_EQ(Str(m_db.GetField(0ull, 1)), "sjis");
    EXPECT_EQ(Str(m_db.GetField(0ull, 2)), "sjis");
    EXPECT_TRUE(m_db.Ping());
    EXPECT_EQ(m_db.GetErrno(), 0u);
    EXPECT_EQ(Str(m_db.GetError()), "");
}

TEST_F(MySqlControlDbTest, KeepsTheResultOfTheLastSuccessfulStatementOnly)
{
    // The NULL in the second row is read further down, where it must come back as an empty text.
    ASSERT_TRUE(Run("INSERT INTO " + m_strTable + " (a, n) VALUES ('x', 1), ('y', NULL)"));
    EXPECT_EQ(m_db.m_pResult, nullptr) << "an insert stores no result";

    ASSERT_TRUE(Run("SELECT a, n FROM " + m_strTable + " WHERE a = 'none'"));
    // A SELECT without matches still stores a result, with a row count of 0, unlike the insert
    // above.
    ASSERT_NE(m_db.m_pResult, nullptr);
    EXPECT_EQ(m_db.GetRowCount(), 0u);
    EXPECT_EQ(m_db.SeekRow(0), nullptr);

    ASSERT_TRUE(Run("SELECT a, n FROM " + m_strTable + " ORDER BY id"));
    EXPECT_EQ(m_db.GetRowCount(), 2u);
    EXPECT_EQ(m_db.GetFieldCount(), 2u);
    EXPECT_EQ(m_db.m_Row, nullptr);
    EXPECT_EQ(Str(m_db.GetField(0u)), "") << "no current row before SeekRow";

    // A failing statement reports itself and leaves the stored result alone.
    EXPECT_FALSE(Run("SELECT nosuchcolumn FROM " + m_strTable));
    EXPECT_EQ(m_db.GetErrno(), 1054u);
    EXPECT_NE(Str(m_db.GetError()), "");
    EXPECT_EQ(m_db.GetRowCount(), 2u);
    // Seeks row 1, counted from 0, and makes it current, so the next two lines read further
    // columns of that same row.
    EXPECT_EQ(Str(m_db.GetField(1ull, 0)), "y");
    EXPECT_EQ(Str(m_db.GetField(1u)), "") << "SQL NULL gives an empty text";
    EXPECT_EQ(Str(m_db.GetField(2u)), "") << "an index equal to the field count";
    // A seek past the end clears the current row but keeps the result, which is why row 0 can
    // still be read afterwards.
    EXPECT_EQ(m_db.SeekRow(2), nullptr);
    EXPECT_EQ(Str(m_db.GetField(0u)), "") << "past the last row";
    EXPECT_EQ(Str(m_db.GetField(0ull, 1)), "1");
}

// Each text goes through Escape into a literal, once into a raw-byte column
// and once into an sjis column, and must come back byte for byte in one row.
TEST_F(MySqlControlDbTest, EscapedTextsStayInsideTheirLiteral)
{
    // In Shift-JIS the lead byte 0x81 may be followed by 0x5C, the backslash, but not by 0x27, the
    // quote. So 81 5C 27 is one character and a quote, while 81 27 is ill-formed. Escaping byte by
    // byte would turn 81 27 into 81 5C 27, where the backslash joins the lead byte and the quote
    // closes the literal.
    static const struct
    {
        const char *pszName;
        const char *pszText;
        bool bWellFormed; // valid Shift-JIS, so the sjis column takes it too
    } s_aCases[] = {
        {"quote", "a'b", true},
        {"backslash", "a\\b\\", true},
        {"double quote and NUL-like escapes", "\"\\n\\0%_", true},
        {"second byte 0x5C", "表示ソ能", true},
        {"second byte 0x5C before a quote", "表'", true},
        {"kana and kanji", "設定データ　ｱｲｳ", true},
        {"lead byte before a quote", "\x81' OR 1=1 -- ", false},
        {"lead byte before a quote closing the list", "\x81'), ('leak", false},
        {"lead byte and backslash pair before a quote", "\x81\\'", true},
        {"lead byte at the end", "ab\x81", false},
    };
    for (const auto &c : s_aCases)
    {
        SCOPED_TRACE(c.pszName);
        ASSERT_TRUE(Run("DELETE FROM " + m_strTable));
        // Escape returns only the body of the literal; the surrounding quotes are added here.
        std::string strLiteral = "'" + Str(m_db.Escape(c.pszText)) + "'";
        EXPECT_TRUE(Run("INSERT INTO " + m_strTable + " (b) VALUES (" + strLiteral + ")")) << Str(m_db.GetError());
        EXPECT_EQ(m_client.Rows("SELECT b FROM " + m_strTable), (TEST_DB_ROWS{{V(c.pszText)}}));

        // This insert leaves b NULL, which lets the select below tell its row from the first one.
        BOOL bStored = Run("INSERT INTO " + m_strTable + " (a) VALUES (" + strLiteral + ")");
        if (c.bWellFormed)
        {
            EXPECT_TRUE(bStored) << Str(m_db.GetError());
            EXPECT_EQ(m_client.Value("SELECT a FROM " + m_strTable + " WHERE b IS NULL"), c.pszText);
        }
        else
        {
            // The server refuses the ill-formed pair as a whole: no syntax
            // error, so nothing came out of the literal.
            EXPECT_FALSE(bStored);
            EXPECT_EQ(m_db.GetErrno(), 1366u) << Str(m_db.GetError());
        }
        // Counting rows catches a text that broke out of its list: the 'leak' case would otherwise
        // add a row of its own.
        EXPECT_EQ(m_client.Value("SELECT COUNT(*) FROM " + m_strTable), c.bWellFormed ? "2" : "1");
    }
}

TEST_F(MySqlControlDbTest, ConnectFailuresKeepTheHandleForTheirError)
{
    static const struct
    {
        const char *pszName;
        bool bWrongPassword;
        UINT nErrno;
        BOOL bConnectionError;
    } s_aCases[] = {
        {"wrong password", true, 1045, FALSE},
        {"nothing listens on the port", false, CR_CONN_HOST_ERROR, TRUE},
    };
    for (const auto &c : s_aCases)
    {
        SCOPED_TRACE(c.pszName);
        // Each case takes a fresh wrapper, so the state of one failed connect cannot reach the
        // next.
        CMySqlControlProbe db;
        std::string strPassword = c.bWrongPassword ? m_settings.strPassword + "x" : m_settings.strPassword;
        int nPort = c.bWrongPassword ? m_settings.nPort : 1;
        EXPECT_FALSE(db.Connect(m_settings.strHost.c_str(), m_settings.strUser.c_str(), strPassword.c_str(),
                                m_settings.strName.c_str(), "sjis", nPort));
        // The handle has to outlive the failed connect, because the error number and text are read
        // from it.
        EXPECT_NE(db.m_pMySql, nullptr);
        UINT nErrno = db.GetErrno();
        // The library reports a refused TCP connect as 2002 or 2003.
        if (c.nErrno == CR_CONN_HOST_ERROR)
            EXPECT_TRUE(nErrno == CR_CONN_HOST_ERROR || nErrno == CR_CONNECTION_ERROR) << nErrno;
        else
            EXPECT_EQ(nErrno, c.nErrno);
        // A refused login is no connection error although Connect reports it: 1045 gives FALSE,
        // 2002 and 2003 give TRUE.
        EXPECT_EQ(CMySqlControl::IsConnectionError(nErrno), c.bConnectionError);
        EXPECT_NE(Str(db.GetError()), "");
        // The message must not show the password. The configured password may not be empty here,
        // as find would match an empty string at position 0.
        EXPECT_EQ(Str(db.GetError()).find(strPassword), std::string::npos);
        // A kept handle is not an open connection, so Query still has to fail.
        EXPECT_FALSE(db.Query("SELECT 1"));
    }
}

TEST_F(MySqlControlDbTest, SecondConnectReplacesTheFirst)
{
    // Leaves a stored result behind, so the second Connect has something to discard.
    ASSERT_TRUE(Run("SELECT 1"));
    ASSERT_TRUE(ConnectControl());
    EXPECT_EQ(m_db.m_pResult, nullptr);
    EXPECT_EQ(m_db.GetRowCount(), 0u);
    ASSERT_TRUE(Run("SELECT 2"));
    EXPECT_EQ(Str(m_db.GetField(0ull, 0)), "2");
    m_db.Close();
    EXPECT_EQ(m_db.m_pMySql, nullptr);
    EXPECT_EQ(m_db.m_pResult, nullptr);
    EXPECT_EQ(m_db.m_Row, nullptr);
}

TEST(MySqlControlTest, IsSafeWithoutAHandle)
{
    CMySqlControl db;
    // With no handle there is no library error to ask for, and the wrapper answers with this fixed
    // client code.
    EXPECT_EQ(db.GetErrno(), (UINT)CR_OUT_OF_MEMORY);
    EXPECT_NE(Str(db.GetError()), "");
    EXPECT_FALSE(db.Query("SELECT 1"));
    EXPECT_NE(db.SetCharacterSet("sjis"), 0);
    // Without a connection Escape gives an empty text, not the raw one, so unescaped input never
    // reaches a statement.
    EXPECT_EQ(Str(db.Escape("a'b")), "");
    EXPECT_FALSE(db.Ping());
    EXPECT_EQ(db.GetRowCount(), 0u);
    EXPECT_EQ(db.SeekRow(0), nullptr);
    EXPECT_EQ(Str(db.GetField(0u)), "");
    db.Close();
}

// The settings come from fields 29 bytes wide; none of them may be cut.
TEST(MySqlControlTest, KeepsSettingsOfTheParameterStoreWhole)
{
    const char szLong29[] = "abcdefghijklmnopqrstuvwxyz012";
    const char szLong40[] = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    CMySqlControlProbe db;
    // Port 1 refuses at once: only the stored settings matter here.
    db.Connect("127.0.0.1", szLong29, szLong40, "db", "sjis", 1);
    EXPECT_STREQ(db.m_szHost, "127.0.0.1");
    EXPECT_STREQ(db.m_szUser, szLong29);
    // The user name of exactly 29 characters is kept whole, while the password of 40 is cut to its
    // first 29.
    EXPECT_EQ(std::string(db.m_szPassword), std::string(szLong40, 29));
}

// A lost link keeps the record for the next pass, a lock keeps it too but is
// no outage, anything else is the statement's fault. Of the library's own
// range from 5000 only its read and write errors on the link (5013, 5014)
// are a lost link; 3058 is the deadlock of a user-level lock (GET_LOCK),
// which the writer never takes.
TEST(MySqlControlTest, TellsConnectionErrorsFromStatementErrors)
{
    static const struct
    {
        UINT nErrno;
        BOOL bConnection;
        BOOL bLock;
    } s_aCases[] = {
        {2000, TRUE, FALSE},  {2002, TRUE, FALSE},  {2003, TRUE, FALSE},  {2006, TRUE, FALSE},  {2013, TRUE, FALSE},
        {2055, TRUE, FALSE},  {2999, TRUE, FALSE},  {1053, TRUE, FALSE},  {1927, TRUE, FALSE},  {4031, TRUE, FALSE},
        {5013, TRUE, FALSE},  {5014, TRUE, FALSE},  {5000, FALSE, FALSE}, {5012, FALSE, FALSE}, {5015, FALSE, FALSE},
        {5026, FALSE, FALSE}, {1205, FALSE, TRUE},  {1213, FALSE, TRUE},  {3058, FALSE, FALSE}, {0, FALSE, FALSE},
        {1054, FALSE, FALSE}, {1062, FALSE, FALSE}, {1064, FALSE, FALSE}, {1146, FALSE, FALSE}, {1366, FALSE, FALSE},
        {1406, FALSE, FALSE}, {1999, FALSE, FALSE}, {3000, FALSE, FALSE},
    };
    for (const auto &c : s_aCases)
    {
        EXPECT_EQ(CMySqlControl::IsConnectionError(c.nErrno), c.bConnection) << c.nErrno;
        EXPECT_EQ(CMySqlControl::IsLockError(c.nErrno), c.bLock) << c.nErrno;
    }
}

// The lock waits are the session's, so a reconnect of the library would
// lose them were they set once after the connect.
TEST_F(MySqlControlDbTest, LockWaitsOfTheSessionOutliveAReconnect)
{
    const std::string strWaits = "SELECT @@SESSION.innodb_lock_wait_timeout, @@SESSION.lock_wait_timeout";
    ASSERT_TRUE(Run(strWaits));
    std::string strServerRowWait = Str(m_db.GetField(0ull, 0));
    EXPECT_NE(strServerRowWait, "3") << "without a setting the server's own waits stay";

    m_db.SetLockWait(3);
    ASSERT_TRUE(ConnectControl());
    std::string strFirstId;
    for (int nConnect = 0; nConnect < 2; nConnect++)
    {
        SCOPED_TRACE(nConnect == 0 ? "first connect" : "after a reconnect");
        ASSERT_TRUE(Run(strWaits + ", CONNECTION_ID(), @@character_set_client"));
        EXPECT_EQ(Str(m_db.GetField(0ull, 0)), "3");
        EXPECT_EQ(Str(m_db.GetField(0ull, 1)), "3");
        EXPECT_EQ(Str(m_db.GetField(0ull, 3)), "sjis");
        if (nConnect == 0)
        {
            strFirstId = Str(m_db.GetField(0ull, 2));
            ASSERT_EQ(m_client.Exec("KILL " + strFirstId), "");
            EXPECT_TRUE(m_db.Ping());
        }
        else
        {
            EXPECT_NE(Str(m_db.GetField(0ull, 2)), strFirstId);
        }
    }
}
