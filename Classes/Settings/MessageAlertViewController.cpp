/*
 * Builds the message alert screen as a plain table of four rows, each a SettingOptionCell with a
 * switch at its right end. The constructor reads the four stored flags from the user defaults into
 * on_, and cellForRow sets each switch from on_. A switch's value change runs switchChanged, which
 * updates on_, writes the key back and synchronizes at once. Row r uses Keys[r], kTitles[r] and
 * kDetails[r], so the three arrays must keep the same order.
 */
#include "Classes/Settings/MessageAlertViewController.h"

#include "Classes/Settings/SettingOptionCell.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Switch.h"

namespace {

// Localisation keys of each row's title and detail, indexed by row in the same order as Keys.
constexpr const char* kTitles[4] = {"NewMsgNotification_Setting", "Sound_Setting",
                                    "VibratingAlert_Setting", "Exit_Setting"};
constexpr const char* kDetails[4] = {"NewMsgNotificationDetails_Setting", "SoundDetails_Setting",
                                     "VibratingAlertDetails_Setting", "ExitDetails_Setting"};

foundation::UserDefaults& defaults() {
    return foundation::UserDefaults::standardUserDefaults();
}

}  // namespace

MessageAlertViewController::MessageAlertViewController(QObject* parent)
    : uikit::ViewController(parent) {
    // The flags are read only here; after this, only switchChanged changes on_.
    for (int row = 0; row < 4; ++row)
        on_[row] = defaults().boolForKey(QString::fromUtf8(Keys[row]));
}

void MessageAlertViewController::loadView() {
    setTitle(foundation::localized("MessageAlert"));
    auto* root = new uikit::View(QRectF(0, 0, 320, 416));
    tableView_ = new uikit::TableView(root->bounds(), uikit::TableView::Style::Plain, root);
    tableView_->setObjectName(QStringLiteral("messageAlertTable"));
    tableView_->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                                    uikit::AutoresizingFlexibleHeight);
    tableView_->setSeparatorsShown(false);
    tableView_->setBackgroundView(new uikit::ImageView(uikit::Image::named("bg.png")));
    tableView_->setRowHeight(SettingOptionCell::Height);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    setView(root);
}

double MessageAlertViewController::heightForRow(uikit::TableView&, const uikit::IndexPath&) {
    return SettingOptionCell::Height;
}

uikit::TableViewCell* MessageAlertViewController::cellForRow(uikit::TableView&,
                                                             const uikit::IndexPath& indexPath) {
    // Four rows: each keeps its own switch.
    const int row = indexPath.row;
    // A new cell is made for each row instead of being dequeued, so each cell's switch and handler
    // belong to that one row.
    auto* cell = new SettingOptionCell(QString());
    cell->setObjectName(QString::fromUtf8(Keys[row]));
    cell->showTexts(kTitles[row], kDetails[row]);
    auto* toggle = new uikit::Switch(QRectF(0, 0, uikit::Switch::width, uikit::Switch::height));
    toggle->setObjectName(QString::fromUtf8(Keys[row]) + QStringLiteral("Switch"));
    toggle->setTag(row);
    toggle->setOn(on_[row]);
    // The handler captures the row by value, so it knows which key to write without reading the
    // switch's tag.
    toggle->addTarget(this, uikit::ControlEventValueChanged, [this, row](uikit::Control* control) {
        switchChanged(row, static_cast<uikit::Switch*>(control)->isOn());
    });
    cell->setAccessoryView(toggle);
    return cell;
}

void MessageAlertViewController::switchChanged(int row, bool on) {
    on_[row] = on;
    // Written and synchronized on every flip, so the stored value matches the switch right away.
    defaults().setObject(QString::fromUtf8(Keys[row]), on);
    defaults().synchronize();
}
