/*
 * Styles a subtitle table cell as a stretched blue bar with no selection highlight, a 17-point
 * blue title and a 14-point grey detail line. showTexts fills both lines from localisation keys,
 * and callers put their control in the accessory view.
 */
#include "Classes/Settings/SettingOptionCell.h"

#include "platform/foundation/Bundle.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"

SettingOptionCell::SettingOptionCell(const QString& reuseIdentifier)
    : uikit::TableViewCell(Style::Subtitle, reuseIdentifier) {
    setSelectionStyle(SelectionStyle::None);
    auto* bar =
        new uikit::ImageView(uikit::Image::named("city_bluebar_list.png").stretchableImage(2, 0));
    setBackgroundView(bar);
    setTextFont(uikit::Font::systemFont(17));
    setTextColor(QColor::fromRgbF(0.11, 0.55, 0.79));
    setDetailTextFont(uikit::Font::systemFont(14));
    setDetailTextColor(QColor::fromRgbF(0.49, 0.49, 0.49));
}

void SettingOptionCell::showTexts(const char* title, const char* detail) {
    setText(foundation::localized(title));
    setDetailText(foundation::localized(detail));
}
