// CP932 <-> UTF-8, for the two places where texts leave the program: file
// names at the file-system boundary (names on disk are UTF-8) and texts
// handed to the window toolkit. Every function may be called from any thread.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

#include <cstddef>
#include <string>

// The whole text converted; FALSE (and strOut empty) when some byte sequence
// has no counterpart in the other code page.
BOOL Cp932ToUtf8(const char *p, size_t nBytes, std::string &strOut);
BOOL Utf8ToCp932(const char *p, size_t nBytes, std::string &strOut);

// For display: a character that does not convert becomes U+FFFD, so nothing
// is dropped silently.
std::string Cp932ToUtf8Lossy(const char *p, size_t nBytes);

// The file-system boundary, one function each way. PathToDisk fails with
// ERROR_INVALID_NAME; NameFromDisk gives FALSE for a name on disk that has
// no CP932 form, or one that converts back to another name (such a name is
// not listed by the file functions: its path would reach another file).
BOOL PathToDisk(LPCSTR pszPath, std::string &strDisk);
BOOL NameFromDisk(const char *pszDisk, CString &strName);
