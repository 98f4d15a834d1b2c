/*
 * Shows a received HTML card in a fixed 120-point-square web view beside the avatar, with the base
 * cell's status label. setURLtoWebView turns an absolute path into a file URL, passes any other
 * text to QUrl as it is, and returns what the web view's load reports.
 */
#include "Classes/Chat/Cells/HtmlMessageCell.h"

#include "platform/uikit/Label.h"
#include "platform/uikit/WebView.h"

#include <QDir>
#include <QUrl>

namespace {

constexpr double kCardSide = 120;

}  // namespace

HtmlMessageCell::HtmlMessageCell(const QString& reuseIdentifier)
    : ChatMessageBaseCell(reuseIdentifier),
      webView_(new uikit::WebView(QRectF(54, 0, kCardSide, kCardSide), contentView())),
      status_(makeStatusLabel()) {
    setHeight(kCardSide + 10);
}

bool HtmlMessageCell::setURLtoWebView(const QString& location) {
    QUrl url = QDir::isAbsolutePath(location) ? QUrl::fromLocalFile(location) : QUrl(location);
    return webView_->loadUrl(url);
}

void HtmlMessageCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
}
