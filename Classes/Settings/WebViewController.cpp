/*
 * Builds and fills the stock page screen. loadView makes a root view holding the web view, and
 * viewDidLoad shows a loading message before it sends one asynchronous request for the signed page
 * address. The reply goes to showResponse, which loads the body as HTML on success; otherwise it
 * logs the host and shows a localized reason. The web view is held through a QPointer, so a reply
 * that arrives after the view is gone is dropped.
 */
#include "Classes/Settings/WebViewController.h"

#include "Classes/Support/HandPhoneNumber.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/URLConnection.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/WebView.h"

#include <QLoggingCategory>
#include <QUrlQuery>

namespace {

Q_LOGGING_CATEGORY(stockPage, "mireval.stockpage")

using foundation::localized;
using foundation::URLResponse;

// The application frame less the tab bar, and the 3 points the page reaches under it.
constexpr double kPageHeight = 460 - 49 + 3;
// The one status that gets its own wording; failureText compares against it.
constexpr int kForbidden = 403;

// Why the page is not shown, in the user's words.
QString failureText(const URLResponse& response) {
    // For example, HttpStatus with 404 gives StockPageFailedStatus with "%@" replaced by "404",
    // while HttpStatus with 403 gives StockPageRefused.
    switch (response.failure) {
        case URLResponse::Failure::Untrusted:
            return localized("StockPageUntrusted");
        case URLResponse::Failure::HttpStatus:
            return response.statusCode == kForbidden
                       ? localized("StockPageRefused")
                       : localized("StockPageFailedStatus")
                             .replace(QLatin1String("%@"), QString::number(response.statusCode));
        case URLResponse::Failure::TimedOut:
            return localized("StockPageTimedOut");
        // These cases fall through to the general "unreachable" text below, and so does any value
        // the switch does not list.
        case URLResponse::Failure::None:
        case URLResponse::Failure::NoLibrary:
        case URLResponse::Failure::Connection:
            break;
    }
    return localized("StockPageUnreachable");
}

}  // namespace

WebViewController::WebViewController(QString selfPhoneNumber, StockPageSource source,
                                     QObject* parent)
    : uikit::ViewController(parent),
      selfPhoneNumber_(std::move(selfPhoneNumber)),
      source_(std::move(source)) {
    setTitle(QStringLiteral("股市投送"));
}

// The number comes first and the key second, with nothing between them, so the service must hash
// in that same order.
QString WebViewController::signature(const QString& phoneNumber, const QString& key) {
    return HandPhoneNumber::stringMD5(phoneNumber + key);
}

QUrl WebViewController::pageUrl(const QString& phoneNumber, const StockPageSource& source) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(source.webHost);
    url.setPort(StockPagePort);
    url.setPath(QString::fromLatin1(StockPagePath));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("username"), phoneNumber);
    query.addQueryItem(QStringLiteral("s"), signature(phoneNumber, source.key));
    url.setQuery(query);
    return url;
}

void WebViewController::loadView() {
    // The root keeps the full 320×460 frame while the web view gets 414 points (460 − 49 + 3), so
    // the dark gray shows only below the page.
    auto* root = new uikit::View(QRectF(0, 0, 320, 460));
    root->setBackgroundColor(Qt::darkGray);
    subWebView_ = new uikit::WebView(QRectF(0, 0, 320, kPageHeight), root);
    subWebView_->setObjectName(QStringLiteral("stockWebView"));
    setView(root);
}

void WebViewController::viewDidLoad() {
    // The bar style is set only when the screen sits in a navigation controller.
    if (auto* navigation = navigationController())
        navigation->navigationBar()->setBarStyle(uikit::NavigationBar::BarStyle::Black);
    // showMessage dereferences subWebView_, so this relies on the web view that loadView made.
    showMessage(localized("StockPageLoading"));
    foundation::URLRequest request;
    // The address carries the own number and its signature, and the timeout and extra certificate
    // travel with the request.
    request.url = pageUrl(selfPhoneNumber_, source_);
    request.timeoutMilliseconds = TimeoutMilliseconds;
    request.trustedCertificateFile = source_.trustedCertificateFile;
    foundation::URLConnection::sendAsynchronousRequest(
        request, this, [this](const URLResponse& response) { showResponse(response); });
}

void WebViewController::showResponse(const URLResponse& response) {
    // The QPointer turns null once the web view is destroyed, so a late reply changes nothing.
    if (subWebView_ == nullptr)
        return;
    if (response.succeeded()) {
        // No folder: the page is shown alone, nothing beside it loads.
        subWebView_->loadHtml(QString::fromUtf8(response.body), QString());
        return;
    }
    // The address is logged without its query: the number and its signature stay out of logs.
    qCWarning(stockPage).noquote()
        << "the stock page of" << source_.webHost << "is not shown:" << response.errorText;
    // The warning above has already taken the library's error text, so the user sees only the
    // localized reason.
    showMessage(failureText(response));
}

// The text is HTML-escaped before it fills %1, so a reason holding "<" or "&" shows literally
// rather than as markup.
void WebViewController::showMessage(const QString& text) {
    subWebView_->loadHtml(
        QStringLiteral("<html><body style=\"font-family: sans-serif; background: #f4f6f8;\">"
                       "<h2 style=\"color: #1c8cc9;\">股市投送</h2><p>%1</p></body></html>")
            .arg(text.toHtmlEscaped()),
        QString());
}
