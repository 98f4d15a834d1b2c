#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

#include "Classes/Store/StoreQueries.h"
#include "Classes/Widgets/DecodeBudget.h"
#include "platform/uikit/Image.h"

namespace foundation {
struct Notification;
}

// The avatars of a room's other members as its rows show them, kept by number: each member's
// contact is read from the store and its picture decoded once for all of that member's rows.
// A member's picture is read again once the store saves a change to its contact (a new picture,
// the contact added to or taken from the roster) or once its picture file changes on disk;
// `changed` then runs, so that the screen shows the new picture at once. A page of rows decodes
// a few pictures a turn of the event loop (DecodeBudget): the others show the default avatar
// until `changed` runs on a later turn. Main thread only.
class MemberAvatars {
  public:
    MemberAvatars(StoreQueries queries, std::function<void()> changed);
    ~MemberAvatars();
    MemberAvatars(const MemberAvatars&) = delete;
    MemberAvatars& operator=(const MemberAvatars&) = delete;

    static constexpr int DecodesPerTurn = 2;

    // The picture of the contact with `number`, or the default avatar (also while this turn's
    // decodes are spent).
    uikit::Image avatarOfNumber(const QString& number);
    // How many members' pictures are kept.
    int count() const { return int(kept_.size()); }

  private:
    struct Kept {
        QString path;
        QDateTime modified;
        qint64 size = -1;
        uikit::Image image;
    };
    static Kept read(const QString& path);
    static bool fileChanged(const Kept& kept);
    void contactsChanged(const foundation::Notification& notice);
    // Runs `changed` on a later turn, once however often it is asked for in this one.
    void changeLater();

    StoreQueries queries_;
    std::function<void()> changed_;
    QHash<QString, Kept> kept_;
    DecodeBudget budget_{DecodesPerTurn};
    bool changePending_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // for a change run after us
};
