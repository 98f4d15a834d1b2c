#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

#include "Classes/Account/PageInfo.h"
#include "Classes/Account/SplashScorllView.h"
#include "Classes/Account/SplashScorllViewDelegate.h"
#include "platform/uikit/ViewController.h"

// The guide shown on the first start: pages described by the resource "splashInfo.xml",
// paged horizontally; the last page's button ends it.
class SplashViewController : public uikit::ViewController, public SplashScorllViewDelegate {
    Q_OBJECT
  public:
    // `finished` is called when the user ends the guide (the hub shows the login screen).
    explicit SplashViewController(std::function<void()> finished, QObject* parent = nullptr);
    ~SplashViewController() override;

    SplashScorllView* pageView() const { return pageView_; }
    // The pages of the description `xml`: each element matched by "//TextureAtlas//Page" in
    // document order; none when it is no well-formed XML.
    static std::vector<PageInfo> pagesOf(const QString& xml);

    void splashViewFinisd() override;

  protected:
    void loadView() override;
    void viewDidLoad() override;

  private:
    std::function<void()> finished_;
    QPointer<SplashScorllView> pageView_;
};
