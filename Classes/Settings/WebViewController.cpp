#include "Classes/Settings/WebViewController.h"

#include "Classes/Support/HandPhoneNumber.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/WebView.h"

namespace {

// The application frame less the tab bar, and the 3 points the page reaches under it.
constexpr double kPageHeight = 460 - 49 + 3;

}  // namespace

WebViewController::WebViewController(QString selfPhoneNumber, QString webHost, QObject* parent)
    : uikit::ViewController(parent),
      selfPhoneNumber_(std::move(selfPhoneNumber)),
      webHost_(std::move(webHost)) {
    setTitle(QStringLiteral("股市投送"));
}

QString WebViewController::signature(const QString& phoneNumber) {
    return HandPhoneNumber::stringMD5(phoneNumber + QString::fromLatin1(StockPageKey));
}

void WebViewController::loadView() {
    auto* root = new uikit::View(QRectF(0, 0, 320, 460));
    root->setBackgroundColor(Qt::darkGray);
    subWebView_ = new uikit::WebView(QRectF(0, 0, 320, kPageHeight), root);
    subWebView_->setObjectName(QStringLiteral("stockWebView"));
    setView(root);
}

void WebViewController::viewDidLoad() {
    const QString page =
        foundation::Bundle::mainBundle().pathForResource(QStringLiteral("stock"), "html");
    subWebView_->loadUrl(QUrl::fromLocalFile(page));
}
