#pragma once

#include <QPointer>
#include <QString>

#include "platform/uikit/TextField.h"
#include "platform/uikit/View.h"

namespace uikit {
class Button;
}  // namespace uikit

// The precise-search panel of the online users list: a nickname or phone number, or the first
// three and last four digits of a number, or no limit. Editing a field chooses its option.
class QueryOnlineSettingView : public uikit::View {
    Q_OBJECT

  public:
    enum QueryLevel { NickNameOrPhone = 10, PhoneSection = 11, NotLimited = 12 };
    static constexpr int FirstDigits = 3;
    static constexpr int LastDigits = 4;
    // The longest search text the service takes.
    static constexpr int TextLimit = 64;

    explicit QueryOnlineSettingView(const QRectF& frame, uikit::View* superview = nullptr);

    int queryLevel() const { return queryLevel_; }
    uikit::TextField* nickNameOrPhoneNO() const { return nickNameOrPhoneNO_; }
    uikit::TextField* phoneNOFrist() const { return phoneNOFrist_; }
    uikit::TextField* phoneNOLast() const { return phoneNOLast_; }
    uikit::Button* optionButton(int level);

    // The option of the button with tag `level` is chosen (nothing when it already is).
    void checkAction(int level);
    // The search text the chosen option gives: the nickname or number, "138*1234" from the two
    // digit fields, or a null text without limit. `previous` when a needed field is empty.
    QString queryText(const QString& previous) const;

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The corners of the panel's background picture, kept whole when it is stretched.
    static constexpr int BackgroundCap = 12;

    void showLevel(int level);

    int queryLevel_ = NotLimited;
    QPointer<uikit::TextField> nickNameOrPhoneNO_;
    QPointer<uikit::TextField> phoneNOFrist_;
    QPointer<uikit::TextField> phoneNOLast_;
};
