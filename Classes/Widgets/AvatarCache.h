#pragma once

#include <QCache>
#include <QDateTime>
#include <QSize>
#include <QString>

#include "Classes/Widgets/DecodeBudget.h"
#include "platform/uikit/Image.h"

// The people wall's avatars decoded once, at the pixel size a tile draws them: reloading the
// wall or scrolling a row back on screen shows them again without reading their files, and
// drawing them copies pixels instead of resampling. A picture is read again when its file
// changed (the core writes a user's new avatar under the same name). Only the most recently
// shown are kept, so that paging through any number of people holds memory steady.
class AvatarCache {
  public:
    // About four screens of tiles.
    static constexpr int DefaultCapacity = 96;
    // Pictures decoded in one turn of the event loop at most, when the callers ask first
    // (mayDecodeNow): a burst of answers does not hold up the frames that follow it.
    static constexpr int DecodesPerTurn = 2;

    explicit AvatarCache(int capacity = DefaultCapacity);

    // The picture in `path` stretched to `pixels` (as a tile fills itself with it), `scale`
    // pixels to a point; a null image when the file is missing or cannot be read.
    uikit::Image avatar(const QString& path, const QSize& pixels, double scale);
    // The picture as `avatar` gives it when it is decoded already (and its file unchanged);
    // otherwise a null image, without reading the file.
    uikit::Image kept(const QString& path, const QSize& pixels, double scale);
    // Whether a decode fits in this turn of the event loop; counts it when it does. The count
    // starts again at the next turn.
    bool mayDecodeNow();

    int count() const { return int(entries_.count()); }
    int capacity() const { return int(entries_.maxCost()); }

  private:
    struct Entry {
        QDateTime modified;
        qint64 fileSize = 0;
        uikit::Image image;
    };
    static QString keyOf(const QString& path, const QSize& pixels, double scale);

    QCache<QString, Entry> entries_;
    DecodeBudget budget_;
};
