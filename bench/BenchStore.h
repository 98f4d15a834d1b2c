#pragma once

#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include "Classes/Store/DBManager.h"
#include "platform/foundation/Bundle.h"

// The screen benchmarks' world: the program's drawn resources, a home folder of their own and
// the user's database in it.
namespace benchstore {

inline QString userFolderIn(const QTemporaryDir& home) {
    return home.path() + "/bench";
}

// Opens the store of a user in `home`; exits the benchmark when it cannot.
inline void openIn(const QTemporaryDir& home) {
    foundation::Bundle::mainBundle().setResourcePath(MIREVAL_RESOURCE_DIR);
    qputenv("MIREVAL_HOME", home.path().toLocal8Bit());
    DBManager::sharedDBManager().setStoreFolder(userFolderIn(home));
    if (DBManager::sharedDBManager().objectContext() == nullptr) {
        std::fprintf(stderr, "cannot open the database\n");
        std::exit(1);
    }
}

// Drops the store's context, so that rows are read again as after a start.
inline void freshContext(const QTemporaryDir& home) {
    DBManager::sharedDBManager().resetDBManager();
    DBManager::sharedDBManager().setStoreFolder(userFolderIn(home));
}

}  // namespace benchstore
