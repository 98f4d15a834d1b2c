#pragma once

#include <gloox/tag.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

// One queued upload of a transfer object; the head of the queue is the one being sent.
struct UploadEntry {
    std::FILE* file = nullptr;
    std::unique_ptr<gloox::Tag> chunkIq;  // the IQ every chunk of this file reuses
    int sentOffset = 0;
    int acknowledgedOffset = 0;
    bool requestSent = false;
    int size = 0;
    bool accepted = false;
    std::string remoteName;
    std::string path;
    std::string mime;
    std::string hashValue;  // the caller's name for the file, else its SHA-1
    std::string realHash;   // the SHA-1 when the caller named the file; sent with the first chunk
    int kind = 0;
    int groupId = 0;
    int groupIndex = 0;  // its place in the group, counted when it was queued
    int lastAcknowledgedSeen = 0;
    time_t timer = 0;
    int ioErrorCount = 0;
    unsigned serial = 0;                  // tells this upload from others to the same peer
    std::vector<std::string> requestIds;  // ids of the start requests sent for it
    std::string to;                       // the recipient: peer, room name or own JID
    int requestAttempts = 0;              // start requests sent since the last connection
};
