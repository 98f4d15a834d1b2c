#pragma once

#include <QPointer>

#include <vector>

#include "Classes/Account/PageInfo.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/Button.h"

class SplashScorllViewDelegate;

// The guide's pages side by side, paged horizontally; it never scrolls vertically or past its
// ends. The last page carries an invisible button that ends the guide.
class SplashScorllView : public uikit::ScrollView {
    Q_OBJECT
  public:
    // Where the finishing button lies on the last page.
    static constexpr QRectF FinishButtonFrame{80, 328, 160, 70};

    SplashScorllView(const QRectF& frame, const std::vector<PageInfo>& pageInfos,
                     uikit::View* superview = nullptr);

    SplashScorllViewDelegate* finishDelegate() const { return finishDelegate_; }
    void setFinishDelegate(SplashScorllViewDelegate* delegate) { finishDelegate_ = delegate; }
    int numberOfPages() const { return pages_; }
    uikit::Button* finishButton() const { return finishButton_; }
    // The finishing button's action.
    void splashFinish();

  protected:
    void contentOffsetDidChange() override;

  private:
    SplashScorllViewDelegate* finishDelegate_ = nullptr;
    QPointer<uikit::Button> finishButton_;
    int pages_ = 0;
    bool guarding_ = false;
};
