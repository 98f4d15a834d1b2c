// Plays the input as a session script (see SessionScript) against a logged-in client whose
// events go through the application's bridges into the writers, on a store in a throwaway
// folder: whatever the server sends, the writers must record it without a crash and leave a
// store that every table can still be read from.
#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Classes/Bridges/EventBridges.h"
#include "Classes/Store/CallHistoryWriter.h"
#include "Classes/Store/ChatRoomTable.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/FriendRequestTable.h"
#include "Classes/Store/MessageTabel.h"
#include "Classes/Store/MessageWriter.h"
#include "Classes/Store/RecentCallsTable.h"
#include "Classes/Store/RoomWriter.h"
#include "Classes/Store/RosterWriter.h"
#include "Classes/Support/AccountFolders.h"
#include "core/CXmppClient.h"
#include "platform/foundation/Bundle.h"
#include "tests/fuzz/FuzzApplication.h"
#include "tests/fuzz/SessionScript.h"
#include "tests/support/FakeSession.h"
#include "tests/support/FixedSessionState.h"
#include "tests/support/ManualClock.h"
#include "tests/support/FixedStoreSession.h"

namespace {

constexpr int kInputsPerStore = 100;

// Every table of the store can still be read.
void CheckStoreReadable() {
    for (const QString& entity :
         {MessageTabel::EntityName, ContactsTable::EntityName, ChatRoomTable::EntityName,
          FriendRequestTable::EntityName, RecentCallsTable::EntityName}) {
        std::optional<coredata::ObjectList> rows;
        std::optional<coredata::Error> error;
        if (!DBManager::sharedDBManager().findObjectsInEntityWithPredicate(entity, {}, rows,
                                                                           error)) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::StartCoreApplication(argc, argv);
    foundation::Bundle::mainBundle().setResourcePath(MIREVAL_SOURCE_DIR "/resources");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::RenewStoreEvery(kInputsPerStore);
    AccountFolders folders;
    folders.setPath(DBManager::sharedDBManager().storeFolder());
    const QString media = folders.mediaFolder();
    QDir(media).removeRecursively();
    QDir().mkpath(media);
    const std::string folder = media.toStdString();
    fuzz::SessionScript::WriteUploadFiles(folder);

    ManualClock clock;
    FakeSession session;
    CXmppClient& client = session.client();
    client.SetClock(&clock);
    client.SetFileFolder(folder.c_str());
    client.SetUserInfoFolder(folder.c_str());
    client.SetTimeout(IXmppClient::kCallPortSetting, "0");
    EventBridges bridges;
    bridges.attachTo(client);
    CallHistoryWriter calls(DBManager::sharedDBManager());
    bridges.calls().setMissedCallSink(
        [&calls](const QString& number, const std::optional<QDateTime>& startTime) {
            calls.recordMissedCall(number, startTime);
        });
    const QString self = FakeSession::kUser;
    const QString server = FakeSession::kDomain;
    mireval::test::FixedStoreSession storeSession(self, server);
    MessageWriter messages(client, folders, storeSession);
    RoomWriter rooms(client, storeSession);
    mireval::test::FixedSessionState loggedIn(self, server);
    RosterWriter roster(client, loggedIn);

    fuzz::SessionScript script(session, clock, folder);
    // As the program's ticks do: what one step brings is saved in one commit at its end.
    script.SetAround([&](const std::function<void()>& step) {
        {
            MessageWriter::Batch batch(messages);
            step();
        }
        QCoreApplication::processEvents();
    });
    fuzz::SessionScript::LogIn(session);
    script.Run(std::string_view(reinterpret_cast<const char*>(data), size));
    CheckStoreReadable();
    // Closed after each input, so that the rows the store's context holds do not pile up
    // across inputs (which the leak check would take for leaks); its file stays.
    DBManager::sharedDBManager().resetDBManager();
    return 0;
}
