#pragma once

#include "Classes/Chat/Cells/ChatMessageBaseCell.h"

namespace uikit {
class Label;
class WebView;
}  // namespace uikit

// A card: an HTML page received in a zip archive, shown from its own folder with no scripts
// and nothing from outside that folder.
class HtmlMessageCell : public ChatMessageBaseCell {
    Q_OBJECT

  public:
    explicit HtmlMessageCell(const QString& reuseIdentifier = QStringLiteral("HtmlMessageCell"));

    // Shows the page at `location`: a file URL or an absolute path. Anything else leaves the
    // card empty and returns false.
    bool setURLtoWebView(const QString& location);

    uikit::WebView* webView() const { return webView_; }
    uikit::Label* messageStatusLable() const { return status_; }

  protected:
    void layoutSubviews() override;

  private:
    uikit::WebView* webView_;
    uikit::Label* status_;
};
