#pragma once

// One downloaded file, passed to IMessageHandler::OnFileReceived and
// IMUCRoomHandler::OnRoomFileReceived; zero where not set.
struct ReceivedFileInfo {
    const char* from = nullptr;  // sender JID
    const char* path = nullptr;  // usable file: the WAV for a voice clip
    const char* hash = nullptr;
    int kind = 0;
    int sampleRate = 0;  // the four audio values: converted voice clips only
    int channels = 0;
    int bitsPerSample = 0;
    int durationSeconds = 0;
    const char* room = nullptr;            // room files only
    int os = 0;                            // the "os" value of the last chunk
    const char* downloadedPath = nullptr;  // one-to-one files only
};
