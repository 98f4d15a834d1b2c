#pragma once

#include <QPointer>
#include <QString>

#include <functional>

#include "platform/uikit/ViewController.h"
#include "Classes/Settings/VersionLab.h"
#include "platform/uikit/Button.h"

// The About page: the artwork, the program's version, the product note, the link to the service
// agreement, and, when a newer version is known, the button that opens its update page.
class AboutViewController : public uikit::ViewController {
    Q_OBJECT
  public:
    // `showUpdate`: offer the upgrade, naming `newVersion` when it is known; `openUpdatePage`
    // opens the page of the newer version.
    AboutViewController(bool showUpdate, QString newVersion, std::function<void()> openUpdatePage,
                        QObject* parent = nullptr);

    VersionLab* versionLab() const { return versionLab_; }
    // The upgrade button; null when none is offered.
    uikit::Button* updateButton() const { return updateButton_; }

  protected:
    void loadView() override;

  private:
    bool showUpdate_;
    QString newVersion_;
    std::function<void()> openUpdatePage_;
    QPointer<VersionLab> versionLab_;
    QPointer<uikit::Button> updateButton_;
};
