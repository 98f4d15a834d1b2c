// The friends tab in the whole program's window against the local service: the 300-contact
// address book imports into its sections, the matching asks the service about its numbers, and
// each row offers what fits: add a registered user, chat with a friend, invite anyone else by an
// SMS that lands in the outbox.
#include <gtest/gtest.h>

#include <QFile>
#include <QSaveFile>
#include <QTest>

#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Friends/MyFriendsViewCell.h"
#include "Classes/Friends/MyFriendsViewController.h"
#include "Classes/Friends/SmsInvitation.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/messageui/MessageComposeViewController.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/SegmentedControl.h"
#include "platform/uikit/TabBarController.h"
#include "tests/platform/messageui/OutboxFile.h"
#include "tests/support/window/WindowAndPeerTest.h"

namespace {

const QString kOwnPhone = QStringLiteral("13800138061");
const QString kPeerPhone = QStringLiteral("13800138062");
const QString kPassword = QStringLiteral("secret-friends-tab");
// Contacts filed first ("A"), so that the pass reaches them in its first ticks.
const QString kRegistered = QStringLiteral("13600136001");
const QString kUnregistered = QStringLiteral("13600136002");

QByteArray card(const QString& name, const QString& number) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name.toUtf8() +
           "\r\nTEL;TYPE=CELL:" + number.toUtf8() + "\r\nEND:VCARD\r\n";
}

class FriendsTabService : public mireval::test::WindowAndPeerTest {
  protected:
    MyFriendsViewController* friendsTab() const {
        auto* navigation = qobject_cast<uikit::NavigationController*>(
            app.hub().tabBarController()->viewControllers().value(2));
        return navigation
                   ? qobject_cast<MyFriendsViewController*>(navigation->viewControllers().value(0))
                   : nullptr;
    }
    // The status of the address-book row of `number` (-1 when there is none).
    int statusOf(const QString& number) const {
        for (const auto& row : friendsTab()->shownRows())
            if (row->value("PhoneNumber").toString() == number)
                return row->value("RegisterStatus").toInt();
        return -1;
    }
    MyFriendsViewCell* cellOf(const QString& number) const {
        for (auto* cell : friendsTab()->tableView()->visibleCells())
            if (auto* shown = qobject_cast<MyFriendsViewCell*>(cell);
                shown && shown->detailTextLabel()->text() == number)
                return shown;
        return nullptr;
    }
};

TEST_F(FriendsTabService, TheAddressBookImportsIsMatchedAndOffersEachRowsAction) {
    ASSERT_TRUE(service.addAccount(kRegistered.toStdString(), "secret-registered"));
    // The phone's address book is there before the window starts.
    QFile fixture(MIREVAL_SOURCE_DIR "/tests/fixtures/addressbook/contacts.vcf");
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    {
        QSaveFile contacts(addressbook::AddressBook::filePath());
        ASSERT_TRUE(contacts.open(QIODevice::WriteOnly));
        contacts.write(card("Aaron Able", kRegistered) + card("Abby Adams", kUnregistered) +
                       fixture.readAll());
        ASSERT_TRUE(contacts.commit());
    }

    logInBoth(kOwnPhone, kPeerPhone, kPassword);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(app.tapText(QStringLiteral("通讯录")));  // the tab
    ASSERT_NE(friendsTab(), nullptr);
    uikit::SegmentedControl* segment = friendsTab()->segmentedControl();
    QTest::mouseClick(
        segment, Qt::LeftButton, {},
        segment->segmentRect(MyFriendsViewController::AddressBookSegment).center().toPoint());
    ASSERT_TRUE(friendsTab()->isShowAB());
    ASSERT_TRUE(waitFor([&] { return friendsTab()->shownRows().size() == 312; }))
        << friendsTab()->shownRows().size();
    const QStringList sections = friendsTab()->sectionIndexTitles(*friendsTab()->tableView());
    for (const char* initial : {"A", "L", "W", "Z"})
        EXPECT_TRUE(sections.contains(initial)) << sections.join(' ').toStdString();

    // The service answers the matching: the registered number can be added, the other invited.
    ASSERT_TRUE(waitFor([&] { return statusOf(kRegistered) == 3 && statusOf(kUnregistered) == 1; }))
        << statusOf(kRegistered) << " " << statusOf(kUnregistered);
    ASSERT_TRUE(waitFor([&] { return cellOf(kRegistered) && cellOf(kUnregistered); }));
    EXPECT_EQ(cellOf(kRegistered)->contactsStatus()->objectName(), "contactsAdd");
    EXPECT_EQ(cellOf(kUnregistered)->contactsStatus()->objectName(), "contactsInvite");
    // The segmented control is the bar's only heading: no tab name squeezed in beside it.
    EXPECT_EQ(friendsTab()->navigationController()->navigationBar()->drawnTitle().text, "");
    EXPECT_TRUE(app.screenshot("friends-tab-matched"));

    mireval::test::clearOutbox();
    QTest::mouseClick(cellOf(kUnregistered)->contactsStatus(), Qt::LeftButton);
    messageui::MessageComposeViewController* composer = app.hub().smsInvitation().composer();
    ASSERT_NE(composer, nullptr);
    ASSERT_TRUE(waitFor([&] { return composer->view()->isVisible(); }));
    EXPECT_EQ(composer->recipients(), QStringList{kUnregistered});
    // The sheet speaks the window's language.
    for (const char* text : {"新信息", "发送", "取消"})
        EXPECT_NE(app.visibleText(QString::fromUtf8(text)), nullptr) << text;
    EXPECT_TRUE(app.screenshot("friends-tab-sms-sheet"));
    QTest::mouseClick(composer->sendButton(), Qt::LeftButton, {},
                      composer->sendButton()->rect().center());
    EXPECT_TRUE(QString::fromUtf8(mireval::test::outboxContents()).contains("to " + kUnregistered));
}

}  // namespace
