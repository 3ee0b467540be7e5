/*
 * Checks the trace and assertion layer by replacing the current trace sink and comparing the text
 * that arrives there. CTraceCapture collects text while it lives, and tests that install a sink by
 * hand put the earlier one back. The final assertion test depends on _DEBUG, because ASSERT
 * evaluates its expression only there.
 */
#include "platform/debug.h"

#include <gtest/gtest.h>
#include <string>

TEST(DebugTraceTest, CaptureCollectsFormattedTextsAndRestoresThePreviousSink)
{
    std::string strOuter;
    TRACESINK fnBefore = SetTraceSink([&](LPCSTR psz) { strOuter += psz; });
    {
        CTraceCapture capture;
        TRACE("Thread(%u) stay %lf ms.\n", 3u, 1.5);
        OutputDebugString("plain\n");
        EXPECT_EQ(capture.GetText(), "Thread(3) stay 1.500000 ms.\nplain\n");
        capture.Clear();
        EXPECT_EQ(capture.GetText(), "");
    }
    // The capture went out of scope above, so this text must reach the outer sink. Nothing traced
    // inside the block may show up in strOuter.
    TRACE("after\n");
    EXPECT_EQ(strOuter, "after\n");
    SetTraceSink(fnBefore);
}

TEST(DebugTraceTest, LongTextIsTracedWhole)
{
    // A long SQL statement must not be cut at a fixed buffer.
    CTraceCapture capture;
    std::string strLong(5000, 'x');
    TRACE("SQL = %s\n", strLong.c_str());
    EXPECT_EQ(capture.GetText(), "SQL = " + strLong + "\n");
}

TEST(DebugTraceTest, EmptySinkIsSilent)
{
    TRACESINK fnBefore = SetTraceSink(TRACESINK());
    TRACE("nobody hears %d\n", 1); // must neither crash nor print
    OutputDebugString(NULL);
    SetTraceSink(fnBefore);
}

TEST(DebugAssertTest, VerifyEvaluatesItsExpressionInEveryBuild)
{
    int nCalls = 0;
    // The increment is the point: were VERIFY compiled away, nCalls would stay 0.
    VERIFY(++nCalls == 1);
    EXPECT_EQ(nCalls, 1);
}

// The reporter must return: a debug build carries on after a broken
// invariant, so the caller can still hand back its failure result.
TEST(DebugAssertTest, ReporterTracesFileLineAndExpressionAndReturns)
{
    CTraceCapture capture;
    AfxAssertFailed("library/memmanager.cpp", 180, "bResult");
    AfxAssertFailed("engine/ringqueue.cpp", 7, "i >= 0");
    EXPECT_EQ(capture.GetText(), "ASSERT failed: library/memmanager.cpp(180): bResult\n"
                                 "ASSERT failed: engine/ringqueue.cpp(7): i >= 0\n");
}

#ifdef _DEBUG
TEST(DebugAssertTest, AssertReportsAndCarriesOnInDebugBuild)
{
    CTraceCapture capture;
    int nCalls = 0;
    // ASSERT must stay on the line directly below, since the expected report is built from this
    // number.
    const int nLine = __LINE__ + 1;
    ASSERT(++nCalls == 5);
    nCalls++;
    EXPECT_EQ(nCalls, 2) << "the expression runs once and the code after it runs";
    EXPECT_EQ(capture.GetText(), std::string("ASSERT failed: ") + __FILE__ + "(" + std::to_string(nLine) +
                                     "): ++nCalls == 5\n");
}
#else
TEST(DebugAssertTest, AssertDoesNotEvaluateInReleaseBuild)
{
    int nCalls = 0;
    ASSERT(++nCalls == 5);
    EXPECT_EQ(nCalls, 0);
}
#endif
