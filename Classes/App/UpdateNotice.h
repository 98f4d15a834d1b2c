#pragma once

#include <QString>

#include <optional>

// A newer client version as the update page or a system text announces it:
// "{update-ios:FLAG,VERSION[,...]}", blanks anywhere, FLAG "1" for a mandatory update.
class UpdateNotice {
  public:
    QString version;
    bool mandatory = false;

    // The notice in `text`; none for a text shorter than 12 characters, without the prefix,
    // or with fewer than two parts after it.
    static std::optional<UpdateNotice> parse(const QString& text);
    // Whether the notice should be shown, given the version stored from an earlier one (none
    // when nothing was stored): only a version numerically newer than the stored one is.
    bool isNewerThan(const std::optional<QString>& storedVersion) const;
};
