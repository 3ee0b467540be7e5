// One connection of the MySQL client library.
//
// Settings are kept in fixed fields, the connection is opened with the
// library's automatic reconnect on and one character set (also re-applied by
// the init command at every reconnect), one statement runs at a time and the
// result set of the last successful statement is kept until the next one.
// There is no retry of its own: a lost server is the library's reconnect's
// matter, and the caller decides what a failed statement means.
//
// Not thread-safe: one thread uses an instance at a time. Every operation is
// safe without a handle (before Connect, or when the library could not make
// one): statements then fail and GetError/GetErrno say why.
#pragma once

#include "platform/strings.h"
#include "platform/types.h"

#include <mysql.h>

class CMySqlControl
{
public:
    CMySqlControl();
    virtual ~CMySqlControl();

    // Stores the settings (texts cut to their fields), closes any earlier
    // connection, creates a new handle and connects; then, when connected and
    // pszCharset is not empty, runs SET NAMES (its result is ignored).
    // TRUE when connected. A failed connect keeps the handle, so GetError and
    // GetErrno describe the failure; FALSE without a handle when the library
    // could not create one.
    BOOL Connect(LPCSTR pszHost, LPCSTR pszUser, LPCSTR pszPassword, LPCSTR pszDbName, LPCSTR pszCharset, int nPort);

    // How long each statement of the session waits for a row or table lock
    // that another session holds, in seconds, from the next connect on; 0,
    // the default, keeps the server's own setting. It is an init command,
    // so the library's reconnects keep it too.
    void SetLockWait(UINT nSeconds);

    // Sets reconnect, the init commands and the character set on the current
    // handle and connects with the stored settings, remembering the options
    // across failed attempts. TRUE when connected.
    BOOL RealConnect();

    // Runs SET NAMES for pszCharset: the library's return code, 0 on success
    // (the opposite sense of the other operations).
    int SetCharacterSet(LPCSTR pszCharset);

    // Runs one complete statement. On success the earlier result is freed,
    // the new one (if any) stored and the current row cleared; TRUE when the
    // statement produced a result set or needed none. On failure FALSE and the
    // earlier result stays.
    BOOL Query(LPCSTR pszSql);

    // pszText escaped for a single-quoted literal on this connection, in its
    // character set: a double-byte character stays whole, a stray lead byte
    // cannot swallow the escape that guards the quote after it. The caller
    // adds the quotes. Empty without a handle.
    CString Escape(LPCSTR pszText);

    // Of the stored result; 0 without one.
    ULONGLONG GetRowCount();
    UINT GetFieldCount();

    // Seeks row ullRow (from 0) of the stored result and makes it the current
    // row; NULL past the last row or without a result.
    MYSQL_ROW SeekRow(ULONGLONG ullRow);

    // A field of the current row; empty when there is no current row, the
    // index is not below GetFieldCount, or the field is SQL NULL.
    CString GetField(UINT nField);
    CString GetField(ULONGLONG ullRow, UINT nField);

    // The last error of the handle: empty text and 0 after a success. Without
    // a handle a text saying so and CR_OUT_OF_MEMORY (2008), the code of the
    // library's refusal to create one.
    CString GetError();
    UINT GetErrno();

    // Asks the server whether it answers, reconnecting when the connection was
    // lost. TRUE when it answered.
    BOOL Ping();

    // TRUE for an error that says the server could not be reached or dropped
    // the connection, not that the statement was wrong: every client error
    // (2000 to 2999), the client library's own read and write errors on the
    // link (5013, 5014) and the server's shutdown, lost connection and kill
    // errors.
    static BOOL IsConnectionError(UINT nErrno);

    // TRUE for a lock wait that timed out (1205) and a deadlock whose victim
    // was this statement (1213): the server rolled the statement back, the
    // connection and the statement are fine, and the same statement may
    // succeed once the other session lets go.
    static BOOL IsLockError(UINT nErrno);

    // Frees the stored result and closes the handle; all three handles NULL.
    void Close();

protected:
    // As wide as the connection settings of the parameter store, so nothing
    // given to Connect from there is cut.
    char m_szHost[30];
    char m_szUser[30];
    char m_szPassword[30]; // held in memory only: never traced or logged
    char m_szDbName[100];
    char m_szCharset[100];
    int m_nPort;
    UINT m_nLockWait;
    MYSQL *m_pMySql;
    MYSQL_RES *m_pResult;
    MYSQL_ROW m_Row;

private:
    void FreeResult();

    CMySqlControl(const CMySqlControl &) = delete;
    CMySqlControl &operator=(const CMySqlControl &) = delete;
};
