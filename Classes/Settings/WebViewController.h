#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>

#include "platform/uikit/ViewController.h"
#include "platform/uikit/WebView.h"

namespace foundation {
struct URLResponse;
}

// Where the stock page comes from and what it is signed with.
struct StockPageSource {
    // The address of the service whose page it is.
    QString webHost;
    // The key the page's signature is made with (the service holds the same).
    QString key;
    // The service's own certificate, which the page's TLS trusts beside the system's
    // authorities (empty or missing: those alone).
    QString trustedCertificateFile;
};

// The stock page: the service's page for the own number, fetched over verified TLS and shown by
// the web view (no scripts, nothing loaded beside it). The page is asked for with the number and
// its signature, made from the number and the key; it is the same on every visit. When the page
// cannot be had, the view says why.
class WebViewController : public uikit::ViewController {
    Q_OBJECT
  public:
    // The key the signature is made with unless another is configured.
    static constexpr char DefaultStockPageKey[] = "Vb58Q#nLpzTWkrej:h4X/7MDuQs%\\:R.";
    // The service's port of the stock page, and its path.
    static constexpr int StockPagePort = 5281;
    static constexpr char StockPagePath[] = "/stock/stock.php";
    // How long the page may take.
    static constexpr int TimeoutMilliseconds = 30000;

    WebViewController(QString selfPhoneNumber, StockPageSource source, QObject* parent = nullptr);

    // The signature of the page for `phoneNumber`: the MD5 text of the number and `key`.
    static QString signature(const QString& phoneNumber, const QString& key);
    // The address of the page for `phoneNumber`.
    static QUrl pageUrl(const QString& phoneNumber, const StockPageSource& source);
    uikit::WebView* subWebView() const { return subWebView_; }

  protected:
    void loadView() override;
    void viewDidLoad() override;

  private:
    void showResponse(const foundation::URLResponse& response);
    // Shows `text` in the view in place of the page.
    void showMessage(const QString& text);

    QString selfPhoneNumber_;
    StockPageSource source_;
    QPointer<uikit::WebView> subWebView_;
};
