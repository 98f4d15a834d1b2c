#pragma once

#include <QString>

#include <deque>
#include <functional>
#include <memory>

#include "platform/foundation/OperationQueue.h"

// Hands the notices of received files on in the order the files came. A received picture is
// shown through the preview PicturePreview makes of it; one whose header declares more than
// kInlinePixels is decoded for it on a thread of its own, so that the window never waits for a
// large picture, and the notices after it wait until it is done (an original never overtakes
// its preview). When the store closes (a logout, another account), the waiting notices go out
// at once, each showing its picture itself, into the store they came for; a preview finished
// after that is not used, nor one finished after the queue is gone. Main thread only, but for its
// own decoding thread.
class ReceivedFileQueue {
  public:
    // How a notice is posted: with the path the chat shows for the file.
    using Post = std::function<void(const QString& shownPath)>;
    // The most pixels a picture's header may declare for its preview to be made at once: the
    // few milliseconds that takes fit in a frame.
    static constexpr qint64 kInlinePixels = qint64(1024) * 1024;

    ReceivedFileQueue();
    // Drops the notices still waiting; waits for the decoding under way.
    ~ReceivedFileQueue();
    ReceivedFileQueue(const ReceivedFileQueue&) = delete;
    ReceivedFileQueue& operator=(const ReceivedFileQueue&) = delete;

    // Posts the notice of a received file that is shown as it is (`path`): now, unless notices
    // wait before it. True when it went at once; false when it waits (it may still go later,
    // or never: see above).
    bool addFile(const QString& path, Post post);
    // Posts the notice of a received picture (`picturePath`) with the path of what the chat shows
    // of it (PicturePreview::shownPathFor), once that is made and the notices before it went.
    // True when it went at once.
    bool addPicture(const QString& picturePath, Post post);
    // Notices waiting for a preview or for one before them.
    int waiting() const { return int(waiting_.size()); }

  private:
    struct Notice {
        quint64 number = 0;
        QString shownPath;
        bool ready = false;
        Post post;
    };

    bool add(Notice notice);
    void decoded(quint64 number, const QString& shownPath);
    // Posts the notices at the front that are ready.
    void postReady();
    // Posts every waiting notice; the pictures not decoded yet are shown as they are.
    void postAll();

    std::deque<Notice> waiting_;
    quint64 added_ = 0;
    std::shared_ptr<ReceivedFileQueue*> self_;
    foundation::OperationQueue decoder_;  // last: its thread stops first
};
