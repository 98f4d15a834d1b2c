#pragma once

#include <QPointer>

#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/ViewController.h"

// The voice quality chooser: four levels, best first. The chosen level is stored at once under
// "VoiceQualityLevel", which the voice clip senders read.
class VoiceQualityViewController : public uikit::ViewController,
                                   public uikit::TableViewDataSource,
                                   public uikit::TableViewDelegate {
    Q_OBJECT
  public:
    static constexpr char LevelKey[] = "VoiceQualityLevel";
    // The highest level; row r stands for level HighestLevel - r.
    static constexpr int HighestLevel = 3;

    explicit VoiceQualityViewController(QObject* parent = nullptr);

    uikit::TableView* voiceSettingTable() const { return voiceSettingTable_; }
    int voiceQualityLevel() const { return level_; }
    // Stores the level of row `row` (the touch-down of its option button).
    void checkAction(int row);

    int numberOfRowsInSection(uikit::TableView&, int) override { return HighestLevel + 1; }
    uikit::TableViewCell* cellForRow(uikit::TableView& tableView,
                                     const uikit::IndexPath& indexPath) override;
    double heightForRow(uikit::TableView&, const uikit::IndexPath&) override;
    uikit::IndexPath willSelectRow(uikit::TableView& tableView,
                                   const uikit::IndexPath& indexPath) override;

  protected:
    void loadView() override;
    void viewDidLoad() override;

  private:
    int level_ = 1;
    QPointer<uikit::TableView> voiceSettingTable_;
};
