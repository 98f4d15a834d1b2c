#pragma once

#include <QString>

class IXmppClient;

// "ServiceCertificate.pem" in a folder, beside the server list: the certificate of a
// self-hosted service (the local service's own, which scripts/run.sh copies there), which TLS
// trusts for the logins of this documents folder.
class ServiceCertificate {
  public:
    static constexpr const char* FileName = "ServiceCertificate.pem";

    // The certificate kept in `folder` (the documents folder by default).
    explicit ServiceCertificate(QString folder = QString());

    QString filePath() const;
    // Hands the certificate to the core to trust when the file exists; false when it does not.
    bool applyTo(IXmppClient& client) const;
    // Replaces the kept certificate with a copy of the PEM file at `source`, readable by its
    // owner only.
    bool copyFrom(const QString& source) const;

  private:
    QString m_folder;
};
