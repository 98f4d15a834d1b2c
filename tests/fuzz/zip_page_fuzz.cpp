// A received zipped page as the chat unpacks it (MessageWriter::zipFileHandler): whatever the
// archive holds, it is unpacked only into the folder named like it, nothing lands beside it and
// no link inside leads out of it, and the page found is one of its files.
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Classes/Store/MessageWriter.h"
#include "tests/fuzz/FuzzFolder.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::EmptyFolder(fuzz::RunFolder());
    const QString run = QString::fromStdString(fuzz::RunFolder());
    const QString archive = run + "page.zip";
    const QString folder = run + "page";
    QFile file(archive);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
            static_cast<qint64>(size)) {
        std::abort();
    }
    file.close();

    const QString page = MessageWriter::zipFileHandler(archive);
    if (!page.isEmpty() && !page.startsWith(folder + "/")) {
        std::abort();
    }
    QDirIterator beside(run, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (beside.hasNext()) {
        const QString path = beside.next();
        if (path != archive && path != folder) {
            std::abort();  // written beside the page's folder
        }
    }
    QDirIterator inside(folder,
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
    while (inside.hasNext()) {
        const QFileInfo entry(inside.next());
        if (entry.isSymLink() && !entry.symLinkTarget().startsWith(folder + "/")) {
            std::abort();  // a link out of the page's folder
        }
    }
    return 0;
}
