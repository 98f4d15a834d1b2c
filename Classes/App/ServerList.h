#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// "ServerList.plist" in a folder: an array whose entry 0 is the date the list was written and
// whose further entries are the host names in the order in which they are tried.
class ServerList {
  public:
    static constexpr const char* FileName = "ServerList.plist";
    // A list this many whole days old (or older) is refreshed from the server.
    static constexpr qint64 RefreshAgeDays = 7;

    struct Loaded {
        QStringList hosts;
        bool needsRefresh = false;
    };

    // A list kept in `folder` (the documents folder by default).
    explicit ServerList(QString folder = QString());

    // The stored hosts and whether they are due for a refresh. When the file is missing or holds
    // no usable list, `defaultHosts` are written with the current date and returned.
    Loaded load(const QStringList& defaultHosts) const;
    // Replaces the file with [now, hosts...], as the server's list answer gives them.
    bool save(const QStringList& hosts) const;
    // Whether a list written at `written` is due for a refresh at `now`.
    static bool isDue(const QDateTime& written, const QDateTime& now);

  private:
    QString filePath() const;
    QString m_folder;
};
