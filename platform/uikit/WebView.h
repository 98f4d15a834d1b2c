#pragma once

#include "platform/uikit/View.h"

#include <QUrl>

#include <functional>

namespace uikit {

class PageBrowser;

// Shows a local HTML page: files only, no scripts, and nothing (images, style sheets, linked
// pages) from outside the page's own folder. A link to another page of that folder opens in
// the view; any other link goes to the link handler, if one is set, and is not loaded.
class WebView : public View {
    Q_OBJECT

  public:
    explicit WebView(const QRectF& frame = {}, View* superview = nullptr);

    // Loads the page at `url`, which must be a local file; anything else leaves the view
    // empty and returns false.
    bool loadUrl(const QUrl& url);
    // Shows `html` with relative references resolved in `baseFolder`.
    void loadHtml(const QString& html, const QString& baseFolder);
    // The page shown (empty when none).
    QUrl url() const { return url_; }
    // The page's text as a user reads it.
    QString plainText() const;

    // Called for links that do not open inside the view.
    void setOnLinkClicked(std::function<void(const QUrl&)> handler);

    PageBrowser* browser() const { return browser_; }

  protected:
    void layoutSubviews() override;

  private:
    void showHtml(const QString& html, const QString& folder);
    void linkClicked(const QUrl& url);

    PageBrowser* browser_;
    QUrl url_;
    std::function<void(const QUrl&)> onLinkClicked_;
};

}  // namespace uikit
