/*
 * Converts between the clock's wall time in nanoseconds, whole seconds in a time_t and broken-down
 * calendar fields. A CTime keeps only the seconds: its constructors go through mktime, and its
 * getters convert again with localtime_r on each call. GetLocalTime and GetSystemTime bypass CTime
 * and keep the milliseconds; the first takes its local fields from the clock object, the second
 * uses gmtime_r.
 */
#include "platform/time.h"

#include "platform/clock.h"

namespace
{
// mktime normalises fields that are out of range, so day 31 of month 4 becomes 1 May. It returns
// -1 for a time it cannot represent, and that value is stored like any other.
time_t FromLocalFields(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST)
{
    struct tm tmLocal = {};
    tmLocal.tm_year = nYear - 1900;
    tmLocal.tm_mon = nMonth - 1;
    tmLocal.tm_mday = nDay;
    tmLocal.tm_hour = nHour;
    tmLocal.tm_min = nMin;
    tmLocal.tm_sec = nSec;
    // A negative nDST lets mktime work out from the time zone whether daylight saving applies;
    // zero or a positive value states it.
    tmLocal.tm_isdst = nDST < 0 ? -1 : (nDST > 0 ? 1 : 0);
    return mktime(&tmLocal);
}

void FillSystemTime(const struct tm &tmFields, int nMilliseconds, LPSYSTEMTIME lpSystemTime)
{
    lpSystemTime->wYear = static_cast<WORD>(tmFields.tm_year + 1900);
    lpSystemTime->wMonth = static_cast<WORD>(tmFields.tm_mon + 1);
    lpSystemTime->wDayOfWeek = static_cast<WORD>(tmFields.tm_wday);
    lpSystemTime->wDay = static_cast<WORD>(tmFields.tm_mday);
    lpSystemTime->wHour = static_cast<WORD>(tmFields.tm_hour);
    lpSystemTime->wMinute = static_cast<WORD>(tmFields.tm_min);
    lpSystemTime->wSecond = static_cast<WORD>(tmFields.tm_sec);
    lpSystemTime->wMilliseconds = static_cast<WORD>(nMilliseconds);
}

void ReadWallTime(CClock &clock, time_t *pt, int *pnMilliseconds)
{
    LONGLONG llNs = clock.GetWallTime();
    // Floor division, so an instant before 1970 still has 0-999 milliseconds.
    LONGLONG llSeconds = llNs / 1000000000;
    LONGLONG llRest = llNs % 1000000000;
    // C++ division truncates toward zero: -1 ns gives 0 seconds and rest -1, corrected here to
    // second -1 and rest 999999999, which is 999 ms.
    if (llRest < 0)
    {
        --llSeconds;
        llRest += 1000000000;
    }
    *pt = static_cast<time_t>(llSeconds);
    *pnMilliseconds = static_cast<int>(llRest / 1000000);
}
} // namespace

CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST)
    : m_t(FromLocalFields(nYear, nMonth, nDay, nHour, nMin, nSec, nDST))
{
}

CTime::CTime(const SYSTEMTIME &st, int nDST)
    : m_t(FromLocalFields(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, nDST))
{
}

CTime CTime::GetCurrentTime()
{
    time_t t;
    int nMilliseconds;
    ReadWallTime(CClock::Current(), &t, &nMilliseconds);
    return CTime(t);
}

BOOL CTime::GetLocalTm(struct tm *ptm) const
{
    struct tm tmLocal;
    // Converting into a local copy leaves *ptm untouched on failure.
    if (ptm == NULL || localtime_r(&m_t, &tmLocal) == NULL)
        return FALSE;
    *ptm = tmLocal;
    return TRUE;
}

BOOL CTime::GetAsSystemTime(SYSTEMTIME &st) const
{
    struct tm tmLocal;
    if (!GetLocalTm(&tmLocal))
        return FALSE;
    FillSystemTime(tmLocal, 0, &st);
    return TRUE;
}

int CTime::Field(int tm::*pField, int nOffset) const
{
    struct tm tmLocal;
    // A failed conversion gives plain 0 without the offset, so GetYear then returns 0, not 1900.
    return GetLocalTm(&tmLocal) ? tmLocal.*pField + nOffset : 0;
}

int CTime::GetYear() const
{
    return Field(&tm::tm_year, 1900);
}

int CTime::GetMonth() const
{
    return Field(&tm::tm_mon, 1);
}

int CTime::GetDay() const
{
    return Field(&tm::tm_mday, 0);
}

int CTime::GetHour() const
{
    return Field(&tm::tm_hour, 0);
}

int CTime::GetMinute() const
{
    return Field(&tm::tm_min, 0);
}

int CTime::GetSecond() const
{
    return Field(&tm::tm_sec, 0);
}

int CTime::GetDayOfWeek() const
{
    // Sunday is 1 and Saturday 7 here, while wDayOfWeek in a SYSTEMTIME counts from 0.
    return Field(&tm::tm_wday, 1);
}

void GetLocalTime(LPSYSTEMTIME lpSystemTime)
{
    if (lpSystemTime == NULL)
        return;
    // One reference serves both calls, so the instant and its local fields come from the same
    // clock.
    CClock &clock = CClock::Current();
    time_t t;
    int nMilliseconds;
    ReadWallTime(clock, &t, &nMilliseconds);
    struct tm tmLocal = {};
    clock.GetLocalFields(t, &tmLocal);
    FillSystemTime(tmLocal, nMilliseconds, lpSystemTime);
}

void GetSystemTime(LPSYSTEMTIME lpSystemTime)
{
    if (lpSystemTime == NULL)
        return;
    time_t t;
    int nMilliseconds;
    ReadWallTime(CClock::Current(), &t, &nMilliseconds);
    struct tm tmUtc = {};
    gmtime_r(&t, &tmUtc);
    FillSystemTime(tmUtc, nMilliseconds, lpSystemTime);
}
