/*
 * Shows local HTML in a PageBrowser child that always fills the view. loadUrl and loadHtml both go
 * through showHtml, which sets the browser's root folder and base URL before it sets the
 * script-free HTML. Clicks come back through linkClicked, which opens pages of the root folder in
 * place and passes other links to the handler.
 */
#include "platform/uikit/WebView.h"

#include "platform/uikit/PageBrowser.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace uikit {

namespace {

// The text browser runs no scripts; their source is taken out so it is not shown as text.
QString withoutScripts(QString html) {
    // The match is lazy and may also run to the end of the text, so "a<script>x</script>b" becomes
    // "ab" and an unclosed script tag drops everything after it.
    static const QRegularExpression scripts(
        QStringLiteral("<script\\b.*?(</script\\s*>|$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return html.remove(scripts);
}

}  // namespace

WebView::WebView(const QRectF& frame, View* superview)
    : View(frame, superview), browser_(new PageBrowser(this)) {
    browser_->setFrameShape(QFrame::NoFrame);
    browser_->setGeometry(rect());
    browser_->show();
    connect(browser_, &QTextBrowser::anchorClicked, this, &WebView::linkClicked);
}

bool WebView::loadUrl(const QUrl& url) {
    // A URL that is not a local file gives an empty path, and the check below rejects it before
    // any open.
    QFile page(url.isLocalFile() ? url.toLocalFile() : QString());
    if (!url.isLocalFile() || !page.open(QIODevice::ReadOnly)) {
        url_ = QUrl();
        showHtml(QString(), QString());
        return false;
    }
    url_ = url;
    showHtml(QString::fromUtf8(page.readAll()), QFileInfo(page).absolutePath());
    return true;
}

void WebView::loadHtml(const QString& html, const QString& baseFolder) {
    url_ = QUrl();
    showHtml(html, baseFolder);
}

QString WebView::plainText() const {
    return browser_->toPlainText();
}

void WebView::setOnLinkClicked(std::function<void(const QUrl&)> handler) {
    onLinkClicked_ = std::move(handler);
}

void WebView::layoutSubviews() {
    browser_->setGeometry(rect());
}

void WebView::showHtml(const QString& html, const QString& folder) {
    browser_->setRootFolder(folder);
    // The trailing slash makes relative references resolve inside the folder rather than beside
    // it.
    browser_->document()->setBaseUrl(QUrl::fromLocalFile(folder + QLatin1Char('/')));
    browser_->setHtml(withoutScripts(html));
}

void WebView::linkClicked(const QUrl& url) {
    // For example, a base of /doc/ and the link "b.html" give /doc/b.html, the file that is
    // checked. The handler still receives the link as it was clicked.
    QUrl resolved = browser_->document()->baseUrl().resolved(url);
    QString suffix = QFileInfo(resolved.toLocalFile()).suffix().toLower();
    bool isPage = suffix == QLatin1String("html") || suffix == QLatin1String("htm");
    if (isPage && browser_->isInsideRootFolder(resolved)) {
        loadUrl(resolved);
    } else if (onLinkClicked_) {
        onLinkClicked_(url);
    }
}

}  // namespace uikit
