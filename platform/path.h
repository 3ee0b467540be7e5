// Path splitting, full paths and the shell's path helpers. Paths are CP932
// and use '/' as separator; there are no drive letters, so a drive part is
// always empty. Every walk over a path steps over double-byte characters.
#pragma once

#include "platform/crt.h"
#include "platform/types.h"

#define _MAX_PATH 260
#define _MAX_DRIVE 3
#define _MAX_DIR 256
#define _MAX_FNAME 256
#define _MAX_EXT 256

// Splits into drive (always empty), folder (up to and with the last '/'),
// file name and extension (from the last '.' of the last component on). Any
// output pointer may be NULL. When a part does not fit its size, every part
// becomes empty and the result is ERANGE.
errno_t _splitpath_s(const char *pszPath, char *pszDrive, size_t nDrive, char *pszDir, size_t nDir, char *pszFname,
                     size_t nFname, char *pszExt, size_t nExt);
// _splitpath_s into buffers of _MAX_DRIVE, _MAX_DIR, _MAX_FNAME and _MAX_EXT
// bytes: a path with a longer part gives empty parts, never a cut one.
void _splitpath(const char *pszPath, char *pszDrive, char *pszDir, char *pszFname, char *pszExt);

// The absolute form of pszRel (relative ones against the current directory),
// with "." and ".." resolved by text and repeated '/' folded; a trailing '/'
// stays. Into pszAbs of nMaxLength bytes, or a malloc'ed buffer when pszAbs is
// NULL. NULL when the result does not fit (or pszRel is NULL or empty).
char *_fullpath(char *pszAbs, const char *pszRel, size_t nMaxLength);

BOOL PathFileExistsA(LPCSTR pszPath);
// FILE_ATTRIBUTE_DIRECTORY when the path is a folder, else FALSE.
BOOL PathIsDirectoryA(LPCSTR pszPath);
// Removes the last component and the '/' before it ("/a/b" -> "/a",
// "/a/" -> "/a", "/a" -> "/", "a" -> ""); TRUE when something was removed.
BOOL PathRemoveFileSpecA(LPSTR pszPath);
