#pragma once

#include <QPointer>

#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/ViewController.h"

// The message alert switches: a notice on a new message, its sound, its vibration, and quitting
// when the window goes to the background. Each switch is stored at once in the user defaults,
// where the hub reads it.
class MessageAlertViewController : public uikit::ViewController,
                                   public uikit::TableViewDataSource,
                                   public uikit::TableViewDelegate {
    Q_OBJECT
  public:
    // The user-default key of each row, in order.
    static constexpr const char* Keys[4] = {"MessageValue", "SoundValue", "ShockValue",
                                            "ExitValue"};

    explicit MessageAlertViewController(QObject* parent = nullptr);

    uikit::TableView* tableView() const { return tableView_; }
    // The state shown by row `row`'s switch.
    bool isOn(int row) const { return row >= 0 && row < 4 && on_[row]; }

    int numberOfRowsInSection(uikit::TableView&, int) override { return 4; }
    uikit::TableViewCell* cellForRow(uikit::TableView& tableView,
                                     const uikit::IndexPath& indexPath) override;
    double heightForRow(uikit::TableView&, const uikit::IndexPath&) override;

  protected:
    void loadView() override;

  private:
    void switchChanged(int row, bool on);

    bool on_[4] = {};
    QPointer<uikit::TableView> tableView_;
};
