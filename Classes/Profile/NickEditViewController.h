#pragma once

#include <QPointer>
#include <QString>

#include "platform/uikit/AlertView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/ViewController.h"

class NickOrEmailViewControllerDelegate;
class TypingLimit;

// Edits a nickname (at most ten characters) or an e-mail address in one field. The accepted
// text goes to the delegate with the field's tag, and the editor pops itself; it stores
// nothing.
class NickEditViewController : public uikit::ViewController {
    Q_OBJECT

  public:
    // Ten characters: typing stops there, and a longer (pasted) name is refused.
    static constexpr int NickNameMaxLength = 10;

    explicit NickEditViewController(QObject* parent = nullptr);
    ~NickEditViewController() override;

    // The field (loads the view): the caller sets its text or placeholder and its tag.
    uikit::TextField* inPutInfo();
    // E-mail mode: any length while typing, the address form checked when done.
    bool isChangeEmail() const { return isChangeEmail_; }
    void setIsChangeEmail(bool email);
    // Not owned.
    void setDelegate(NickOrEmailViewControllerDelegate* delegate) { delegate_ = delegate; }

    // The done button and the return key: an empty field pops without saving; a text that
    // passes the mode's check goes to the delegate and the editor pops; otherwise an alert
    // says what is wrong and the editor stays.
    void modfyDone();
    // Whether `text` has the form of an e-mail address.
    static bool isEmailAddress(const QString& text);

    // The alert showing after a refused text (null when none), for tests.
    uikit::AlertView* alert() const { return alert_; }
    uikit::Button* doneButton() const { return doneButton_; }

  protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

  private:
    void refuse(const QString& message);
    void pop();

    QPointer<uikit::TextField> inPutInfo_;
    QPointer<uikit::Button> doneButton_;
    QPointer<uikit::AlertView> alert_;
    TypingLimit* limit_ = nullptr;
    bool isChangeEmail_ = false;
    NickOrEmailViewControllerDelegate* delegate_ = nullptr;
};
