#pragma once

#include <QDateTime>
#include <QString>

// Keeps a user from nudging the same peer more than once in 120 s: the time of the last nudge
// to each peer is kept in the property list "SendVibrateInfo.plist" of the user's folder, under
// the peer's number (the user part of the address).
class VibrateGuard {
  public:
    static constexpr qint64 kMinimumGapSeconds = 120;

    // The guard file in `userFolder`.
    explicit VibrateGuard(const QString& userFolder);

    // Whether `peerJid` may be nudged at `now`: never before, or at least 120 s ago.
    bool mayVibrate(const QString& peerJid, const QDateTime& now) const;
    // Notes a nudge to `peerJid` at `now` in the file (written whole, atomically).
    bool record(const QString& peerJid, const QDateTime& now) const;
    // The key of `peerJid` in the file.
    static QString keyFor(const QString& peerJid);
    QString path() const { return path_; }

  private:
    QString path_;
};
