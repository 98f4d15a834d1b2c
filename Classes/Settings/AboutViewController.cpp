/*
 * Builds the About page as one image view, with labels and buttons placed at fixed positions over
 * the artwork. The agreement link presents ServicesAgreementController modally over this page. The
 * upgrade button is built only when the constructor was asked to offer one, and a tap on it runs
 * the callback it was handed. The version shown is the application's own, or kClientVersion when
 * the build sets none.
 */
#include "Classes/Settings/AboutViewController.h"

#include <QCoreApplication>

#include "Classes/Support/ClientIdentity.h"
#include "Classes/Account/ServicesAgreementController.h"
#include "Classes/Settings/VersionLab.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

namespace {

using foundation::localized;

// The version the program reports; the login's text when the build names none.
QString programVersion() {
    const QString version = QCoreApplication::applicationVersion();
    // For example, a build that sets no application version shows kClientVersion instead of an
    // empty version.
    return version.isEmpty() ? QString::fromUtf8(kClientVersion) : version;
}

}  // namespace

AboutViewController::AboutViewController(bool showUpdate, QString newVersion,
                                         std::function<void()> openUpdatePage, QObject* parent)
    : uikit::ViewController(parent),
      showUpdate_(showUpdate),
      newVersion_(std::move(newVersion)),
      openUpdatePage_(std::move(openUpdatePage)) {
    setTitle(localized("About"));
}

void AboutViewController::loadView() {
    auto* root = new uikit::ImageView(uikit::Image::named("about.png"));
    root->setFrame(QRectF(0, 0, 320, 480));
    // Interaction is enabled so the link and the upgrade button placed on the artwork can be
    // tapped.
    root->setUserInteractionEnabled(true);

    // Above the upgrade button, which would cover it at the artwork's place.
    versionLab_ = new VersionLab(QRectF(83, 212, 153, 28), root);
    versionLab_->setObjectName(QStringLiteral("versionLab"));
    // The localized word and the version are joined as "word: version".
    versionLab_->setText(QStringLiteral("%1: %2").arg(localized("Version"), programVersion()));
    versionLab_->setTextAlignment(uikit::TextAlignment::Center);
    versionLab_->setTextColor(QColor::fromRgbF(0.537, 0.537, 0.537));
    versionLab_->setBackgroundColor(Qt::transparent);

    auto* note = new uikit::Label(QRectF(37, 336, 250, 70), root);
    note->setObjectName(QStringLiteral("productNote"));
    note->setText(localized("ProductNote"));
    note->setTextAlignment(uikit::TextAlignment::Center);
    note->setTextColor(QColor::fromRgbF(0.59, 0.59, 0.59));
    note->setBackgroundColor(Qt::transparent);
    note->setLineBreakMode(uikit::LineBreakMode::WordWrap);
    // With no line limit the note wraps onto as many lines as its text needs inside its
    // 70-point-high frame.
    note->setNumberOfLines(0);
    // A white shadow, offset slightly down and right, sits under the grey note text.
    note->setShadowColor(Qt::white);
    note->setShadowOffset(QPointF(0.8, 1.2));
    note->setFont(uikit::Font::systemFont(12));

    // The link line: the service agreement, shown over this page.
    auto* agreement = new uikit::Button(QRectF(67, 290, 250, 25), root);
    agreement->setObjectName(QStringLiteral("agreementLink"));
    agreement->setTitle(localized("AboutAgreementLink"));
    agreement->setTitleColor(QColor::fromRgbF(0.306, 0.525, 0.647));
    agreement->titleLabel()->setFont(uikit::Font::systemFont(12));
    agreement->setContentHorizontalAlignment(uikit::ContentHorizontalAlignment::Left);
    // Each tap presents a new agreement controller over this page.
    agreement->addTarget(this, uikit::ControlEventTouchUpInside, [this](uikit::Control*) {
        presentModalViewController(new ServicesAgreementController, true);
    });
    auto* service = new uikit::Label(QRectF(67, 315, 250, 25), root);
    service->setText(localized("AboutServiceLine"));
    service->setFont(uikit::Font::systemFont(12));
    service->setTextColor(QColor::fromRgbF(0.306, 0.525, 0.647));
    service->setBackgroundColor(Qt::transparent);

    // Without the flag nothing is built, so updateButton() stays null.
    if (showUpdate_) {
        updateButton_ = new uikit::Button(QRectF(78, 250, 163, 30), root);
        updateButton_->setObjectName(QStringLiteral("updateButton"));
        updateButton_->setBackgroundImage(uikit::Image::named("about_update_btn.png"));
        // With no version named, the plain upgrade text is shown. Otherwise the localized title's
        // "%@" is replaced by the version text.
        updateButton_->setTitle(
            newVersion_.isEmpty()
                ? localized("Upgrade")
                : localized("UpgradeTitle").replace(QLatin1String("%@"), newVersion_));
        updateButton_->addTarget(this, uikit::ControlEventTouchUpInside, [this](uikit::Control*) {
            // A tap with an empty callback does nothing.
            if (openUpdatePage_)
                openUpdatePage_();
        });
    }
    setView(root);
}
