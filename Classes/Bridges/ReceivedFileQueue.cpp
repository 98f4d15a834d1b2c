#include "Classes/Bridges/ReceivedFileQueue.h"

#include <QImageReader>
#include <QSize>

#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Support/PicturePreview.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

ReceivedFileQueue::ReceivedFileQueue() : self_(std::make_shared<ReceivedFileQueue*>(this)) {
    foundation::NotificationCenter::defaultCenter().addObserver(
        StoreWillCloseNotification, nullptr, [this](const foundation::Notification&) { postAll(); },
        this);
}

ReceivedFileQueue::~ReceivedFileQueue() {
    foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
}

bool ReceivedFileQueue::addFile(const QString& path, Post post) {
    return add({++added_, path, true, std::move(post)});
}

bool ReceivedFileQueue::addPicture(const QString& picturePath, Post post) {
    const QSize declared = QImageReader(picturePath).size();
    if (!declared.isValid() || qint64(declared.width()) * declared.height() <= kInlinePixels)
        return addFile(PicturePreview::shownPathFor(picturePath), std::move(post));
    const quint64 number = ++added_;
    // Until its preview is made, the picture is what the notice would show.
    const bool posted = add({number, picturePath, false, std::move(post)});
    // The decoder gets a copy of the path that shares no data with the window's thread, and
    // hands its result over without keeping a reference to it.
    const QString ownPath(picturePath.constData(), picturePath.size());
    decoder_.addOperation([ownPath, number, queue = std::weak_ptr(self_)] {
        QString shownPath = PicturePreview::shownPathFor(ownPath);
        foundation::MainQueue::post([queue, number, shownPath = std::move(shownPath)] {
            if (const auto self = queue.lock())
                (*self)->decoded(number, shownPath);
        });
    });
    return posted;
}

bool ReceivedFileQueue::add(Notice notice) {
    const quint64 number = notice.number;
    waiting_.push_back(std::move(notice));
    postReady();
    return std::none_of(waiting_.begin(), waiting_.end(),
                        [number](const Notice& waiting) { return waiting.number == number; });
}

void ReceivedFileQueue::decoded(quint64 number, const QString& shownPath) {
    // A notice the store's closing posted already is no longer here.
    for (Notice& notice : waiting_) {
        if (notice.number == number) {
            notice.shownPath = shownPath;
            notice.ready = true;
            break;
        }
    }
    postReady();
}

void ReceivedFileQueue::postReady() {
    // Each notice leaves the queue before it is posted: its observers may close the store, which
    // posts the rest, or bring another file.
    while (!waiting_.empty() && waiting_.front().ready) {
        Notice notice = std::move(waiting_.front());
        waiting_.pop_front();
        notice.post(notice.shownPath);
    }
}

void ReceivedFileQueue::postAll() {
    decoder_.cancelAllOperations();
    for (Notice& notice : waiting_)
        notice.ready = true;
    postReady();
}
