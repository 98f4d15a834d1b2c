/*
 * Builds the sign-up screen: a mobile-number field, the agreement tick and, when a newer version
 * is stored, an upgrade button. On each press of Next it decides whether the delegate asks for a
 * new SMS code, logs in with a code stored for the number, or only shows the code screen. That
 * decision reads the request count and latest request time that WayIn::authPhoneNumber writes to
 * the user defaults, plus a code kept in the keychain. A repeating one-second timer shows what is
 * left of the pause between requests, recomputed each time the view appears. Methods that touch
 * the Next item or the countdown label rely on loadView having built them.
 */
#include "Classes/Account/loginViewController.h"

#include <QCoreApplication>
#include <QDateTime>

#include "Classes/Account/AccountScreenParts.h"
#include "Classes/Account/LoginViewDelegate.h"
#include "Classes/Account/ServicesAgreementController.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Support/HostCache.h"
#include "Classes/Support/KeychainUtils.h"
#include "Classes/Account/AccountHost.h"
#include "Classes/Support/VersionText.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/TextField.h"

namespace {

using account::localized;

// Keys shared with WayIn: how many SMS codes were requested, and when the latest one was.
const QString kGetAuthCodeTime = QStringLiteral("GetAuthCodeTime");
const QString kCountDownTime = QStringLiteral("CountDownTime");
// A full mobile number has 11 digits.
constexpr int kPhoneNumberLength = 11;

uikit::Label* addLabel(uikit::View* root, const QRectF& frame, const QString& text,
                       double fontSize) {
    auto* label = new uikit::Label(frame, root);
    label->setBackgroundColor(Qt::transparent);
    label->setFont(uikit::Font::systemFont(fontSize));
    label->setText(text);
    return label;
}

// Seconds since the latest SMS request, or none when there was none.
std::optional<qint64> secondsSinceLatestRequest() {
    QVariant latest = foundation::UserDefaults::standardUserDefaults().objectForKey(kCountDownTime);
    // A missing key or a value that is no valid time counts as no request, so neither the pause
    // nor the limit applies. A stored time in the future gives a negative count.
    if (!latest.canConvert<QDateTime>() || !latest.toDateTime().isValid()) {
        return std::nullopt;
    }
    return latest.toDateTime().secsTo(foundation::Clock::now());
}

}  // namespace

loginViewController::loginViewController(AccountHost& host, QObject* parent)
    : uikit::ViewController(parent), host_(host) {}

loginViewController::~loginViewController() = default;

void loginViewController::loadView() {
    // Fixed 320 by 436 layout; every frame built below is placed in these coordinates.
    uikit::View* root = account::newBackdropView(QRectF(0, 0, 320, 436));
    dismissControl_ = account::addKeyboardDismissControl(root, KeyboardDismissTag,
                                                         uikit::ControlEventTouchUpInside, this,
                                                         [this] { removeKeyboard(); });
    setView(root);

    setTitle(localized("AppName"));
    // The agreement starts ticked and Next starts disabled; updateNextButton enables Next once
    // both the tick and a full number are there.
    isChecked_ = true;
    auto* next = new uikit::BarButtonItem(localized("Next"), uikit::BarButtonItem::Style::Bordered,
                                          [this] { authThePhoneNumber(); });
    next->setEnabled(false);
    navigationItem()->setRightBarButtonItem(next);

    // Phone entry comes after the Next item is set, because it calls updateNextButton, which
    // reaches that item.
    buildPhoneEntry(root);
    buildAgreement(root);
    // buildCountdown hides the countdown at once; viewDidAppear decides whether it shows.
    buildCountdown(root);
}

void loginViewController::buildPhoneEntry(uikit::View* root) {
    uikit::Label* country = addLabel(root, QRectF(20, 14, 280, 20), localized("Country"), 14);
    country->setTextColor(QColor(90, 90, 90));
    uikit::Label* prefix = addLabel(root, QRectF(20, 40, 48, 40), QStringLiteral("+86"), 18);
    prefix->setTextAlignment(uikit::TextAlignment::Center);
    auto* fieldBackground = new uikit::ImageView(QRectF(72, 40, 228, 40), root);
    fieldBackground->setImage(
        uikit::Image::named(QStringLiteral("activate_edit.png")).stretchableImage(10, 10));

    userPhoneNumber_ = new uikit::TextField(QRectF(80, 44, 212, 32), root);
    userPhoneNumber_->setObjectName(QStringLiteral("userPhoneNumber"));
    userPhoneNumber_->setPlaceholder(localized("PhoneNumberPlaceholder"));
    userPhoneNumber_->setTextAlignment(Qt::AlignCenter);
    userPhoneNumber_->setFont(uikit::Font::systemFont(18));
    account::acceptDigitsOnly(userPhoneNumber_);
    userPhoneNumber_->addTarget(this, uikit::ControlEventEditingChanged,
                                [this](uikit::Control*) { updateNextButton(); });
    account::showWhileEditing(userPhoneNumber_, dismissControl_);
    // initialPhone_ holds a number given to setPhoneNumber before the view was built, and is empty
    // otherwise.
    userPhoneNumber_->setText(initialPhone_);
    updateNextButton();
    userPhoneNumber_->becomeFirstResponder();

    uikit::Label* alert =
        addLabel(root, QRectF(20, 86, 280, 40), localized("PhoneNumberAlert"), 13);
    alert->setNumberOfLines(2);
    alert->setLineBreakMode(uikit::LineBreakMode::WordWrap);
    alert->setTextColor(QColor(90, 90, 90));
}

void loginViewController::buildAgreement(uikit::View* root) {
    checkBox_ = new uikit::Button(QRectF(20, 134, 140, 30), root);
    checkBox_->setObjectName(QStringLiteral("agreementChooseButton"));
    // The images look swapped against the states, but they match chooseBox, which selects the
    // button when the box is unticked.
    checkBox_->setImage(uikit::Image::named(QStringLiteral("check_press.png")),
                        uikit::ControlStateNormal);
    checkBox_->setImage(uikit::Image::named(QStringLiteral("check_normal.png")),
                        uikit::ControlStateSelected);
    checkBox_->setTitle(localized("ReadedService"));
    checkBox_->setTitleColor(QColor(60, 60, 60));
    checkBox_->titleLabel()->setFont(uikit::Font::systemFont(14));
    checkBox_->setContentHorizontalAlignment(uikit::ContentHorizontalAlignment::Left);
    checkBox_->setTitleEdgeInsets(QMarginsF(6, 0, 0, 0));
    checkBox_->addTarget(this, uikit::ControlEventTouchUpInside,
                         [this](uikit::Control*) { chooseBox(); });

    auto* agreement = new uikit::Button(QRectF(160, 134, 100, 30), root);
    agreement->setObjectName(QStringLiteral("agreementDetailButton"));
    agreement->setTitle(localized("ServiceAgreement"));
    agreement->setTitleColor(QColor(20, 90, 180));
    agreement->titleLabel()->setFont(uikit::Font::systemFont(14));
    agreement->setContentHorizontalAlignment(uikit::ContentHorizontalAlignment::Left);
    agreement->addTarget(this, uikit::ControlEventTouchUpInside,
                         [this](uikit::Control*) { checkServiceAgreement(); });
}

void loginViewController::buildCountdown(uikit::View* root) {
    countdownLable_ = addLabel(root, QRectF(20, 176, 50, 24), QString(), 15);
    countdownLable_->setObjectName(QStringLiteral("countdownLable"));
    countdownLable_->setTextAlignment(uikit::TextAlignment::Right);
    countdownLable_->setTextColor(QColor(200, 40, 40));
    uikit::Label* caption =
        addLabel(root, QRectF(74, 176, 226, 24), localized("AuthCountdown"), 14);
    caption->setTag(CountdownCaptionTag);
    caption->setTextColor(QColor(90, 90, 90));
    setCountdownHidden(true);
}

void loginViewController::viewDidLoad() {
    showUpgradeHint();
}

void loginViewController::showUpgradeHint() {
    // Without a known own version nothing can be said to be newer: no hint, nothing blocked.
    QString installed = installedVersion();
    std::optional<HostCache::NewVersion> newest = HostCache().newVersion();
    if (installed.isEmpty() || !newest || !VersionText::isNewer(newest->version, installed)) {
        return;
    }
    // A mandatory newer version sets mustUpdate_, which makes Next show an alert instead of asking
    // for a code.
    mustUpdate_ = newest->mandatory;
    QString title = mustUpdate_ ? QStringLiteral("有新版本%1(由于兼容问题，需要更新)")
                                : QStringLiteral("有新版本%1，点击更新");
    getUpdateBtnWithTitle(title.arg(newest->version));
}

// The button is made once, and later calls only change its title. The first call also takes the
// keyboard away.
uikit::Button* loginViewController::getUpdateBtnWithTitle(const QString& title) {
    if (updateBtn_ == nullptr) {
        updateBtn_ = new uikit::Button(QRectF(34, 300, 240, 40), view());
        updateBtn_->setObjectName(QStringLiteral("updateBtn"));
        updateBtn_->setTitleColor(Qt::red);
        updateBtn_->titleLabel()->setFont(uikit::Font::systemFont(12));
        // The must-update title is long: it shrinks rather than losing its middle.
        updateBtn_->titleLabel()->setAdjustsFontSizeToFitWidth(true);
        updateBtn_->titleLabel()->setMinimumFontSize(9);
        updateBtn_->setImage(uikit::Image::named(QStringLiteral("activate_new_attention.png")));
        updateBtn_->addTarget(this, uikit::ControlEventTouchUpInside,
                              [this](uikit::Control*) { updateVersions(); });
        removeKeyboard();
    }
    updateBtn_->setTitle(title);
    return updateBtn_;
}

// The host's version wins when it has one; the application's version is the fallback, and the
// result is empty only when both are.
QString loginViewController::installedVersion() const {
    if (!host_.versions().isEmpty()) {
        return host_.versions();
    }
    return QCoreApplication::applicationVersion();
}

QUrl loginViewController::updatePageUrl() const {
    QString configured = qEnvironmentVariable("MIREVAL_UPDATE_URL");
    if (!configured.isEmpty()) {
        return QUrl(configured);
    }
    if (host_.currentIP().isEmpty()) {
        return {};
    }
    return QUrl(QStringLiteral("http://%1:5280/update").arg(host_.currentIP()));
}

void loginViewController::updateVersions() {
    QUrl page = updatePageUrl();
    if (uikit::Application* application = uikit::Application::sharedApplication();
        application != nullptr && page.isValid()) {
        application->openURL(page);
    }
}

void loginViewController::removeKeyboard() {
    if (userPhoneNumber_ != nullptr) {
        userPhoneNumber_->resignFirstResponder();
    }
    if (dismissControl_ != nullptr) {
        dismissControl_->setHidden(true);
    }
}

void loginViewController::setPhoneNumber(const QString& phone) {
    // A number that fails the check is dropped, so the field starts empty. Before loadView only
    // initialPhone_ is set, and buildPhoneEntry puts it in the field.
    initialPhone_ = HandPhoneNumber::checkPhoneNumber(phone) ? phone : QString();
    if (userPhoneNumber_) {
        userPhoneNumber_->setText(initialPhone_);
        updateNextButton();
    }
}

// "Next" needs a whole number and the agreement: a pasted number counts as one typed, and
// unticking the agreement cannot be undone by editing the number.
void loginViewController::updateNextButton() {
    // Only the length is tested, with 11 or more characters counting as full; whether it is a real
    // mobile number is checked on Next.
    bool complete =
        userPhoneNumber_ != nullptr && userPhoneNumber_->text().length() >= kPhoneNumberLength;
    navigationItem()->rightBarButtonItem()->setEnabled(isChecked_ && complete);
}

void loginViewController::chooseBox() {
    // The button's selected state is the inverse of isChecked_: selected means unticked.
    isChecked_ = !isChecked_;
    checkBox_->setSelected(!isChecked_);
    updateNextButton();
}

void loginViewController::checkServiceAgreement() {
    removeKeyboard();
    presentModalViewController(new ServicesAgreementController, true);
}

void loginViewController::authThePhoneNumber() {
    removeKeyboard();
    phoneText_ = userPhoneNumber_->text();
    // The must-update block comes before any other rule, so no code is asked for while the version
    // is too old; the alert's button opens the update page.
    if (mustUpdate_) {
        showAlert(QStringLiteral("提醒"),
                  QStringLiteral("由于兼容的问题，需要更新到最新版本才能成功登录"),
                  localized("Done"), {}, MustUpdateAlertTag);
        return;
    }
    if (!HandPhoneNumber::checkPhoneNumber(phoneText_)) {
        showAlert(localized("AlertTitle"), localized("AlertMsg_ErrorPhoneNumber"),
                  localized("Done"), {}, 0);
        return;
    }
    foundation::UserDefaults& defaults = foundation::UserDefaults::standardUserDefaults();
    qint64 count = defaults.integerForKey(kGetAuthCodeTime);
    std::optional<qint64> elapsed = secondsSinceLatestRequest();
    // No recorded request, or no valid time for one: ask for a new code straight away.
    if (count <= 0 || !elapsed) {
        askDelegate(phoneText_, QString(), true);
        return;
    }
    // A day or more since the latest request starts a new window, and the count goes back to zero
    // and is written back. For example, a count of 6 after 90000 seconds becomes 0, so the limit
    // no longer blocks.
    if (*elapsed >= WindowSeconds) {
        count = 0;
    }
    defaults.setObject(kGetAuthCodeTime, count);
    QString stored = storedAuthCode(phoneText_);
    // A stored code of four or more characters is handed over for a direct login with no new
    // request; WayIn logs in at once with codes of that length.
    if (stored.length() > 3) {
        askDelegate(phoneText_, stored, false);
        return;
    }
    // Past the pause and under the limit, the user is asked whether to request again, and the
    // answer arrives in alertViewClickedButtonAtIndex. For example, 200 seconds after the third
    // request asks; 100 seconds after it, or any time after the sixth, skips the question.
    if (*elapsed >= PauseSeconds && count < RequestLimit) {
        showAlert(localized("GetAuthCodeAgain"), localized("FireWallAlert"), localized("Cancel"),
                  {localized("Done")}, GetAuthCodeAgainAlertTag);
        return;
    }
    // Inside the pause or at the limit no new code is requested: the delegate only shows the code
    // screen for the code already sent.
    askDelegate(phoneText_, QString(), false);
}

QString loginViewController::storedAuthCode(const QString& phone) const {
    // The error slot is filled but never read; the caller acts on the returned code's length
    // alone.
    std::optional<int> error;
    return KeychainUtils::getPasswordForUsername(phone, QString::fromLatin1(AuthCodeService),
                                                 error);
}

void loginViewController::askDelegate(const QString& phone, const QString& authCode,
                                      bool needGetAuthCode) {
    // Without a delegate the request is dropped.
    if (delegate_ != nullptr) {
        delegate_->authPhoneNumber(phone, authCode, needGetAuthCode);
    }
}

void loginViewController::showAlert(const QString& title, const QString& message,
                                    const QString& cancel, const QStringList& others, int tag) {
    auto* alert = new uikit::AlertView(title, message, this, cancel, others);
    alert->setTag(tag);
    alert->show();
}

void loginViewController::alertViewClickedButtonAtIndex(uikit::AlertView* alert, int index) {
    if (alert->tag() == GetAuthCodeAgainAlertTag) {
        // On the ask-again alert, index 1 (the first button after Cancel) requests a new code,
        // while Cancel goes to the code screen for the old one. The must-update alert opens the
        // update page on any button.
        askDelegate(phoneText_, QString(), index == 1);
    } else if (alert->tag() == MustUpdateAlertTag) {
        updateVersions();
    }
}

// Each appearance recomputes from the stored request time, so the countdown carries on correctly
// after leaving the screen and coming back.
void loginViewController::viewDidAppear(bool) {
    std::optional<qint64> elapsed = secondsSinceLatestRequest();
    if (!elapsed) {
        // No pause (any longer): a void code ends it.
        setCountdownHidden(true);
        stopTimer();
        return;
    }
    setCountdownHidden(false);
    if (*elapsed > PauseSeconds) {
        setCountdownHidden(true);
        stopTimer();
        return;
    }
    // For example, 50 seconds since the latest request gives timeCount_ 130.
    timeCount_ = PauseSeconds - int(*elapsed);
    countdownLable_->setText(QString::number(timeCount_));
    // A running timer is kept, so reappearing never adds a second tick.
    if (!isCountingDown()) {
        timer_ = std::make_unique<foundation::Timer>(1.0, true, [this] { updateLable(); });
    }
}

void loginViewController::updateLable() {
    // The count goes down to 0 and hides on the tick after that, so 0 shows for one second.
    if (timeCount_ <= 0) {
        setCountdownHidden(true);
        stopTimer();
        return;
    }
    --timeCount_;
    countdownLable_->setText(QString::number(timeCount_));
}

void loginViewController::setCountdownHidden(bool hidden) {
    countdownLable_->setHidden(hidden);
    // The caption is found by tag under the root view, and countdownLable_ must already exist.
    if (uikit::View* caption = view()->viewWithTag(CountdownCaptionTag)) {
        caption->setHidden(hidden);
    }
}

// Stopped, not deleted: the timer may be the one calling.
void loginViewController::stopTimer() {
    if (timer_ != nullptr) {
        timer_->invalidate();
    }
}
