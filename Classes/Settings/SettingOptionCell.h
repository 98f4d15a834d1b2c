#pragma once

#include <QPointer>

#include "platform/uikit/TableViewCell.h"

// A row of the message alert and voice quality screens: a blue bar with a title, a line of
// detail and a control at its right end.
class SettingOptionCell : public uikit::TableViewCell {
    Q_OBJECT
  public:
    static constexpr double Height = 62;

    explicit SettingOptionCell(const QString& reuseIdentifier);

    // Shows the texts of the localisation keys `title` and `detail`.
    void showTexts(const char* title, const char* detail);
};
