// Property-list files as the program reads them: the user defaults, the keychain file and the
// plain lists (UserInfo.plist, the server list). Whatever a file holds, reading it must end in
// a value or a refusal, and a value that was read must be written back and read again, as the
// defaults are at their next save. A file of the program's own that is refused is kept aside
// byte for byte, never written over.
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UnreadableFile.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"
#include "tests/fuzz/FuzzApplication.h"

namespace {

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::abort();
    }
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// UserInfo.plist as the start reads it: a value, or the file kept aside whole.
void ReadKeptAsideOrValue(const QString& path, const QByteArray& bytes) {
    WriteFile(path, bytes);
    const foundation::UnreadableFile::PropertyListRead read =
        foundation::UnreadableFile::readPropertyList(path, QMetaType::QVariantMap);
    const bool keptWhole =
        !read.keptAs.isEmpty() && !QFile::exists(path) && ReadFile(read.keptAs) == bytes;
    if (read.value.has_value() == keptWhole) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::StartCoreApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const std::optional<QVariant> value = foundation::PropertyList::fromData(bytes)) {
        const std::optional<QByteArray> xml = foundation::PropertyList::toXml(*value);
        if (!xml || !foundation::PropertyList::fromData(*xml)) {
            std::abort();
        }
    }

    const QString folder = QString::fromStdString(fuzz::RunFolder());
    fuzz::EmptyFolder(fuzz::RunFolder());
    ReadKeptAsideOrValue(folder + "UserInfo.plist", bytes);

    const QString defaultsPath = folder + "defaults.plist";
    WriteFile(defaultsPath, bytes);
    {
        foundation::UserDefaults defaults(defaultsPath);
        defaults.stringForKey("CurrentView");
        defaults.integerForKey("VoiceQualityLevel");
        defaults.setObject("AlreadyUse", true);
        defaults.synchronize();
    }
    QCoreApplication::processEvents();  // the save the change scheduled

    WriteFile(security::Keychain::path(), bytes);
    QByteArray secret;
    security::Keychain::find("mireval", "13800000000", &secret);
    return 0;
}
