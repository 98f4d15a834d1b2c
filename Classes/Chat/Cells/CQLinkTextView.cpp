/*
 * Draws a text with its links coloured and underlined, and turns presses into link taps or a copy
 * menu. Setters that move the text (text, font, alignment, insets) drop the cached layout through
 * textLayoutChanged; colour and image setters only repaint. laidOut rebuilds the layout on demand,
 * at the current width minus insets, and drawRect and linkAtPoint both read it. A press records
 * touchedLink_, which linkFormats draws in the highlighted colour; the release hands it to the
 * delegate, unless a long press has already taken it for the menu. linkToCopy_ is cleared whenever
 * the shared menu hides.
 */
#include "Classes/Chat/Cells/CQLinkTextView.h"

#include "Classes/Chat/Cells/CQLinkTextViewDelegate.h"
#include "Classes/Chat/Cells/LinkDetector.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/LongPressGestureRecognizer.h"
#include "platform/uikit/MenuController.h"
#include "platform/uikit/MenuView.h"
#include "platform/uikit/Pasteboard.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextLine>

#include <cmath>

namespace {

// `text` broken into lines of at most `width`, the first line at the top (y 0).
std::unique_ptr<QTextLayout> layOut(const QString& text, const QFont& font, double width,
                                    Qt::Alignment alignment) {
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    double y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        // Insets wider than the view give a negative width, clamped to zero.
        line.setLineWidth(std::max(0.0, width));
        line.setPosition(QPointF(0, y));
        // Lines stack downwards by their own heights.
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

}  // namespace

CQLinkTextView::CQLinkTextView(const QRectF& frame, uikit::View* superview)
    : View(frame, superview) {}

CQLinkTextView::~CQLinkTextView() {
    foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
}

void CQLinkTextView::setText(const QString& text) {
    text_ = text;
    // With externalFilter set, the owner's links stay as they were.
    if (!externalFilter_) {
        links_ = LinkDetector::detectLinks(text_);
    }
    textLayoutChanged();
}

void CQLinkTextView::setLinks(const QList<CQStyleString>& links) {
    links_ = links;
    update();
}

void CQLinkTextView::setFontName(const QString& name) {
    fontName_ = name;
    textLayoutChanged();
}

void CQLinkTextView::setFontSize(double size) {
    fontSize_ = size;
    textLayoutChanged();
}

void CQLinkTextView::setTextColor(const QColor& color) {
    textColor_ = color;
    update();
}

void CQLinkTextView::setLinkColor(const QColor& color) {
    linkColor_ = color;
    update();
}

void CQLinkTextView::setHighlightedLinkColor(const QColor& color) {
    highlightedLinkColor_ = color;
    update();
}

void CQLinkTextView::setHighlightColor(const QColor& color) {
    highlightColor_ = color;
    update();
}

void CQLinkTextView::setTextAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    textLayoutChanged();
}

void CQLinkTextView::setContentEdgeInsets(const QMarginsF& insets) {
    insets_ = insets;
    textLayoutChanged();
}

void CQLinkTextView::setBackgroundImage(const uikit::Image& image) {
    backgroundImage_ = image;
    update();
}

void CQLinkTextView::setEnabledCopy(bool enabled) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Earlier observers and every gesture recognizer of the view are removed first, so repeated
    // calls never stack them.
    center.removeObserversOf(this);
    for (uikit::GestureRecognizer* recognizer : gestureRecognizers()) {
        removeGestureRecognizer(recognizer);
    }
    copyRecognizer_ = nullptr;
    if (!enabled) {
        return;
    }
    copyRecognizer_ = new uikit::LongPressGestureRecognizer(
        [this](uikit::GestureRecognizer* recognizer) { handleLongPress(recognizer); });
    addGestureRecognizer(copyRecognizer_);
    // The observer is registered under this view, so the destructor's removeObserversOf drops it.
    center.addObserver(
        uikit::MenuController::DidHideMenuNotification, nullptr,
        [this](const foundation::Notification&) { linkToCopy_.reset(); }, this);
}

void CQLinkTextView::copy() {
    if (!text_.isEmpty()) {
        uikit::Pasteboard::general().setString(text_);
    }
    uikit::MenuController::shared().setMenuVisible(false);
}

void CQLinkTextView::copyLink(const QString& link) {
    uikit::Pasteboard::general().setString(link);
    linkToCopy_.reset();
    uikit::MenuController::shared().setMenuVisible(false);
}

std::optional<CQStyleString> CQLinkTextView::linkAtPoint(const QPointF& point) const {
    const QTextLayout& layout = laidOut();
    // The layout is drawn at the insets' top-left corner, so the point is moved into layout
    // coordinates.
    QPointF inText = point - QPointF(insets_.left(), insets_.top());
    for (int i = 0; i < layout.lineCount(); ++i) {
        QTextLine line = layout.lineAt(i);
        // naturalTextRect covers only a line's text, so a point beside a short line or below the
        // last line finds nothing.
        if (!line.naturalTextRect().contains(inText)) {
            continue;
        }
        qsizetype index = line.xToCursor(inText.x(), QTextLine::CursorOnCharacter);
        std::optional<CQStyleString> found;
        for (const CQStyleString& link : links_) {
            const TextRange& range = link.linkRang;
            // For a link at location 5 with length 4, indices 5 to 9 match. When links overlap,
            // the last one in the list wins, since the loop does not stop.
            if (range.location <= index && index <= range.location + range.length) {
                found = link;
            }
        }
        return found;
    }
    return std::nullopt;
}

QSizeF CQLinkTextView::measureFrameHeightForText(const QString& text, const QString& fontName,
                                                 double fontSize, double width,
                                                 const QMarginsF& insets) {
    if (text.isEmpty()) {
        return {};
    }
    // The measurement is always left-aligned, whatever the view's alignment.
    auto layout = layOut(text, uikit::Font::fontWithName(fontName, fontSize), width, Qt::AlignLeft);
    double textWidth = 0;
    double textHeight = 0;
    for (int i = 0; i < layout->lineCount(); ++i) {
        textWidth = std::max(textWidth, layout->lineAt(i).naturalTextWidth());
        textHeight += layout->lineAt(i).height();
    }
    return {std::ceil(textWidth) + insets.left() + insets.right() + 1,
            std::ceil(textHeight) + insets.top() + insets.bottom() + 1};
}

void CQLinkTextView::drawRect(QPainter& painter, const QRectF&) {
    const uikit::Image& background = highlighted_ ? highlightImage_ : backgroundImage_;
    if (!background.isNull()) {
        background.drawInRect(painter, bounds());
    }
    painter.setPen(textColor_);
    // The pen gives the body colour; the format ranges recolour the links.
    laidOut().draw(&painter, QPointF(insets_.left(), insets_.top()), linkFormats());
}

void CQLinkTextView::layoutSubviews() {
    // A change of bounds can change the wrap width, so the layout is rebuilt at the next paint.
    textLayoutChanged();
}

void CQLinkTextView::mousePressEvent(QMouseEvent* event) {
    highlighted_ = true;
    touchPoint_ = event->position();
    touchedLink_ = linkAtPoint(touchPoint_);
    // A repaint is needed only when something visible changes: a touched link or a highlight
    // image.
    if (touchedLink_ || !highlightImage_.isNull()) {
        update();
    }
    // Accepting the press is what delivers the matching release to this view.
    event->accept();
}

void CQLinkTextView::mouseReleaseEvent(QMouseEvent* event) {
    // Copied before endTouch clears it.
    std::optional<CQStyleString> tapped = touchedLink_;
    endTouch();
    if (tapped && delegate_ != nullptr) {
        delegate_->didSelectLink(tapped->text, this);
    }
    event->accept();
}

QFont CQLinkTextView::font() const {
    return uikit::Font::fontWithName(fontName_, fontSize_);
}

const QTextLayout& CQLinkTextView::laidOut() const {
    // The width is taken from the bounds at first use after each reset.
    if (!layout_) {
        double width = bounds().width() - insets_.left() - insets_.right();
        layout_ = layOut(text_, font(), width, alignment_);
    }
    return *layout_;
}

void CQLinkTextView::textLayoutChanged() {
    layout_.reset();
    update();
}

QList<QTextLayout::FormatRange> CQLinkTextView::linkFormats() const {
    QList<QTextLayout::FormatRange> formats;
    // When the link colour equals the text colour, links get no colour or underline at all.
    if (linkColor_ != textColor_) {
        for (const CQStyleString& link : links_) {
            QTextCharFormat format;
            format.setForeground(linkColor_);
            format.setFontUnderline(true);
            format.setUnderlineColor(linkColor_);
            formats.append({int(link.linkRang.location), int(link.linkRang.length), format});
        }
    }
    // The touched link gets the highlighted colour even when plain links are undecorated.
    if (touchedLink_) {
        QTextCharFormat format;
        format.setForeground(highlightedLinkColor_);
        formats.append(
            {int(touchedLink_->linkRang.location), int(touchedLink_->linkRang.length), format});
    }
    return formats;
}

void CQLinkTextView::handleLongPress(uikit::GestureRecognizer* recognizer) {
    // Only the start of the press acts, so one press opens one menu.
    if (recognizer->state() != uikit::GestureRecognizerState::Began) {
        return;
    }
    std::optional<CQStyleString> link = touchedLink_;
    // The long press takes the touch: its release is no tap on the link.
    endTouch();
    if (!link) {
        showMenuForText();
    } else if (canCopyLink_) {
        showMenuForLink(*link);
    }
}

void CQLinkTextView::showMenuForLink(const CQStyleString& link) {
    auto& menu = uikit::MenuController::shared();
    QString linkText = link.text;
    // The guarded pointer keeps the menu item from reaching a view deleted while the menu is open.
    QPointer<CQLinkTextView> self(this);
    menu.setMenuItems({{QStringLiteral("拷贝链接"), [self, linkText] {
                            if (self) {
                                self->copyLink(linkText);
                            }
                        }}});
    // The menu points at a spot 10 points above the touch.
    menu.setTargetRect(QRectF(touchPoint_.x(), touchPoint_.y() - 10, 1, 1), this);
    menu.setMenuVisible(true);
    // Set after showing: showing hides any earlier menu, which clears the link to copy.
    linkToCopy_ = link;
}

void CQLinkTextView::showMenuForText() {
    auto& menu = uikit::MenuController::shared();
    QPointer<CQLinkTextView> self(this);
    menu.setMenuItems({{QStringLiteral("拷贝"), [self] {
                            if (self) {
                                self->copy();
                            }
                        }}});
    // The target is the whole view, in its superview's coordinates.
    menu.setTargetRect(frame(), superview());
    menu.setMenuVisible(true);
}

void CQLinkTextView::endTouch() {
    highlighted_ = false;
    touchedLink_.reset();
    update();
}
