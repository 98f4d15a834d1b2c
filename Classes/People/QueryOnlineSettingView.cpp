/*
 * Builds the precise-search panel out of three option buttons, a free-text field and two digit
 * fields, and keeps the chosen option in queryLevel_. Tapping an option goes through checkAction
 * and focusing a field goes through the event filter. Both end in showLevel, which swaps the
 * buttons' on and off pictures. queryText then reads the fields of the chosen option to build the
 * search text. The buttons' tags equal the QueryLevel values, so optionButton finds each one by
 * its tag.
 */
#include "Classes/People/QueryOnlineSettingView.h"

#include "platform/foundation/Bundle.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TextField.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>

namespace {

using foundation::localized;

const char* const kOn = "option.png";
const char* const kOff = "sonundeffect_option_optionoff.png";
// The options' texts, dark enough to read on the panel's pale face.
const QColor kTextColour = QColor::fromRgbF(0.3, 0.3, 0.3);

// Every option starts with the off picture; the constructor then turns on the NotLimited button to
// match the initial queryLevel_.
uikit::Button* optionAt(const QRectF& frame, int tag, uikit::View* parent) {
    auto* button = new uikit::Button(frame, parent);
    button->setTag(tag);
    button->setObjectName(QStringLiteral("queryOption%1").arg(tag));
    button->setImage(uikit::Image::named(kOff));
    return button;
}

uikit::TextField* fieldAt(const QRectF& frame, int tag, const char* name, const char* placeholder,
                          int digits, uikit::View* parent) {
    auto* field = new uikit::TextField(frame, parent);
    field->setTag(tag);
    field->setObjectName(QString::fromLatin1(name));
    field->setBackgroundColor(Qt::white);
    field->setPlaceholder(localized(placeholder));
    // A positive digits count limits the length and accepts only digits; zero leaves the field
    // free. The validator is parented to the line edit, so Qt deletes it along with the line edit.
    if (digits > 0) {
        field->setMaxLength(digits);
        field->lineEdit()->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]*")), field->lineEdit()));
        field->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    return field;
}

}  // namespace

QueryOnlineSettingView::QueryOnlineSettingView(const QRectF& frame, uikit::View* superview)
    : uikit::View(frame, superview) {
    setObjectName(QStringLiteral("queryOnlineSettingView"));
    for (const int tag : {int(NickNameOrPhone), int(PhoneSection)}) {
        // Each radio button sits beside its own row: the nickname row at 10 and the phone-section
        // row at 50.
        const double y = tag == NickNameOrPhone ? 10 : 50;
        auto* radio = optionAt(QRectF(10, y, 30, 30), tag, this);
        radio->addAction(uikit::ControlEventTouchDown,
                         [this, tag](uikit::Control*) { checkAction(tag); });
    }
    auto* wide = optionAt(QRectF(10, 140, 310, 40), NotLimited, this);
    wide->setTitle(localized("NotLimited"));
    wide->titleLabel()->setFont(uikit::Font::systemFont(16));
    wide->setTitleColor(kTextColour);
    wide->setTitleEdgeInsets(QMarginsF(0, 0, 200, 0));
    wide->setImageEdgeInsets(QMarginsF(0, 0, 270, 0));
    wide->setImage(uikit::Image::named(kOn));
    wide->addAction(uikit::ControlEventTouchDown,
                    [this](uikit::Control*) { checkAction(NotLimited); });

    nickNameOrPhoneNO_ =
        fieldAt(QRectF(60, 10, 230, 30), 10, "nickNameOrPhoneNO", "NickNamePhoneNumber", 0, this);
    // fieldAt set no limit for this field because digits is 0, so its length limit of TextLimit is
    // set here.
    nickNameOrPhoneNO_->setMaxLength(TextLimit);
    auto* section = new uikit::Label(QRectF(60, 50, 120, 30), this);
    section->setText(localized("PhoneNumberSection"));
    section->setFont(uikit::Font::systemFont(16));
    section->setObjectName(QStringLiteral("phoneSectionLabel"));
    section->setTextColor(kTextColour);
    section->setBackgroundColor(Qt::transparent);
    phoneNOFrist_ =
        fieldAt(QRectF(60, 90, 80, 30), 13, "phoneNOFrist", "FristThree", FirstDigits, this);
    phoneNOLast_ =
        fieldAt(QRectF(190, 90, 100, 30), 14, "phoneNOLast", "LastFour", LastDigits, this);
    auto* stars = new uikit::Label(QRectF(150, 90, 40, 30), this);
    stars->setText(QStringLiteral("****"));
    stars->setFont(uikit::Font::systemFont(20));
    stars->setTextColor(QColor::fromRgbF(0.5, 0.5, 0.5));
    stars->setBackgroundColor(Qt::transparent);
    // The filter is installed on each field's inner line edit, because that is the widget that
    // receives focus.
    for (uikit::TextField* field :
         {nickNameOrPhoneNO_.data(), phoneNOFrist_.data(), phoneNOLast_.data()})
        field->lineEdit()->installEventFilter(this);
}

uikit::Button* QueryOnlineSettingView::optionButton(int level) {
    return qobject_cast<uikit::Button*>(viewWithTag(level));
}

void QueryOnlineSettingView::showLevel(int level) {
    queryLevel_ = level;
    for (int tag : {int(NickNameOrPhone), int(PhoneSection), int(NotLimited)})
        if (uikit::Button* button = optionButton(tag))
            button->setImage(uikit::Image::named(tag == level ? kOn : kOff));
}

void QueryOnlineSettingView::checkAction(int level) {
    // Choosing the current option again, or a tag outside 10..12, does nothing.
    if (level == queryLevel_ || level < NickNameOrPhone || level > NotLimited)
        return;
    showLevel(level);
    // Choosing no limit takes keyboard focus away from all three fields, since none of them is
    // used any more.
    if (level == NotLimited)
        for (uikit::TextField* field :
             {nickNameOrPhoneNO_.data(), phoneNOFrist_.data(), phoneNOLast_.data()})
            field->resignFirstResponder();
}

bool QueryOnlineSettingView::eventFilter(QObject* watched, QEvent* event) {
    // Focus alone chooses a field's option, before any text is typed.
    if (event->type() == QEvent::FocusIn) {
        if (watched == nickNameOrPhoneNO_->lineEdit())
            showLevel(NickNameOrPhone);
        else if (watched == phoneNOFrist_->lineEdit() || watched == phoneNOLast_->lineEdit())
            showLevel(PhoneSection);
    }
    // The base filter still sees every event, so focus is handled as usual.
    return uikit::View::eventFilter(watched, event);
}

QString QueryOnlineSettingView::queryText(const QString& previous) const {
    switch (queryLevel_) {
        case NickNameOrPhone: {
            const QString text = nickNameOrPhoneNO_->text().trimmed();
            // A blank or all-space entry keeps the previous text instead of searching for nothing.
            return text.isEmpty() ? previous : text;
        }
        case PhoneSection:
            if (phoneNOFrist_->text().isEmpty() || phoneNOLast_->text().isEmpty())
                return previous;
            // A front field of "138" and a back field of "1234" give "138*1234".
            return phoneNOFrist_->text() + QStringLiteral("*") + phoneNOLast_->text();
        default:
            // NotLimited gives a null QString.
            return {};
    }
}

void QueryOnlineSettingView::drawRect(QPainter& painter, const QRectF& rect) {
    // The base drawing runs first, so the background picture is painted over it.
    uikit::View::drawRect(painter, rect);
    // Drawn in nine slices, so its rounded border keeps its width at the panel's size.
    uikit::Image::named("onlinesearch_option_bg.png")
        .stretchableImage(BackgroundCap, BackgroundCap)
        .drawInRect(painter, bounds());
}
