#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

#include "Classes/Rooms/RoomServices.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/ViewController.h"

// The public rooms: the five topic rooms, then the city rooms headed by the user's own city and
// followed by the cities chosen before (the recent-cities file "JoinHistory.plist" in the user's
// folder). Choosing a row joins its room and opens it; recent cities can be deleted.
class TopicChatRoomViewController : public uikit::ViewController,
                                    public uikit::TableViewDataSource,
                                    public uikit::TableViewDelegate {
    Q_OBJECT

  public:
    enum Section { TopicSection = 0, RegionSection = 1 };
    static constexpr int TopicCount = 5;
    static constexpr const char* HistoryFileName = "JoinHistory.plist";

    explicit TopicChatRoomViewController(RoomServices services, QObject* parent = nullptr);
    ~TopicChatRoomViewController() override;

    // The room screen switched to a city that was not in the file: it goes just below the
    // own-city row.
    void updataChatListWithTitle(const QString& title);

    // The region rows' titles: the own-city row's label, then the recent cities.
    const QStringList& recentlyChatRoom() const { return recentlyChatRoom_; }
    uikit::TableView* tableView() const { return tableView_; }
    // The recent-cities file's path (empty while no account is logged in).
    QString historyPath() const;
    // The file's titles (none when the file is missing or not a list of texts).
    std::optional<QStringList> readHistory() const;

    int numberOfSections(uikit::TableView& tableView) override;
    int numberOfRowsInSection(uikit::TableView& tableView, int section) override;
    uikit::TableViewCell* cellForRow(uikit::TableView& tableView,
                                     const uikit::IndexPath& indexPath) override;
    QString titleForHeaderInSection(uikit::TableView& tableView, int section) override;
    bool canEditRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;
    void commitEditingStyle(uikit::TableView& tableView, uikit::CellEditingStyle style,
                            const uikit::IndexPath& indexPath) override;
    double heightForRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;
    void didSelectRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;

  protected:
    void loadView() override;
    void viewDidLoad() override;

  private:
    void chooseTopic(int row);
    void chooseRegion(int row);
    // Joins the region room of province (may be empty) and title (null: none); its address,
    // empty on failure.
    QString join(const QString& province, const QString& title);
    bool writeHistory(const QStringList& titles) const;

    RoomServices services_;
    QStringList titles_;
    QStringList imagesName_;
    QStringList recentlyChatRoom_;
    QPointer<uikit::TableView> tableView_;
};
