// Debug diagnostics: TRACE and OutputDebugString go to one replaceable
// sink, ASSERT reports a broken invariant of a debug build through it.
//
// The trace is silent unless a sink is installed: a test's capture, or
// stderr when the environment variable PLOVANTE_TRACE is set at the first
// trace. It never reaches a log file. Any thread may trace; the sink is
// called under one process-wide lock, one text at a time.
#pragma once

#include "platform/types.h"

#include <functional>
#include <mutex>
#include <string>

typedef std::function<void(LPCSTR pszText)> TRACESINK;

// Installs fnSink (an empty function silences the trace) and returns the
// sink it replaces.
TRACESINK SetTraceSink(TRACESINK fnSink);

void OutputDebugStringA(LPCSTR pszOutputString);
#define OutputDebugString OutputDebugStringA

// printf-style; active in every build, as the sink decides what is kept.
void AfxTrace(LPCSTR pszFormat, ...) __attribute__((format(printf, 1, 2)));
#define TRACE AfxTrace

// Reports the failed expression with its file and line through the trace
// and returns: the caller carries on with the result it already has (a
// failed release still returns FALSE).
void AfxAssertFailed(LPCSTR pszFile, int nLine, LPCSTR pszExpression);

#ifdef _DEBUG
#define ASSERT(f) ((f) ? (void)0 : AfxAssertFailed(__FILE__, __LINE__, #f))
#define VERIFY(f) ASSERT(f)
#else
#define ASSERT(f) ((void)0)
#define VERIFY(f) ((void)(f))
#endif

// Test seam: collects every trace text while it lives, then puts the
// previous sink back. Safe to read while other threads trace.
class CTraceCapture
{
public:
    CTraceCapture();
    ~CTraceCapture();
    CTraceCapture(const CTraceCapture &) = delete;
    CTraceCapture &operator=(const CTraceCapture &) = delete;

    std::string GetText() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::string m_strText;
    TRACESINK m_fnPrevious;
};
