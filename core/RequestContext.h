#pragma once

// Contexts of tracked requests: the answer to a request sent with one of them is routed by
// CIqHandlerT::handleIqID to the part that asked.
enum RequestContext : int {
    ContextAuthCode = 65440,
    ContextUnused = 65441,
    ContextOfflineUpload = 65442,
    ContextOfflineChunkAck = 65443,
    ContextOfflineFileList = 65444,
    ContextOfflineChunk = 65445,
    ContextRoomUpload = 65446,
    ContextRoomChunkAck = 65447,
    ContextRoomChunk = 65448,
    ContextOnlinePeople = 65449,
    ContextRegisteredQuery = 65450,
    ContextRoomList = 65451,
    ContextRoomMembers = 65452,
    ContextServerList = 65453,
    ContextPing = 65454,
    ContextRoomInfo = 65455,
    ContextChatMessage = 65456,
    ContextStunList = 65457,
    ContextPhotoUpload = 65458,
    ContextPhotoChunkAck = 65459,
    ContextPhotoChunk = 65460,
    ContextPhotoAdd = 65461,
    ContextPhotoDelete = 65462,
    ContextPhotoData = 65463,
};
