#pragma once

// What the fuzz targets that go through the application's classes share: the Qt application
// they expect, the documents folder and a throwaway store in the run's folder.

#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <cstdlib>

#include "Classes/Store/DBManager.h"
#include "tests/fuzz/FuzzFolder.h"

namespace fuzz {

// Points the documents folder at the run's folder and makes the core Qt application.
inline void StartCoreApplication(int* argc, char*** argv) {
    setenv("MIREVAL_HOME", RunFolder().c_str(), 1);
    static QCoreApplication application(*argc, *argv);
}

// Starts a new empty store ("store" in the run's folder, the old one closed and deleted) at the
// first call and after every `inputs` calls: one store per input would spend most of the run
// making its tables, one store for the whole run would grow without end.
inline void RenewStoreEvery(int inputs) {
    static int calls = 0;
    if (calls++ % inputs != 0) {
        return;
    }
    DBManager::sharedDBManager().resetDBManager();
    const QString folder = QString::fromStdString(RunFolder()) + "store";
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    DBManager::sharedDBManager().setStoreFolder(folder);
}

}  // namespace fuzz
