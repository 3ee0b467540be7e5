// Calendar time: SYSTEMTIME, CTime (seconds since 1970 UTC, read in local
// time) and CTimeSpan (a signed number of seconds).
#pragma once

#include "platform/types.h"

#include <ctime>

// Holds calendar time in two forms: separate fields in SYSTEMTIME, and a single count of seconds
// in CTime and CTimeSpan. Subtracting two CTime values gives a CTimeSpan, and adding or
// subtracting a span gives a CTime again; all of this is plain arithmetic on seconds. The time
// zone enters just where CTime is built from fields or read back into them.
typedef struct _SYSTEMTIME
{
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek; // 0 Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

// The GetTotal functions and GetDays give the whole span in one unit, truncated toward zero;
// GetHours, GetMinutes and GetSeconds give what is left after the next larger unit.
class CTimeSpan
{
public:
    CTimeSpan() = default;
    CTimeSpan(time_t tSeconds) : m_tSpan(tSeconds)
    {
    }
    // The parts may exceed their usual range or be negative, as they are simply summed. Days are
    // widened to time_t before multiplying, so that long spans do not overflow 32 bits. Example: 1
    // day, 2 hours, 3 minutes, 4 seconds is 93784.
    CTimeSpan(LONG lDays, int nHours, int nMinutes, int nSeconds)
        : m_tSpan(((static_cast<time_t>(lDays) * 24 + nHours) * 60 + nMinutes) * 60 + nSeconds)
    {
    }

    LONGLONG GetDays() const
    {
        return m_tSpan / 86400;
    }
    LONGLONG GetTotalHours() const
    {
        return m_tSpan / 3600;
    }
    // For 93784 seconds the total is 26 hours, less 1 day of 24, which leaves 2.
    LONG GetHours() const
    {
        return static_cast<LONG>(GetTotalHours() - GetDays() * 24);
    }
    LONGLONG GetTotalMinutes() const
    {
        return m_tSpan / 60;
    }
    LONG GetMinutes() const
    {
        return static_cast<LONG>(GetTotalMinutes() - GetTotalHours() * 60);
    }
    LONGLONG GetTotalSeconds() const
    {
        return m_tSpan;
    }
    // The remainder keeps the sign of the span: -90 seconds has -1 total minutes and gives -30
    // here.
    LONG GetSeconds() const
    {
        return static_cast<LONG>(GetTotalSeconds() - GetTotalMinutes() * 60);
    }
    time_t GetTimeSpan() const
    {
        return m_tSpan;
    }

    CTimeSpan operator+(CTimeSpan ts) const
    {
        return CTimeSpan(m_tSpan + ts.m_tSpan);
    }
    CTimeSpan operator-(CTimeSpan ts) const
    {
        return CTimeSpan(m_tSpan - ts.m_tSpan);
    }
    CTimeSpan &operator+=(CTimeSpan ts)
    {
        m_tSpan += ts.m_tSpan;
        return *this;
    }
    CTimeSpan &operator-=(CTimeSpan ts)
    {
        m_tSpan -= ts.m_tSpan;
        return *this;
    }
    bool operator==(CTimeSpan ts) const
    {
        return m_tSpan == ts.m_tSpan;
    }
    bool operator!=(CTimeSpan ts) const
    {
        return m_tSpan != ts.m_tSpan;
    }
    bool operator<(CTimeSpan ts) const
    {
        return m_tSpan < ts.m_tSpan;
    }
    bool operator>(CTimeSpan ts) const
    {
        return m_tSpan > ts.m_tSpan;
    }
    bool operator<=(CTimeSpan ts) const
    {
        return m_tSpan <= ts.m_tSpan;
    }
    bool operator>=(CTimeSpan ts) const
    {
        return m_tSpan >= ts.m_tSpan;
    }

private:
    time_t m_tSpan = 0;
};

// A point in time as UTC seconds, so comparisons and differences do not depend on the time zone. A
// default CTime is 0, the start of 1970 UTC.
class CTime
{
public:
    CTime() = default;
    CTime(time_t t) : m_t(t)
    {
    }
    // Local time fields, as mktime reads them (nDST -1: decided by the zone).
    CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST = -1);
    CTime(const SYSTEMTIME &st, int nDST = -1);

    // The wall time of the clock seam, whole seconds.
    static CTime GetCurrentTime();

    time_t GetTime() const
    {
        return m_t;
    }
    // Local fields; FALSE (and tm untouched) when the time has no local form.
    BOOL GetLocalTm(struct tm *ptm) const;
    // FALSE leaves st unchanged.
    BOOL GetAsSystemTime(SYSTEMTIME &st) const;
    // These getters return 0 when the time has no local form.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const; // 1 Sunday to 7 Saturday

    CTimeSpan operator-(CTime t) const
    {
        return CTimeSpan(m_t - t.m_t);
    }
    CTime operator-(CTimeSpan ts) const
    {
        return CTime(m_t - ts.GetTimeSpan());
    }
    // Adds elapsed seconds, not calendar days: a span of one day across a daylight saving change
    // lands on a different local hour.
    CTime operator+(CTimeSpan ts) const
    {
        return CTime(m_t + ts.GetTimeSpan());
    }
    CTime &operator+=(CTimeSpan ts)
    {
        m_t += ts.GetTimeSpan();
        return *this;
    }
    CTime &operator-=(CTimeSpan ts)
    {
        m_t -= ts.GetTimeSpan();
        return *this;
    }
    bool operator==(CTime t) const
    {
        return m_t == t.m_t;
    }
    bool operator!=(CTime t) const
    {
        return m_t != t.m_t;
    }
    bool operator<(CTime t) const
    {
        return m_t < t.m_t;
    }
    bool operator>(CTime t) const
    {
        return m_t > t.m_t;
    }
    bool operator<=(CTime t) const
    {
        return m_t <= t.m_t;
    }
    bool operator>=(CTime t) const
    {
        return m_t >= t.m_t;
    }

private:
    // Shared by the getters above: reads one struct tm member and adds nOffset, for instance 1900
    // for the year.
    int Field(int tm::*pField, int nOffset) const;

    time_t m_t = 0;
};

// The local wall time of the clock seam, with milliseconds.
void GetLocalTime(LPSYSTEMTIME lpSystemTime);
// The same instant in UTC.
void GetSystemTime(LPSYSTEMTIME lpSystemTime);
