/*
 * Draws one table row: its texts, image, accessory, editing control and Delete button are all
 * painted in drawRect, and only the content view, an accessory view and the two background views
 * are real subviews. Every rectangle is worked out again from the bounds on each use.
 * backgroundRect insets grouped cells, and contentRect then takes away the editing control, the
 * Delete button or the accessory, so layout and drawing always agree. Setters store their value
 * and repaint, and they also lay out again when the geometry changes. prepareForReuse clears only
 * selection, highlight and delete confirmation, so the data source must set text, image and
 * accessory again.
 */
#include "platform/uikit/TableViewCell.h"

#include "platform/uikit/Font.h"
#include "platform/uikit/StringDrawing.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <vector>

namespace uikit {

namespace {

constexpr double kGroupedInset = 10;
constexpr double kGroupedRadius = 8;
constexpr double kPadding = 10;
constexpr double kEditingControlWidth = 32;
constexpr double kAccessorySize = 20;
constexpr double kDeleteButtonWidth = 64;
constexpr double kValue2LabelWidth = 67;

const QColor kSelectionTop(5, 140, 245);
const QColor kSelectionBottom(1, 93, 230);
const QColor kGraySelection(190, 190, 190);
const QColor kValueBlue(56, 84, 135);
const QColor kGroupedBorder(171, 171, 171);

QFont systemFont(double points, bool bold) {
    return bold ? Font::boldSystemFont(points) : Font::systemFont(points);
}

// A picture to draw a cell's background or selection view into before it is copied onto the cell.
// On the main thread the pixels of one buffer are lent again and again: every row of a frame
// taking a fresh picture of several pages, and giving it back, costs a page fault for each page.
class CellCanvas {
  public:
    // Falls back to an image of its own when the size is empty, above 1 MiB, already lent to a
    // live canvas, or off the application thread. A 300×44 cell needs 52,800 bytes and borrows the
    // buffer. A 600×500 one needs 1,200,000 bytes, which exceeds 1,048,576, so it gets a fresh
    // image.
    explicit CellCanvas(const QSize& size) {
        const auto bytes =
            size_t(std::max(0, size.width())) * size_t(std::max(0, size.height())) * 4;
        if (bytes == 0 || bytes > kLargestLent || lent_ ||
            QCoreApplication::instance() == nullptr ||
            QThread::currentThread() != QCoreApplication::instance()->thread()) {
            image_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
            return;
        }
        // The shared buffer only grows, so after the largest cell so far, later canvases reuse it
        // without allocating.
        if (pixels_.size() < bytes) {
            pixels_.resize(bytes);
        }
        lent_ = true;
        borrowed_ = true;
        // The stride is width × 4 because ARGB32 takes four bytes per pixel. The image wraps the
        // buffer rather than copying it.
        image_ = QImage(pixels_.data(), size.width(), size.height(), size.width() * 4,
                        QImage::Format_ARGB32_Premultiplied);
    }
    ~CellCanvas() {
        // The image is released before the buffer is marked free, so no QImage still points into
        // the pixels when the next canvas borrows them.
        image_ = QImage();
        // Only the canvas that borrowed clears the flag; one that made its own image while the
        // buffer was lent must leave it set.
        if (borrowed_) {
            lent_ = false;
        }
    }
    CellCanvas(const CellCanvas&) = delete;
    CellCanvas& operator=(const CellCanvas&) = delete;

    QImage& image() { return image_; }

  private:
    static constexpr size_t kLargestLent = size_t(1) << 20;
    static inline std::vector<uchar> pixels_;
    static inline bool lent_ = false;
    QImage image_;
    bool borrowed_ = false;
};

}  // namespace

// Fonts and colours depend on the style. Value2 uses a bold 12-point blue title with a bold
// 15-point detail. Subtitle uses a bold 17-point title with a gray 14-point detail. Default and
// Value1 use a bold 18-point title with a 17-point detail, which is blue for Value1 and black
// otherwise.
TableViewCell::TableViewCell(Style style, const QString& reuseIdentifier)
    : View(QRectF(0, 0, 320, 44)), style_(style), reuseIdentifier_(reuseIdentifier) {
    setBackgroundColor(Qt::transparent);
    // The content view takes contentRect from the initial 320×44 frame; later layoutSubviews calls
    // keep it sized to the area left by the controls.
    contentView_ = new View(contentRect(), this);
    bool subtitle = style == Style::Subtitle;
    textFont_ = systemFont(style == Style::Value2 ? 12 : (subtitle ? 17 : 18), true);
    detailFont_ =
        systemFont(subtitle ? 14 : (style == Style::Value2 ? 15 : 17), style == Style::Value2);
    detailColor_ = style == Style::Value1 ? kValueBlue : (subtitle ? Qt::gray : Qt::black);
    if (style == Style::Value2) {
        textColor_ = kValueBlue;
    }
}

TableViewCell::~TableViewCell() = default;

void TableViewCell::setText(const QString& text) {
    text_ = text;
    update();
}

void TableViewCell::setDetailText(const QString& text) {
    detailText_ = text;
    update();
}

void TableViewCell::setImage(const QImage& image) {
    image_ = image;
    update();
}

void TableViewCell::setTextFont(const QFont& font) {
    textFont_ = font;
    update();
}

void TableViewCell::setDetailTextFont(const QFont& font) {
    detailFont_ = font;
    update();
}

void TableViewCell::setTextColor(const QColor& color) {
    textColor_ = color;
    update();
}

void TableViewCell::setDetailTextColor(const QColor& color) {
    detailColor_ = color;
    update();
}

void TableViewCell::setTextAlignment(Qt::Alignment alignment) {
    textAlignment_ = alignment;
    update();
}

void TableViewCell::setAccessoryType(Accessory accessory) {
    accessory_ = accessory;
    setNeedsLayout();
    update();
}

void TableViewCell::setAccessoryView(View* view) {
    // Passing the current view again keeps it. A different old view is detached and scheduled for
    // deletion rather than deleted at once.
    if (accessoryView_ != nullptr && accessoryView_ != view) {
        accessoryView_->deleteLater();
        accessoryView_->removeFromSuperview();
    }
    accessoryView_ = view;
    if (view != nullptr) {
        addSubview(view);
    }
    // Lays out at once so the new view is placed and the content view narrows by its width before
    // the next paint.
    layoutSubviews();
    update();
}

void TableViewCell::setBackgroundView(View* view) {
    adoptBackground(backgroundView_, view);
}

void TableViewCell::setSelectedBackgroundView(View* view) {
    adoptBackground(selectedBackgroundView_, view);
}

// Background views are kept hidden and drawn by the cell under its content.
void TableViewCell::adoptBackground(View*& slot, View* view) {
    // The cell owns its background views, so the old one is deleted immediately when replaced.
    if (slot != nullptr && slot != view) {
        delete slot;
    }
    slot = view;
    if (view != nullptr) {
        addSubview(view);
        // Added hidden so it never paints as a child; drawBackground renders it clipped to the
        // cell's shape instead.
        view->setHidden(true);
    }
    update();
}

void TableViewCell::setSelected(bool selected, bool animated) {
    Q_UNUSED(animated);
    selected_ = selected;
    update();
}

void TableViewCell::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    update();
}

void TableViewCell::setEditing(bool editing, bool animated) {
    Q_UNUSED(animated);
    editing_ = editing;
    // Leaving editing also dismisses the Delete button, so a row cannot keep showing it after the
    // table stops editing.
    if (!editing) {
        deleteConfirmation_ = false;
    }
    layoutSubviews();
    update();
}

void TableViewCell::setShowsDeleteConfirmation(bool shows) {
    deleteConfirmation_ = shows;
    layoutSubviews();
    update();
}

void TableViewCell::setDeleteConfirmationTitle(const QString& title) {
    deleteTitle_ = title;
    update();
}

QString TableViewCell::deleteConfirmationTitle() const {
    // An empty title falls back to the translated word "Delete".
    return deleteTitle_.isEmpty() ? tr("Delete") : deleteTitle_;
}

QRectF TableViewCell::deleteButtonRect() const {
    QRectF area = backgroundRect();
    // At most 30 tall while keeping 4 points above and below: a 44-point row gets a 30-point
    // button, and a 30-point row gets 22.
    double height = std::min(30.0, area.height() - 8);
    return QRectF(area.right() - kPadding - kDeleteButtonWidth, area.center().y() - height / 2,
                  kDeleteButtonWidth, height);
}

QRectF TableViewCell::editingControlRect() const {
    QRectF area = backgroundRect();
    return QRectF(area.left(), area.top(), kEditingControlWidth, area.height());
}

void TableViewCell::prepareForReuse() {
    selected_ = false;
    highlighted_ = false;
    deleteConfirmation_ = false;
    update();
}

void TableViewCell::setGroupStyle(bool grouped, GroupPosition position) {
    // Relayout and repaint only happen when the style or position actually changes, since the
    // table may set it on every placement.
    if (grouped_ != grouped || groupPosition_ != position) {
        grouped_ = grouped;
        groupPosition_ = position;
        layoutSubviews();
        update();
    }
}

void TableViewCell::setSeparatorColor(const QColor& color) {
    separatorColor_ = color;
    update();
}

void TableViewCell::setSeparatorShown(bool shown) {
    separatorShown_ = shown;
    update();
}

void TableViewCell::layoutSubviews() {
    contentView_->setFrame(contentRect());
    if (accessoryView_ != nullptr) {
        QRectF area = backgroundRect();
        QSizeF size = accessoryView_->frame().size();
        // The accessory view keeps its own size, sits 10 points from the right edge and is centred
        // vertically.
        accessoryView_->setFrame(QRectF(area.right() - kPadding - size.width(),
                                        area.center().y() - size.height() / 2, size.width(),
                                        size.height()));
        // The view is hidden while the Delete button is shown, because both occupy the same
        // right-hand spot.
        accessoryView_->setHidden(deleteConfirmation_);
    }
}

QRectF TableViewCell::backgroundRect() const {
    QRectF area = bounds();
    // Grouped cells are inset 10 points on each side, so a 320-wide cell draws its group between x
    // 10 and 310.
    return grouped_ ? area.adjusted(kGroupedInset, 0, -kGroupedInset, 0) : area;
}

QRectF TableViewCell::contentRect() const {
    QRectF area = backgroundRect();
    if (editing_) {
        area.setLeft(area.left() + kEditingControlWidth);
    }
    // The Delete button replaces the accessory's room rather than adding to it. In a plain
    // 320-wide cell the button starts at 246, so content ends at 241. With a built-in accessory
    // instead, content ends at 290.
    if (deleteConfirmation_) {
        area.setRight(deleteButtonRect().left() - kPadding / 2);
    } else {
        area.setRight(area.right() - accessoryWidth());
    }
    return area;
}

double TableViewCell::accessoryWidth() const {
    if (accessoryView_ != nullptr) {
        // An accessory view reserves its width plus 10 points on each side; a built-in accessory
        // reserves 20 plus 10.
        return accessoryView_->frame().width() + 2 * kPadding;
    }
    return accessory_ == Accessory::None ? 0 : kAccessorySize + kPadding;
}

bool TableViewCell::drawsSelection() const {
    return (selected_ || highlighted_) && selectionStyle_ != SelectionStyle::None;
}

QPainterPath TableViewCell::backgroundShape() const {
    QRectF area = backgroundRect();
    QPainterPath path;
    if (!grouped_) {
        path.addRect(area);
        return path;
    }
    bool roundTop = groupPosition_ == GroupPosition::Single || groupPosition_ == GroupPosition::Top;
    bool roundBottom =
        groupPosition_ == GroupPosition::Single || groupPosition_ == GroupPosition::Bottom;
    // Inset by half a point so the 1-point border lands on pixel centres.
    path.addRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), kGroupedRadius, kGroupedRadius);
    // Square off the corners that join a neighbouring row.
    QPainterPath corners;
    // Covering half the height per joined edge assumes the 8-point radius fits within half a row.
    // A middle row gets both halves and so becomes a plain rectangle.
    double half = area.height() / 2;
    if (!roundTop) {
        corners.addRect(QRectF(area.left() + 0.5, area.top(), area.width() - 1, half));
    }
    if (!roundBottom) {
        corners.addRect(QRectF(area.left() + 0.5, area.top() + half, area.width() - 1, half));
    }
    return path.united(corners).simplified();
}

void TableViewCell::drawRect(QPainter& painter, const QRectF&) {
    // Paint order puts the background and selection first, then the texts and accessory, and the
    // editing control and Delete button on top.
    drawBackground(painter);
    QRectF area = contentRect();
    drawTexts(painter, area);
    // The built-in accessory is skipped when an accessory view or the Delete button already fills
    // that place.
    if (!deleteConfirmation_ && accessoryView_ == nullptr) {
        drawAccessory(painter, backgroundRect());
    }
    drawEditingControls(painter);
}

void TableViewCell::drawBackground(QPainter& painter) const {
    QPainterPath shape = backgroundShape();
    QRectF area = backgroundRect();
    auto render = [&painter, &area, &shape](View* view) {
        painter.save();
        painter.setClipPath(shape, Qt::IntersectClip);
        // The view is resized to the background area on every render, so it always matches the
        // current row size and grouped inset.
        view->setFrame(QRectF(QPointF(0, 0), area.size()));
        CellCanvas canvas(view->size());
        QImage& image = canvas.image();
        image.fill(Qt::transparent);
        view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.drawImage(area.topLeft(), image);
        painter.restore();
    };
    // Plain cells are clear unless given a colour, so the table's background shows through.
    if (backgroundView_ != nullptr) {
        render(backgroundView_);
    } else if (backgroundColor().alpha() == 0 && grouped_) {
        painter.fillPath(shape, Qt::white);
    }
    if (drawsSelection()) {
        if (selectedBackgroundView_ != nullptr) {
            render(selectedBackgroundView_);
        } else if (selectionStyle_ == SelectionStyle::Gray) {
            painter.fillPath(shape, kGraySelection);
        } else {
            QLinearGradient gradient(area.topLeft(), area.bottomLeft());
            gradient.setColorAt(0, kSelectionTop);
            gradient.setColorAt(1, kSelectionBottom);
            painter.fillPath(shape, gradient);
        }
    }
    if (grouped_) {
        painter.save();
        painter.setPen(QPen(kGroupedBorder, 1));
        painter.drawPath(shape);
        bool lastInGroup =
            groupPosition_ == GroupPosition::Bottom || groupPosition_ == GroupPosition::Single;
        if (!lastInGroup) {
            painter.setPen(QPen(separatorColor_, 1));
            // Inner rows of a group draw a separator half a point above their bottom edge, inside
            // the border.
            painter.drawLine(QPointF(area.left() + 1, area.bottom() - 0.5),
                             QPointF(area.right() - 1, area.bottom() - 0.5));
        }
        painter.restore();
    } else if (separatorShown_) {
        painter.save();
        // Antialiasing is off so the 1-point line stays crisp. A 44-point row draws it at y 43.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(separatorColor_, 1));
        double y = std::floor(area.bottom()) - 1;
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        painter.restore();
    }
}

void TableViewCell::drawTexts(QPainter& painter, const QRectF& area) const {
    // Only the Blue selection style turns texts and accessory white; Gray keeps the normal
    // colours.
    bool inverted = drawsSelection() && selectionStyle_ == SelectionStyle::Blue;
    QRectF text = area.adjusted(kPadding, 0, -kPadding / 2, 0);
    if (!image_.isNull() && style_ != Style::Value2) {
        // An image larger than the row is scaled to fit height × (height − 2), keeping its aspect
        // ratio. One that fits within a height-sided square keeps its own size. For example, in a
        // 44-point row an 88×88 image becomes 42×42, centred one point into a 44-point-wide slot
        // that starts 5 points in.
        QSizeF size = image_.size().scaled(QSizeF(area.height(), area.height() - 2).toSize(),
                                           Qt::KeepAspectRatio);
        if (image_.width() <= area.height() && image_.height() <= area.height()) {
            size = image_.size();
        }
        QRectF place(area.left() + kPadding / 2 + (area.height() - size.width()) / 2,
                     area.center().y() - size.height() / 2, size.width(), size.height());
        painter.drawImage(place, image_);
        // Text then starts 10 points after the image; Value2 ignores the image altogether.
        text.setLeft(place.right() + kPadding);
    }
    QColor mainColor = inverted ? QColor(Qt::white) : textColor_;
    QColor detailColor = inverted ? QColor(Qt::white) : detailColor_;
    auto drawLine = [&painter](const QRectF& box, const QString& line, const QFont& font,
                               const QColor& color, Qt::Alignment alignment) {
        // Empty strings and boxes squeezed to no width draw nothing, so a narrow cell simply drops
        // a line.
        if (line.isEmpty() || box.width() <= 0) {
            return;
        }
        painter.setFont(font);
        painter.setPen(color);
        StringDrawing::drawElidedText(painter, box, int(alignment | Qt::AlignVCenter), line);
    };
    switch (style_) {
        case Style::Default:
            drawLine(text, text_, textFont_, mainColor, textAlignment_);
            break;
        case Style::Subtitle: {
            double textHeight = QFontMetricsF(textFont_).height();
            // An empty detail takes no height, so the title is centred alone rather than sitting
            // above a blank line.
            double detailHeight = detailText_.isEmpty() ? 0 : QFontMetricsF(detailFont_).height();
            double top = text.center().y() - (textHeight + detailHeight) / 2;
            drawLine(QRectF(text.left(), top, text.width(), textHeight), text_, textFont_,
                     mainColor, textAlignment_);
            drawLine(QRectF(text.left(), top + textHeight, text.width(), detailHeight), detailText_,
                     detailFont_, detailColor, textAlignment_);
            break;
        }
        case Style::Value1: {
            // The detail takes its natural width but at most half the row, aligned right. The
            // title gets the rest, less 10 points of gap.
            double detailWidth =
                std::min(text.width() / 2, StringDrawing::width(detailText_, detailFont_));
            QRectF detailBox(text.right() - detailWidth, text.top(), detailWidth, text.height());
            drawLine(text.adjusted(0, 0, -detailWidth - kPadding, 0), text_, textFont_, mainColor,
                     Qt::AlignLeft);
            drawLine(detailBox, detailText_, detailFont_, detailColor, Qt::AlignRight);
            break;
        }
        case Style::Value2: {
            // The title sits in a fixed 67-point column aligned right, and the detail starts 5
            // points after it.
            QRectF labelBox(text.left(), text.top(), kValue2LabelWidth, text.height());
            drawLine(labelBox, text_, textFont_, mainColor, Qt::AlignRight);
            drawLine(text.adjusted(kValue2LabelWidth + kPadding / 2, 0, 0, 0), detailText_,
                     detailFont_, detailColor, Qt::AlignLeft);
            break;
        }
    }
}

void TableViewCell::drawAccessory(QPainter& painter, const QRectF& area) const {
    if (accessory_ == Accessory::None) {
        return;
    }
    bool inverted = drawsSelection() && selectionStyle_ == SelectionStyle::Blue;
    // The accessory box is a 20-point square, 10 points from the right edge of the background and
    // vertically centred.
    QRectF box(area.right() - kPadding - kAccessorySize, area.center().y() - kAccessorySize / 2,
               kAccessorySize, kAccessorySize);
    painter.save();
    QPointF c = box.center();
    switch (accessory_) {
        case Accessory::DisclosureIndicator:
            painter.setPen(QPen(inverted ? QColor(Qt::white) : QColor(128, 128, 128), 3,
                                Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            painter.drawPolyline(
                QPolygonF({c + QPointF(-3, -6), c + QPointF(3, 0), c + QPointF(-3, 6)}));
            break;
        case Accessory::Checkmark:
            painter.setPen(QPen(inverted ? QColor(Qt::white) : kValueBlue, 3, Qt::SolidLine,
                                Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(
                QPolygonF({c + QPointF(-7, 0), c + QPointF(-2, 6), c + QPointF(7, -7)}));
            break;
        case Accessory::DetailDisclosureButton:
            // The detail disclosure button keeps its own colours whether or not the row is
            // selected.
            painter.setPen(QPen(Qt::white, 2));
            painter.setBrush(QColor(36, 112, 216));
            painter.drawEllipse(box.adjusted(-1, -1, 1, 1));
            painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            painter.drawPolyline(
                QPolygonF({c + QPointF(-2, -5), c + QPointF(3, 0), c + QPointF(-2, 5)}));
            break;
        case Accessory::None:
            break;
    }
    painter.restore();
}

void TableViewCell::drawEditingControls(QPainter& painter) const {
    painter.save();
    if (editing_) {
        QRectF control = editingControlRect();
        QRectF circle(control.center().x() - 10, control.center().y() - 10, 20, 20);
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(QColor(220, 30, 30));
        painter.drawEllipse(circle);
        painter.setPen(QPen(Qt::white, 3));
        if (deleteConfirmation_) {
            // The bar turns vertical while the Delete button is showing, and is horizontal
            // otherwise.
            painter.drawLine(circle.center() + QPointF(0, -5), circle.center() + QPointF(0, 5));
        } else {
            painter.drawLine(circle.center() + QPointF(-5, 0), circle.center() + QPointF(5, 0));
        }
    }
    // Drawn whether or not the table is editing, so a row can show its Delete button outside
    // editing mode.
    if (deleteConfirmation_) {
        QRectF button = deleteButtonRect();
        QLinearGradient gradient(button.topLeft(), button.bottomLeft());
        gradient.setColorAt(0, QColor(230, 90, 90));
        gradient.setColorAt(1, QColor(190, 20, 20));
        painter.setPen(QPen(QColor(140, 10, 10), 1));
        painter.setBrush(gradient);
        painter.drawRoundedRect(button, 5, 5);
        painter.setPen(Qt::white);
        painter.setFont(systemFont(13, true));
        painter.drawText(button, Qt::AlignCenter, deleteConfirmationTitle());
    }
    painter.restore();
}

}  // namespace uikit
