/*
 * Loads a named library at most once per process and resolves its symbols, with one static mutex
 * around the whole lookup. The result of the first load attempt is cached by file name, whether it
 * succeeded or failed. A later call with a different buildPath reuses that result, and a failed
 * load is not tried again.
 */
#include "platform/foundation/PluginLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

namespace foundation {

namespace {

struct Loaded {
    QLibrary* library = nullptr;  // never unloaded: objects made by it live on
    QString error;
};

Loaded load(const QString& fileName, const QString& buildPath) {
    QStringList candidates;
    // The candidates are tried in order: beside the executable, then the build path. A missing
    // file is skipped without an error.
    if (QCoreApplication::instance() != nullptr)
        candidates.append(QDir(QCoreApplication::applicationDirPath()).filePath(fileName));
    if (!buildPath.isEmpty())
        candidates.append(buildPath);
    QStringList errors;
    for (const QString& path : candidates) {
        if (!QFileInfo::exists(path))
            continue;
        auto* library = new QLibrary(path);
        // With this hint the code stays mapped, so the symbol addresses that were handed out stay
        // valid.
        library->setLoadHints(QLibrary::PreventUnloadHint);
        if (library->load())
            return {library, QString()};
        errors.append(library->errorString());
        delete library;
    }
    // For example, if neither candidate exists the error says the library was not found. If two
    // loads fail, their two error strings are joined with "; ".
    return {nullptr, errors.isEmpty() ? QStringLiteral("the library %1 was not found").arg(fileName)
                                      : errors.join(QStringLiteral("; "))};
}

}  // namespace

void* PluginLibrary::resolve(const char* fileName, const char* buildPath, const char* symbol,
                             QString* error) {
    static QMutex mutex;
    static QHash<QString, Loaded> libraries;
    const QMutexLocker lock(&mutex);
    const QString name = QString::fromUtf8(fileName);
    auto found = libraries.find(name);
    if (found == libraries.end())
        found = libraries.insert(name, load(name, QString::fromUtf8(buildPath)));
    QString problem = found->error;
    void* address = nullptr;
    if (found->library != nullptr) {
        address = reinterpret_cast<void*>(found->library->resolve(symbol));
        // A loaded library that lacks the symbol reports its own error string in place of the
        // cached load error, which is empty here.
        if (address == nullptr)
            problem = found->library->errorString();
    }
    // error is written only on failure and may be null.
    if (address == nullptr && error != nullptr)
        *error = problem;
    return address;
}

}  // namespace foundation
