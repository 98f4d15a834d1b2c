/*
 * Finds the certificate file in the given folder, or the documents folder when none was given, and
 * either hands its path to the core as the trusted certificate or replaces it with a copy of
 * another file.
 */
#include "Classes/App/ServiceCertificate.h"

#include "core/ClientResult.h"
#include "core/IXmppClient.h"
#include "platform/foundation/DocumentsFolder.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <utility>

ServiceCertificate::ServiceCertificate(QString folder) : m_folder(std::move(folder)) {}

QString ServiceCertificate::filePath() const {
    // An empty folder stands for the documents folder.
    if (m_folder.isEmpty())
        return foundation::DocumentsFolder::pathFor(FileName);
    return QDir(m_folder).filePath(FileName);
}

bool ServiceCertificate::applyTo(IXmppClient& client) const {
    const QString path = filePath();
    // Without the file the core's setting is left as it is.
    if (!QFile::exists(path))
        return false;
    return client.SetTimeout(IXmppClient::kTrustedCertificateSetting,
                             QFile::encodeName(path).constData()) == ResultOk;
}

bool ServiceCertificate::copyFrom(const QString& source) const {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // QSaveFile writes to a temporary file and replaces the kept certificate only on commit, so a
    // failed copy leaves the old one in place.
    QSaveFile out(filePath());
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return out.write(in.readAll()) >= 0 && out.commit();
}
