#pragma once

#include "Classes/Chat/Cells/CQStyleString.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/View.h"

#include <QFont>
#include <QList>
#include <QMarginsF>
#include <QTextLayout>

#include <memory>
#include <optional>

class CQLinkTextViewDelegate;

namespace uikit {
class GestureRecognizer;
}

// One plain text with its web links drawn in a link colour and underlined. A tapped link is
// highlighted while touched and handed to the delegate; a long press offers to copy the whole
// text, or the link under the finger. A background image is drawn behind the text (the
// highlight image while the view is touched). The owner may supply the links itself.
class CQLinkTextView : public uikit::View {
    Q_OBJECT

  public:
    explicit CQLinkTextView(const QRectF& frame = {}, uikit::View* superview = nullptr);
    ~CQLinkTextView() override;

    QString text() const { return text_; }
    // Replaces the text and finds its links again (unless the owner supplies them).
    void setText(const QString& text);

    // The links shown; found from the text unless externalFilter is set.
    const QList<CQStyleString>& links() const { return links_; }
    // Links of the owner's own; with externalFilter set they survive later texts.
    void setLinks(const QList<CQStyleString>& links);
    bool externalFilter() const { return externalFilter_; }
    void setExternalFilter(bool external) { externalFilter_ = external; }

    QString fontName() const { return fontName_; }
    void setFontName(const QString& name);
    double fontSize() const { return fontSize_; }
    void setFontSize(double size);
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);
    QColor linkColor() const { return linkColor_; }
    void setLinkColor(const QColor& color);
    QColor highlightedLinkColor() const { return highlightedLinkColor_; }
    void setHighlightedLinkColor(const QColor& color);
    // Kept for the owner; the drawing does not use it.
    QColor highlightColor() const { return highlightColor_; }
    void setHighlightColor(const QColor& color);
    Qt::Alignment textAlignment() const { return alignment_; }
    void setTextAlignment(Qt::Alignment alignment);
    // Margins of the text inside the view.
    QMarginsF contentEdgeInsets() const { return insets_; }
    void setContentEdgeInsets(const QMarginsF& insets);
    uikit::Image backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(const uikit::Image& image);
    uikit::Image highlightImage() const { return highlightImage_; }
    void setHighlightImage(const uikit::Image& image) { highlightImage_ = image; }
    // Space the owner keeps below the text (for buttons); stored for the owner.
    double bottomSpace() const { return bottomSpace_; }
    void setBottomSpace(double space) { bottomSpace_ = space; }

    // Whether a long press on a link offers to copy the link (on by default).
    bool canCopyLink() const { return canCopyLink_; }
    void setCanCopyLink(bool can) { canCopyLink_ = can; }
    // Whether a long press opens the copy menu (off by default).
    bool enabledCopy() const { return copyRecognizer_ != nullptr; }
    void setEnabledCopy(bool enabled);
    // Puts the whole text on the general pasteboard (nothing for an empty text).
    void copy();
    // Puts `link` on the general pasteboard.
    void copyLink(const QString& link);

    // Not owned; told of taps on links.
    void setDelegate(CQLinkTextViewDelegate* delegate) { delegate_ = delegate; }

    // The link the finger is on, if any (from press to release).
    std::optional<CQStyleString> touchedLink() const { return touchedLink_; }
    bool isHighlighted() const { return highlighted_; }
    // The link whose text the open menu copies, if any.
    std::optional<CQStyleString> linkToCopy() const { return linkToCopy_; }
    // The link at `point` (view coordinates); the character just after a link still counts.
    std::optional<CQStyleString> linkAtPoint(const QPointF& point) const;

    // The size `text` needs in that font within `width`, insets included; empty for no text.
    static QSizeF measureFrameHeightForText(const QString& text, const QString& fontName,
                                            double fontSize, double width, const QMarginsF& insets);

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
    void layoutSubviews() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QFont font() const;
    // The text laid out in the text box (made again after any change that moves it).
    const QTextLayout& laidOut() const;
    void textLayoutChanged();
    QList<QTextLayout::FormatRange> linkFormats() const;
    void handleLongPress(uikit::GestureRecognizer* recognizer);
    void showMenuForLink(const CQStyleString& link);
    void showMenuForText();
    void endTouch();

    QString text_;
    QList<CQStyleString> links_;
    bool externalFilter_ = false;
    QString fontName_ = QStringLiteral("Helvetica-Light");
    double fontSize_ = 16;
    QColor textColor_ = Qt::black;
    QColor linkColor_ = Qt::blue;
    QColor highlightedLinkColor_ = Qt::blue;
    QColor highlightColor_ = Qt::gray;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    QMarginsF insets_;
    uikit::Image backgroundImage_;
    uikit::Image highlightImage_;
    double bottomSpace_ = 0;
    bool canCopyLink_ = true;
    uikit::GestureRecognizer* copyRecognizer_ = nullptr;
    CQLinkTextViewDelegate* delegate_ = nullptr;

    bool highlighted_ = false;
    QPointF touchPoint_;
    std::optional<CQStyleString> touchedLink_;
    std::optional<CQStyleString> linkToCopy_;
    mutable std::unique_ptr<QTextLayout> layout_;
};
