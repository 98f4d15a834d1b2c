#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

// The "DNSInfo" file in a folder: for each resolved host name [dotted IPv4 address, date of the
// lookup], and under "NewVersions" [newest version text, mandatory flag]. Every read-modify-write
// of the file holds one process-wide lock, so lookups on several threads lose no entries.
class HostCache {
  public:
    static constexpr const char* FileName = "DNSInfo";
    static constexpr const char* NewVersionsKey = "NewVersions";
    // A stored answer younger than this is used without a new lookup.
    static constexpr qint64 AnswerLifetimeSeconds = 21600;

    struct NewVersion {
        QString version;
        bool mandatory = false;
    };

    // A cache kept in `folder` (the documents folder by default); `ownVersion` is what a newly
    // made file records under "NewVersions".
    explicit HostCache(QString folder = QString(), QString ownVersion = QString());

    // The address for `host`: the stored answer while it is younger than six hours, otherwise a
    // fresh IPv4 lookup that is stored with the current date. A host that does not resolve comes
    // back unchanged (and nothing is stored); an empty host gives an empty text.
    QString resolve(const QString& host) const;
    // The stored "NewVersions" entry, when the file holds a well-formed one.
    std::optional<NewVersion> newVersion() const;
    // Stores the "NewVersions" entry, creating the file when missing.
    bool storeNewVersion(const NewVersion& entry) const;

    // The first IPv4 address of `host` in dotted form; none when it does not resolve.
    static std::optional<QString> lookupIPv4(const QString& host);

  private:
    QString filePath() const;
    std::optional<QVariantMap> read() const;
    std::optional<QString> freshAnswer(const QString& host) const;
    bool write(const QVariantMap& entries) const;

    QString m_folder;
    QString m_ownVersion;
};
