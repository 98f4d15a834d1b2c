#pragma once

#include <QPointer>
#include <QSet>
#include <QString>

#include "Classes/Store/StoreQueries.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/uikit/ViewController.h"

class ContactsWriter;
class Navigator;
class SessionLink;

namespace uikit {
class AlertView;
class Button;
class TextField;
}  // namespace uikit

// What the hub (or the friends tab) hands the add-by-number screen.
struct AddFriendServices {
    StoreQueries store;
    ContactsWriter& writer;
    // The numbers the user typed in full (their rows show them unmasked).
    QSet<QString>& inputFullPhoneNumberUser;
    // The own number, and the registered-number query whose answer the session follows up (a
    // registered user's profile, an SMS invitation, a time-out alert).
    SessionLink& session;
    // Where a known contact's profile opens.
    Navigator& navigator;
};

// Adds a friend by phone number: the user types a mobile number and searches. A number of a
// known contact opens that contact's profile at once; another is asked of the service, whose
// answer the hub follows up. A number that is not a mobile number, or the own one, is refused
// with an alert and never reaches the service.
class AddFriendViewController : public uikit::ViewController {
    Q_OBJECT

  public:
    explicit AddFriendViewController(AddFriendServices services, QObject* parent = nullptr);

    // The search: checks the typed number and looks it up (see the class comment).
    void addFriend();
    // The key of the alert text that refuses `number` (not a mobile number, or the own one);
    // null when it may be looked up.
    static const char* refusalFor(const AddFriendServices& services, const QString& number);
    // Looks a number up that the user typed: a known contact's profile opens (its number shown
    // in full from now on), another number is asked of the service.
    static void openNumber(AddFriendServices& services, const QString& number);

    uikit::TextField* inputField() const;
    uikit::Button* searchButton() const;
    // The alert about a refused number while it shows, else null.
    uikit::AlertView* alert() const;

  protected:
    void loadView() override;
    void viewDidAppear(bool animated) override;

  private:
    void refuse(const char* messageKey);

    AddFriendServices services_;
    QPointer<uikit::TextField> inputField_;
    QPointer<uikit::Button> searchButton_;
    QPointer<uikit::AlertView> alert_;
};
