// The spdlog side of the log benchmark. spdlog does not build under the
// CP932 execution charset, so it lives in its own translation unit and is
// handed the CP932 bytes of the benchmark's texts.
#pragma once

#include <cstddef>

// A basic_file_sink_st logger on pszPath (truncated) whose lines carry the
// daily log's stamp "YYYY/MM/DD hh:mm:ss.mmm" and five blanks, end in CR LF.
void *LogPeerOpen(const char *pszPath);
void LogPeerWrite(void *pPeer, const char *pszText, size_t nLength);
void LogPeerFlush(void *pPeer);
void LogPeerClose(void *pPeer);
