#pragma once

#include <QPointer>

#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/WebView.h"

// The service agreement, shown over the sign-up screen until the user is done reading.
class ServicesAgreementController : public uikit::ViewController {
    Q_OBJECT
  public:
    // The page shown: the bundle resource "MirevalProtocol.html".
    static constexpr const char* PageName = "MirevalProtocol";

    explicit ServicesAgreementController(QObject* parent = nullptr);
    ~ServicesAgreementController() override;

    // The "Done" button: takes the screen away again.
    void readTheAgreementFinished();

    // The view that shows the agreement's text.
    uikit::WebView* webView() const { return webView_; }
    // The screen's own bar with the title and the "Done" button.
    uikit::NavigationBar* navigationBar() const { return navigationBar_; }

  protected:
    void loadView() override;

  private:
    void showAgreement();

    QPointer<uikit::WebView> webView_;
    QPointer<uikit::NavigationBar> navigationBar_;
};
