#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QVariantMap>

#include "Classes/App/ConversationNotices.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/MessageTabel.h"
#include "Classes/Support/AccountFolders.h"
#include "Classes/Store/ConversationOnScreen.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DocumentsFolder.h"

// A fresh account folder with a database file of its own for each test, and one-to-one
// messages in it.
class ChatStoreTest : public testing::Test {
  protected:
    void SetUp() override {
        static int stores = 0;
        folders.setPath(foundation::DocumentsFolder::pathFor(
            QString("chat-%1-%2")
                .arg(testing::UnitTest::GetInstance()->current_test_info()->name())
                .arg(++stores)));
        db().setStoreFolder(folders.path());
        db().resetDBManager();
        foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
    }
    void TearDown() override {
        db().resetDBManager();
        db().setStoreFolder({});
        folders.clear();
    }
    static DBManager& db() { return DBManager::sharedDBManager(); }

    // A stored one-to-one message with `jid`; `extra` overrides the defaults (an incoming text).
    static coredata::ManagedObjectPtr message(const QString& jid, const QDateTime& sent,
                                              const QVariantMap& extra = {}) {
        QVariantMap values{{"UserJid", jid},   {"FromChatRoom", false}, {"MessageFrom", false},
                           {"MessageType", 0}, {"MessageStatus", 3},    {"MessageText", "text"},
                           {"SendTime", sent}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            values.insert(it.key(), it.value());
        return db().insertNewRecodeToTable(MessageTabel::EntityName, values);
    }

    AccountFolders folders;
    ConversationOnScreen onScreen;
    // The window's side of what the writers store: the open chat hears of it.
    ConversationNotices conversationNotices{onScreen, {}};
};
