#include "engine/mysqlcontrol.h"

#include "library/thread.h"
#include "platform/crt.h"
#include "platform/debug.h"

#include <cstring>
#include <errmsg.h>
#include <mysqld_error.h>

namespace
{
// The server's "disconnected because of inactivity" (4031); the client's
// error header gives that number another name.
const UINT c_nInactivityDisconnect = 4031;

const char c_szNoHandle[] = "no connection handle: the client library could not create one";

// The init command names the character set so that every reconnect of the
// library restores it; the set name is the writer's constant, not input.
CString SetNamesStatement(LPCSTR pszCharset)
{
    CString strSql;
    strSql.Format("SET NAMES %s", pszCharset);
    return strSql;
}
} // namespace

CMySqlControl::CMySqlControl() : m_nPort(0), m_nLockWait(0), m_pMySql(NULL), m_pResult(NULL), m_Row(NULL)
{
    memset(m_szHost, 0, sizeof(m_szHost));
    memset(m_szUser, 0, sizeof(m_szUser));
    memset(m_szPassword, 0, sizeof(m_szPassword));
    memset(m_szDbName, 0, sizeof(m_szDbName));
    memset(m_szCharset, 0, sizeof(m_szCharset));
}

CMySqlControl::~CMySqlControl()
{
    if (m_pMySql != NULL)
        Close();
}

BOOL CMySqlControl::Connect(LPCSTR pszHost, LPCSTR pszUser, LPCSTR pszPassword, LPCSTR pszDbName, LPCSTR pszCharset,
                            int nPort)
{
    strncpy_s(m_szHost, sizeof(m_szHost), pszHost, _TRUNCATE);
    strncpy_s(m_szUser, sizeof(m_szUser), pszUser, _TRUNCATE);
    strncpy_s(m_szPassword, sizeof(m_szPassword), pszPassword, _TRUNCATE);
    strncpy_s(m_szDbName, sizeof(m_szDbName), pszDbName, _TRUNCATE);
    strncpy_s(m_szCharset, sizeof(m_szCharset), pszCharset, _TRUNCATE);
    m_nPort = nPort;

    if (m_pMySql != NULL)
        Close();
    m_pMySql = mysql_init(NULL);
    if (m_pMySql == NULL)
        return FALSE;

    BOOL bConnected = RealConnect();
    if (bConnected && m_szCharset[0] != '\0')
        SetCharacterSet(m_szCharset);
    return bConnected;
}

void CMySqlControl::SetLockWait(UINT nSeconds)
{
    m_nLockWait = nSeconds;
}

BOOL CMySqlControl::RealConnect()
{
    if (m_pMySql == NULL)
        return FALSE;
    my_bool bReconnect = 1;
    mysql_options(m_pMySql, MYSQL_OPT_RECONNECT, &bReconnect);
    CString strInit = SetNamesStatement(m_szCharset);
    mysql_options(m_pMySql, MYSQL_INIT_COMMAND, (LPCSTR)strInit);
    if (m_nLockWait > 0)
    {
        // Row locks and table locks have a wait of their own each.
        CString strLockWait;
        strLockWait.Format("SET SESSION innodb_lock_wait_timeout = %u, SESSION lock_wait_timeout = %u", m_nLockWait,
                           m_nLockWait);
        mysql_options(m_pMySql, MYSQL_INIT_COMMAND, (LPCSTR)strLockWait);
    }
    mysql_options(m_pMySql, MYSQL_SET_CHARSET_NAME, m_szCharset);
    // CLIENT_REMEMBER_OPTIONS keeps the options above through a failed
    // attempt, so the library's own reconnects use them too.
    MYSQL *pConnected = mysql_real_connect(m_pMySql, m_szHost, m_szUser, m_szPassword, m_szDbName, (unsigned)m_nPort,
                                           NULL, CLIENT_REMEMBER_OPTIONS);
    return pConnected != NULL ? TRUE : FALSE;
}

int CMySqlControl::SetCharacterSet(LPCSTR pszCharset)
{
    if (m_pMySql == NULL)
        return -1;
    CString strSql = SetNamesStatement(pszCharset);
    return mysql_query(m_pMySql, strSql);
}

BOOL CMySqlControl::Query(LPCSTR pszSql)
{
    if (m_pMySql == NULL)
        return FALSE;
    CStopWatch sw;
    sw.Start();
    int nRet = mysql_query(m_pMySql, pszSql);
    // Statements carry the plant's data: these go to the debug trace only,
    // which is silent unless a sink is installed.
    TRACE("SQL = %s\n", pszSql);
    TRACE("mysql_query[%d] proctime[ms]:%f\n", nRet, sw.GetElapsed() * 1000.0);
    sw.Start();
    if (nRet != 0)
        return FALSE;

    FreeResult();
    m_pResult = mysql_store_result(m_pMySql);
    TRACE("mysql_store_result proctime[ms]:%f\n", sw.GetElapsed() * 1000.0);
    return (m_pResult != NULL || GetErrno() == 0) ? TRUE : FALSE;
}

CString CMySqlControl::Escape(LPCSTR pszText)
{
    CString strOut;
    if (m_pMySql == NULL)
        return strOut;
    unsigned long ulLen = (unsigned long)strlen(pszText);
    LPSTR pszOut = strOut.GetBuffer((int)(ulLen * 2 + 1));
    unsigned long ulOut = mysql_real_escape_string(m_pMySql, pszOut, pszText, ulLen);
    // (unsigned long)-1 only comes with the server's NO_BACKSLASH_ESCAPES mode,
    // which this connection never sets; keep an empty text rather than garbage.
    strOut.ReleaseBuffer(ulOut == (unsigned long)-1 ? 0 : (int)ulOut);
    return strOut;
}

ULONGLONG CMySqlControl::GetRowCount()
{
    return m_pResult != NULL ? (ULONGLONG)mysql_num_rows(m_pResult) : 0;
}

UINT CMySqlControl::GetFieldCount()
{
    return m_pResult != NULL ? (UINT)mysql_num_fields(m_pResult) : 0;
}

MYSQL_ROW CMySqlControl::SeekRow(ULONGLONG ullRow)
{
    if (m_pResult == NULL)
        return NULL;
    mysql_data_seek(m_pResult, (my_ulonglong)ullRow);
    m_Row = mysql_fetch_row(m_pResult);
    return m_Row;
}

CString CMySqlControl::GetField(UINT nField)
{
    if (m_Row == NULL || nField >= GetFieldCount() || m_Row[nField] == NULL)
        return CString();
    // A field may hold NUL bytes: take its length from the library.
    unsigned long *pLengths = mysql_fetch_lengths(m_pResult);
    if (pLengths == NULL)
        return CString(m_Row[nField]);
    return CString(m_Row[nField], (int)pLengths[nField]);
}

CString CMySqlControl::GetField(ULONGLONG ullRow, UINT nField)
{
    SeekRow(ullRow);
    return GetField(nField);
}

CString CMySqlControl::GetError()
{
    if (m_pMySql == NULL)
        return CString(c_szNoHandle);
    return CString(mysql_error(m_pMySql));
}

UINT CMySqlControl::GetErrno()
{
    if (m_pMySql == NULL)
        return CR_OUT_OF_MEMORY;
    return (UINT)mysql_errno(m_pMySql);
}

BOOL CMySqlControl::Ping()
{
    if (m_pMySql == NULL)
        return FALSE;
    return mysql_ping(m_pMySql) == 0 ? TRUE : FALSE;
}

BOOL CMySqlControl::IsConnectionError(UINT nErrno)
{
    if (nErrno >= CR_MIN_ERROR && nErrno <= CR_MAX_ERROR)
        return TRUE;
    switch (nErrno)
    {
    // The rest of the library's own range (5000 on) is about options, files,
    // prepared statements and binary logs, which a lost link never gives.
    case CR_ERR_NET_READ:
    case CR_ERR_NET_WRITE:
    case ER_SERVER_SHUTDOWN:
    case ER_CONNECTION_KILLED:
    case c_nInactivityDisconnect:
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CMySqlControl::IsLockError(UINT nErrno)
{
    return nErrno == ER_LOCK_WAIT_TIMEOUT || nErrno == ER_LOCK_DEADLOCK;
}

void CMySqlControl::Close()
{
    FreeResult();
    if (m_pMySql != NULL)
        mysql_close(m_pMySql);
    m_pMySql = NULL;
}

void CMySqlControl::FreeResult()
{
    if (m_pResult != NULL)
        mysql_free_result(m_pResult);
    m_pResult = NULL;
    m_Row = NULL;
}
