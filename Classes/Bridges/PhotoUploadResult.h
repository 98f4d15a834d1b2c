#pragma once

// What an UploadUserAvatatrNotification reports about an album picture, under "UploadResult".
enum PhotoUploadResult {
    PhotoUploadProgress = 0,     // FilePathHD, SendSize, FileSize
    PhotoTransferCancelled = 1,  // FileHash
    PhotoTransferCancelledByPeer = 2,
    PhotoDownloadProgress = 3,  // FileHash, RecvSize, FileSize
    PhotoDownloaded = 4,        // isHDImage, jid, photoHash, localPath
    PhotoTransferFailed = 5,    // FileHash
    PhotoDeleted = 6,           // FileHash
    PhotoDeleteUnanswered = 7,  // FileHash
};
