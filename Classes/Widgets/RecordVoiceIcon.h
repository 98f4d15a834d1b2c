#pragma once

#include "platform/uikit/Image.h"
#include "platform/uikit/View.h"

#include <QColor>
#include <QFont>
#include <QString>

// The indicator shown over the window while a voice clip is recorded: an icon at its top left
// with a title and a smaller detail line beside it (the chat input swaps them as the finger
// leaves or re-enters the talk button). Without a title only the icon is drawn.
class RecordVoiceIcon : public uikit::View {
    Q_OBJECT

  public:
    // Where the title and the detail line are drawn.
    static constexpr QRectF TitleRect{34, 4, 80, 20};
    static constexpr QRectF DetailTitleRect{32, 20, 80, 20};

    explicit RecordVoiceIcon(const QRectF& frame = {}, uikit::View* superview = nullptr);

    uikit::Image icon() const { return icon_; }
    // A null image is ignored (the icon shown stays).
    void setIcon(const uikit::Image& icon);
    QString title() const { return title_; }
    void setTitle(const QString& title);
    QString detailTitle() const { return detailTitle_; }
    void setDetailTitle(const QString& detailTitle);
    // System font 14 unless set.
    QFont titleFont() const { return titleFont_; }
    void setTitleFont(const QFont& font);
    // White unless set; the detail line takes it too.
    QColor titleColor() const { return titleColor_; }
    void setTitleColor(const QColor& color);

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;

  private:
    uikit::Image icon_;
    QString title_;
    QString detailTitle_;
    QFont titleFont_;
    QColor titleColor_ = Qt::white;
};
