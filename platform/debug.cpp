/*
 * Hands trace text to one shared sink, which starts empty, so text is dropped, unless
 * PLOVANTE_TRACE is set. AfxTrace formats its text and goes through OutputDebugStringA, which runs
 * the sink with the sink mutex held. A sink must therefore neither trace nor call SetTraceSink, as
 * the mutex is not recursive. CTraceCapture swaps in a collecting sink and later restores the
 * previous one, so nested captures must end in reverse order.
 */
#include "platform/debug.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
std::mutex &SinkMutex()
{
    static std::mutex s_mutex;
    return s_mutex;
}

void WriteStderr(LPCSTR pszText)
{
    fputs(pszText, stderr);
}

// Read once, under the sink lock, at the first trace or replacement, so the
// environment decides the default before anything else can.
TRACESINK &Sink()
{
    static TRACESINK s_fnSink = getenv("PLOVANTE_TRACE") != NULL ? TRACESINK(WriteStderr) : TRACESINK();
    return s_fnSink;
}
} // namespace

TRACESINK SetTraceSink(TRACESINK fnSink)
{
    std::lock_guard<std::mutex> lock(SinkMutex());
    TRACESINK fnPrevious = std::move(Sink());
    Sink() = std::move(fnSink);
    return fnPrevious;
}

void OutputDebugStringA(LPCSTR pszOutputString)
{
    if (pszOutputString == NULL)
        return;
    std::lock_guard<std::mutex> lock(SinkMutex());
    if (Sink())
        Sink()(pszOutputString);
}

void AfxTrace(LPCSTR pszFormat, ...)
{
    char szBuffer[512];
    va_list args;
    va_start(args, pszFormat);
    int nLength = vsnprintf(szBuffer, sizeof(szBuffer), pszFormat, args);
    va_end(args);
    if (nLength < 0)
        return;
    // nLength leaves out the NUL: 511 still fits, 512 takes the heap path.
    if (static_cast<size_t>(nLength) < sizeof(szBuffer))
    {
        OutputDebugStringA(szBuffer);
        return;
    }
    // Long texts (an SQL statement) are traced whole, not cut.
    std::vector<char> vecBuffer(static_cast<size_t>(nLength) + 1);
    // The first vsnprintf used up args.
    va_start(args, pszFormat);
    vsnprintf(vecBuffer.data(), vecBuffer.size(), pszFormat, args);
    va_end(args);
    OutputDebugStringA(vecBuffer.data());
}

void AfxAssertFailed(LPCSTR pszFile, int nLine, LPCSTR pszExpression)
{
    AfxTrace("ASSERT failed: %s(%d): %s\n", pszFile, nLine, pszExpression);
}

CTraceCapture::CTraceCapture()
{
    m_fnPrevious = SetTraceSink(
        [this](LPCSTR pszText)
        {
            // GetText and Clear do not take the sink mutex, so the text needs its own.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_strText += pszText;
        });
}

CTraceCapture::~CTraceCapture()
{
    // Waits for a running sink call, so none can touch this object afterwards.
    SetTraceSink(std::move(m_fnPrevious));
}

std::string CTraceCapture::GetText() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strText;
}

void CTraceCapture::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strText.clear();
}
