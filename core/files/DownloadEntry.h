#pragma once

#include <gloox/tag.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

// One queued download of a transfer object; the head of the queue is the one being fetched.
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
};
