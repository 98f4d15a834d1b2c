#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>

#include "platform/uikit/ViewController.h"
#include "platform/uikit/WebView.h"

// The stock page: the program's own page, shown by the web view (no scripts, nothing outside its
// folder). The signature made from the own number and the program's key is what the service's
// page would be asked with; it is the same on every visit.
class WebViewController : public uikit::ViewController {
    Q_OBJECT
  public:
    // The key the signature is made with.
    static constexpr char StockPageKey[] = "Vb58Q#nLpzTWkrej:h4X/7MDuQs%\\:R.";

    WebViewController(QString selfPhoneNumber, QString webHost, QObject* parent = nullptr);

    // The signature of the page for `phoneNumber`: the MD5 text of the number and the key.
    static QString signature(const QString& phoneNumber);
    uikit::WebView* subWebView() const { return subWebView_; }

  protected:
    void loadView() override;
    void viewDidLoad() override;

  private:
    QString selfPhoneNumber_;
    QString webHost_;
    QPointer<uikit::WebView> subWebView_;
};
