/*
 * Shows the bundled agreement page in a web view beneath the screen's own black navigation bar,
 * whose Done item dismisses the screen. loadView builds a 320×480 backdrop, the bar and the web
 * view, installs the view, and only then calls showAgreement, which writes into webView_ and so
 * needs it to exist.
 */
#include "Classes/Account/ServicesAgreementController.h"

#include <QFile>
#include <QTextDocument>

#include "Classes/Account/AccountScreenParts.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/PageBrowser.h"
#include "platform/uikit/WebView.h"

using account::localized;

ServicesAgreementController::ServicesAgreementController(QObject* parent)
    : uikit::ViewController(parent) {}

ServicesAgreementController::~ServicesAgreementController() = default;

void ServicesAgreementController::loadView() {
    uikit::View* root = account::newBackdropView(QRectF(0, 0, 320, 480));

    // The bar spans the backdrop's full width and keeps doing so through its flexible-width mask.
    navigationBar_ = new uikit::NavigationBar(
        QRectF(0, 0, root->bounds().width(), uikit::NavigationBar::kHeight), root);
    navigationBar_->setBarStyle(uikit::NavigationBar::BarStyle::Black);
    navigationBar_->setAutoresizingMask(uikit::AutoresizingFlexibleWidth);
    auto* item = new uikit::NavigationItem(this);
    item->setTitle(localized("ServiceAgreement"));
    item->setRightBarButtonItem(new uikit::BarButtonItem(localized("Done"),
                                                         uikit::BarButtonItem::Style::Done,
                                                         [this] { readTheAgreementFinished(); }));
    navigationBar_->pushItem(item);

    // The web view fills everything below the bar: at full size its height is 480 - kHeight, and
    // it grows with the backdrop.
    double top = uikit::NavigationBar::kHeight;
    webView_ = new uikit::WebView(
        QRectF(0, top, root->bounds().width(), root->bounds().height() - top), root);
    webView_->setBackgroundColor(Qt::transparent);
    // Both the view and its browser are made transparent so the backdrop shows behind the text.
    webView_->browser()->setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    webView_->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                                  uikit::AutoresizingFlexibleHeight);
    setView(root);
    showAgreement();
}

void ServicesAgreementController::showAgreement() {
    QString path =
        foundation::Bundle::mainBundle().pathForResource(QString::fromLatin1(PageName), "html");
    QFile page(path);
    // A missing resource or an unreadable file leaves the web view empty, and no error is shown.
    if (path.isEmpty() || !page.open(QIODevice::ReadOnly)) {
        return;
    }
    // No base folder: the text refers to nothing else.
    webView_->loadHtml(QString::fromUtf8(page.readAll()), QString());
    webView_->browser()->document()->setDocumentMargin(12);
}

void ServicesAgreementController::readTheAgreementFinished() {
    // Expects the screen to be presented modally, which is how showAgreementDetail shows it.
    dismissModalViewControllerAnimated(true);
}
