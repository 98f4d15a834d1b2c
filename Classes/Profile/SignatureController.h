#pragma once

#include <QPointer>
#include <QString>

#include "platform/uikit/AlertView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/ViewController.h"

class SignatureControllerDelegate;
class TypingLimit;

// Edits the personal signature, at most 40 characters, with a counter of the characters left.
// "完成" or the return key hands the text to the delegate and pops the editor; it stores
// nothing.
class SignatureController : public uikit::ViewController {
    Q_OBJECT

  public:
    explicit SignatureController(QObject* parent = nullptr);
    ~SignatureController() override;

    // The signature shown when the editor loads.
    void setSingture(const QString& signature) { singture_ = signature; }
    int maxLength() const { return maxLength_; }
    // Not owned.
    void setDelegate(SignatureControllerDelegate* delegate) { delegate_ = delegate; }

    // A text longer than the limit is refused with an alert and the editor stays; otherwise the
    // delegate gets the text and the editor pops.
    void inputsComplete();

    uikit::TextView* signatureInput() const { return signatureInput_input_; }
    uikit::Label* textMaxLabel() const { return textMax_lable_; }
    // The alert showing after a refused text (null when none), for tests.
    uikit::AlertView* alert() const { return alert_; }

  protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

  private:
    void showCount();

    QString singture_;
    int maxLength_ = 40;
    QPointer<uikit::TextView> signatureInput_input_;
    QPointer<uikit::Label> textMax_lable_;
    QPointer<uikit::AlertView> alert_;
    SignatureControllerDelegate* delegate_ = nullptr;
};
