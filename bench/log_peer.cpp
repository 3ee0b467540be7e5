/*
 * Passes a heap-allocated spdlog logger to the benchmark as an opaque pointer, which open creates,
 * write and flush cast back, and close destroys as the last call.
 */
#include "log_peer.h"

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>

#include <memory>

void *LogPeerOpen(const char *pszPath)
{
    auto pSink = std::make_shared<spdlog::sinks::basic_file_sink_st>(pszPath, true);
    // Same bytes per line as the daily log: its stamp layout, five blanks,
    // the text and CR LF.
    pSink->set_formatter(std::make_unique<spdlog::pattern_formatter>("%Y/%m/%d %H:%M:%S.%e     %v",
                                                                     spdlog::pattern_time_type::local, "\r\n"));
    auto *pLogger = new spdlog::logger("bench", pSink);
    pLogger->set_level(spdlog::level::info);
    // No message has the level off, so writing never triggers a flush and only LogPeerFlush
    // decides when one happens.
    pLogger->flush_on(spdlog::level::off);
    return pLogger;
}

void LogPeerWrite(void *pPeer, const char *pszText, size_t nLength)
{
    static_cast<spdlog::logger *>(pPeer)->log(spdlog::level::info, spdlog::string_view_t(pszText, nLength));
}

void LogPeerFlush(void *pPeer)
{
    static_cast<spdlog::logger *>(pPeer)->flush();
}

void LogPeerClose(void *pPeer)
{
    // The logger holds the last reference to the sink, so this closes the file too.
    delete static_cast<spdlog::logger *>(pPeer);
}
