#pragma once

#include "platform/uikit/Image.h"
#include "platform/uikit/ScrollViewDelegate.h"
#include "platform/uikit/View.h"

#include <QString>
#include <QStringList>

namespace uikit {
class Button;
class ScrollView;
}  // namespace uikit
class UIEmojiBoardViewDelegate;

// The emoji keyboard of the chat input (320x216): pages of twenty emoji, four rows of five,
// scrolled sideways a page at a time, with dots for the pages along the bottom. Each emoji is a
// one-character string in the private use area, as messages carry it.
class UIEmojiBoardView : public uikit::View, private uikit::ScrollViewDelegate {
    Q_OBJECT

  public:
    static constexpr int EmojisPerPage = 20;
    static constexpr int Columns = 5;
    static constexpr int Rows = 4;
    static constexpr int ImageTagBase = 500;
    static constexpr int ButtonTagBase = 1000;

    explicit UIEmojiBoardView(uikit::View* superview = nullptr);

    // The emoji of the board, in board order.
    static const QStringList& emojis();
    static int pageCount();
    // The 30x30 picture of `emoji` that the board shows scaled into its image views.
    static uikit::Image imageFromText(const QString& emoji);

    // Not owned.
    void setDelegate(UIEmojiBoardViewDelegate* delegate) { delegate_ = delegate; }
    uikit::ScrollView* scrollView() const { return scrollView_; }
    int currentPage() const { return currentPage_; }
    // Scrolls to `page` (animated) and marks it current.
    void showPage(int page);
    // The button of the emoji at `index` in board order.
    uikit::Button* buttonAt(int index) const;

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;

  private:
    void loadEmojis();
    void emojiButtonClicked(int index);
    void scrollViewDidEndDecelerating(uikit::ScrollView& scrollView) override;

    uikit::ScrollView* scrollView_;
    UIEmojiBoardViewDelegate* delegate_ = nullptr;
    int currentPage_ = 0;
};
