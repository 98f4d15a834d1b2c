/*
 * Shows four voice quality levels as SettingOptionCell rows with option buttons, best first.
 * viewDidLoad reads the stored level. Tapping a row, or pressing its button, runs checkAction,
 * which stores HighestLevel - row under LevelKey, synchronizes, and queues a table reload so the
 * selected picture moves to the new row.
 */
#include "Classes/Settings/VoiceQualityViewController.h"

#include "Classes/Settings/SettingOptionCell.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"

namespace {

// Indexed by row, so index 0 names the highest level.
constexpr const char* kTitles[4] = {"VoiceQuality_HighQuality", "VoiceQuality_GoodQuality",
                                    "VoiceQuality_GeneralQuality", "VoiceQuality_PoorQuality"};
constexpr const char* kDetails[4] = {"HighQualityDetails", "GoodQualityDetails",
                                     "GeneralQualityDetails", "PoorQualityDetails"};
constexpr char kCellIdentifier[] = "Cell1";

foundation::UserDefaults& defaults() {
    return foundation::UserDefaults::standardUserDefaults();
}

}  // namespace

VoiceQualityViewController::VoiceQualityViewController(QObject* parent)
    : uikit::ViewController(parent) {}

void VoiceQualityViewController::loadView() {
    setTitle(foundation::localized("VoiceQuality"));
    // The background picture lies under a table whose background is transparent.
    auto* root = new uikit::View(QRectF(0, 0, 320, 480));
    root->addSubview(new uikit::ImageView(uikit::Image::named("bg.png")));
    voiceSettingTable_ = new uikit::TableView(root->bounds(), uikit::TableView::Style::Plain, root);
    voiceSettingTable_->setObjectName(QStringLiteral("voiceSettingTable"));
    voiceSettingTable_->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                                            uikit::AutoresizingFlexibleHeight);
    voiceSettingTable_->setSeparatorsShown(false);
    voiceSettingTable_->setBackgroundColor(Qt::transparent);
    voiceSettingTable_->setRowHeight(SettingOptionCell::Height);
    voiceSettingTable_->setDataSource(this);
    voiceSettingTable_->setDelegate(this);
    setView(root);
}

void VoiceQualityViewController::viewDidLoad() {
    // Replaces the initial level 1 with the stored value.
    level_ = int(defaults().integerForKey(QString::fromUtf8(LevelKey)));
}

double VoiceQualityViewController::heightForRow(uikit::TableView&, const uikit::IndexPath&) {
    return SettingOptionCell::Height;
}

uikit::TableViewCell* VoiceQualityViewController::cellForRow(uikit::TableView& tableView,
                                                             const uikit::IndexPath& indexPath) {
    auto* cell = static_cast<SettingOptionCell*>(tableView.dequeueReusableCell(kCellIdentifier));
    if (cell == nullptr)
        cell = new SettingOptionCell(QString::fromUtf8(kCellIdentifier));
    const int row = indexPath.row;
    cell->setObjectName(QStringLiteral("voiceQualityRow%1").arg(row));
    cell->showTexts(kTitles[row], kDetails[row]);
    auto* option = new uikit::Button(QRectF(270, 10, 30, 30));
    option->setObjectName(QStringLiteral("voiceQualityOption%1").arg(row));
    option->setTag(row);
    // Row r is shown as chosen when r equals 3 - level_, e.g. level 1 marks row 2 and level 3
    // marks row 0.
    option->setImage(uikit::Image::named(
        row == HighestLevel - level_ ? "option.png" : "sonundeffect_option_optionoff.png"));
    option->setSelected(row == HighestLevel - level_);
    // Touch-down rather than touch-up, so the level changes as soon as the button is pressed.
    option->addTarget(this, uikit::ControlEventTouchDown,
                      [this, row](uikit::Control*) { checkAction(row); });
    cell->setAccessoryView(option);
    return cell;
}

// Selecting anywhere in the row stores its level too; the path is returned unchanged so the
// selection goes ahead.
uikit::IndexPath VoiceQualityViewController::willSelectRow(uikit::TableView&,
                                                           const uikit::IndexPath& indexPath) {
    checkAction(indexPath.row);
    return indexPath;
}

void VoiceQualityViewController::checkAction(int row) {
    // Rows outside 0 to 3 are ignored, e.g. row 4 stores nothing.
    if (row < 0 || row > HighestLevel)
        return;
    // Row 0 gives level 3 and row 3 gives level 0.
    level_ = HighestLevel - row;
    defaults().setObject(QString::fromUtf8(LevelKey), level_);
    defaults().synchronize();
    // The table is drawn again after the touch that chose the level has ended.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The QPointer check skips the reload if the table was destroyed before the queued
            // call runs.
            if (voiceSettingTable_)
                voiceSettingTable_->reloadData();
        },
        Qt::QueuedConnection);
}
