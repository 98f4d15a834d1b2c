#pragma once

#include <QString>
#include <QStringList>

#include "core/CXmppClient.h"

namespace mireval::test {

// The core without a session: every friendship and black-list request answers `result`; what
// was asked is written down in order ("add JID MODE", "remove JID", "black JID", "black-list
// JID,JID", "unblack JID", "query JID"); photo downloads go to `downloads` ("JID HASH").
class FriendshipRecordingClient : public CXmppClient {
  public:
    int AddFriend(const char* jid, const char*, int mode) override {
        return record(QString("add %1 %2").arg(jid).arg(mode));
    }
    int RemoveFriend(const char* jid) override { return record(QString("remove %1").arg(jid)); }
    int AddToBlackList(const char* jid) override { return record(QString("black %1").arg(jid)); }
    int AddListToBlackList(const char* const* jids, int count) override {
        QStringList list;
        for (int i = 0; i < count; ++i)
            list << QString::fromUtf8(jids[i]);
        return record("black-list " + list.join(','));
    }
    int RemoveFromBlackList(const char* jid) override {
        return record(QString("unblack %1").arg(jid));
    }
    int QueryUserInfo(const char* jid) override { return record(QString("query %1").arg(jid)); }
    int DownloadPhoto(const char* jid, const char* hash, unsigned, int) override {
        downloads << QString("%1 %2").arg(jid, hash);
        return 0;
    }

    // The last request, taken off the record; empty when there is none.
    QString lastCall() { return calls.isEmpty() ? QString() : calls.takeLast(); }

    int result = 0;
    QStringList calls;
    QStringList downloads;

  private:
    int record(const QString& call) {
        calls << call;
        return result;
    }
};

}  // namespace mireval::test
