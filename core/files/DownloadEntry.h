#pragma once

#include <gloox/tag.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

inline constexpr int kDownloadChunk = 2048;          // bytes asked for by one request
inline constexpr int kDownloadWindow = 4096;         // bytes asked for and not yet arrived, at most
inline constexpr time_t kDownloadStallSeconds = 20;  // without progress before asking again

// One queued download of a transfer object; the head of the queue is the one being fetched.
// receivedOffset is the end of the bytes that arrived without a gap from the start.
struct DownloadEntry {
    std::FILE* file = nullptr;
    std::unique_ptr<gloox::Tag> requestIq;  // the request every chunk request reuses
    int requestedOffset = 0;
    int receivedOffset = 0;
    int size = 0;
    int kind = 0;
    std::string hash;
    std::string from;
    std::string localPath;
    int groupId = 0;
    int groupCount = 0;
    int groupIndex = 0;
    bool retry = false;
    int lastReceivedSeen = 0;
    int stallCount = 0;
    time_t timer = 0;
    std::vector<bool> chunkArrived;  // per 2048-byte chunk: written to the file
    int bytesArrived = 0;            // bytes of the chunks written so far
    int hashRefetches = 0;           // times fetched again after the SHA-1 did not match
};
