#pragma once

#include <QPointer>
#include <QString>

#include <functional>

#include "platform/uikit/ViewController.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/ImageView.h"

namespace uikit {
class NavigationController;
}

// What the hub hands the More tab.
class Navigator;

struct EmbeddedAppServices {
    // Where the own profile, the settings and the small applications open.
    Navigator& navigator;
};

// The last tab: a summary of the own profile that leads to it, the panel of small applications
// (topic rooms, the people wall, the stock page) and the settings button.
class EmbeddedAppViewController : public uikit::ViewController {
    Q_OBJECT
  public:
    enum AppTag { TopicRooms = 1, PeopleWall = 2, StockPage = 3 };

    explicit EmbeddedAppViewController(EmbeddedAppServices services, QObject* parent = nullptr);
    ~EmbeddedAppViewController() override;

    uikit::ImageView* avartar() const { return avartar_; }
    uikit::Label* nickNameLabel() const { return nickNameLabel_; }
    uikit::Label* singnatureLabel() const { return singnatureLabel_; }

    void settingButtonDidClicked();
    void intoUserInfoView();
    void embeddedAppDidSelected(int tag);

  protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;

  private:
    // The navigation bar's button that opens the settings.
    void addSettingButton();
    void addApp(int tag, double x, const char* image, const char* pressed, const QString& caption);
    // Shows what "UserInfo.plist" holds of the own profile.
    void showProfileSummary();

    EmbeddedAppServices services_;
    QPointer<uikit::ImageView> avartar_;
    QPointer<uikit::Label> nickNameLabel_;
    QPointer<uikit::Label> singnatureLabel_;
};
