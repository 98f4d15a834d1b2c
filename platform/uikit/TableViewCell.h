#pragma once

#include "platform/uikit/View.h"

#include <QFont>
#include <QImage>
#include <QString>

class QPainterPath;

namespace uikit {

// A row of a table view. It draws its image, text and detail text in the layout of its style,
// an accessory at its right, and the editing controls; subclasses add their own views to
// contentView(). Cells are reused: the table hands a cell that scrolled away back through
// TableView::dequeueReusableCell with the same reuse identifier.
class TableViewCell : public View {
    Q_OBJECT

  public:
    enum class Style { Default, Value1, Value2, Subtitle };
    enum class Accessory { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
    enum class SelectionStyle { None, Blue, Gray };
    // Where the cell sits in its section; grouped tables round the first and last rows.
    enum class GroupPosition { Single, Top, Middle, Bottom };

    explicit TableViewCell(Style style = Style::Default, const QString& reuseIdentifier = {});
    ~TableViewCell() override;

    Style style() const { return style_; }
    QString reuseIdentifier() const { return reuseIdentifier_; }
    // The view subclasses put their content in; it spans the cell less the accessory and the
    // editing control.
    View* contentView() const { return contentView_; }

    QString text() const { return text_; }
    void setText(const QString& text);
    QString detailText() const { return detailText_; }
    void setDetailText(const QString& text);
    QImage image() const { return image_; }
    void setImage(const QImage& image);
    QFont textFont() const { return textFont_; }
    void setTextFont(const QFont& font);
    QFont detailTextFont() const { return detailFont_; }
    void setDetailTextFont(const QFont& font);
    void setTextColor(const QColor& color);
    void setDetailTextColor(const QColor& color);
    void setTextAlignment(Qt::Alignment alignment);

    Accessory accessoryType() const { return accessory_; }
    void setAccessoryType(Accessory accessory);
    // A view shown in place of the accessory type (the cell takes it).
    View* accessoryView() const { return accessoryView_; }
    void setAccessoryView(View* view);

    // Views drawn behind the content in place of the plain white (the cell takes them); the
    // selected one replaces the selection colour.
    View* backgroundView() const { return backgroundView_; }
    void setBackgroundView(View* view);
    View* selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(View* view);

    SelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(SelectionStyle style) { selectionStyle_ = style; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    // Editing: a delete control at the left; the confirmation shows a Delete button at the
    // right (also what a swipe across the row shows).
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated = false);
    bool showsDeleteConfirmation() const { return deleteConfirmation_; }
    void setShowsDeleteConfirmation(bool shows);
    void setDeleteConfirmationTitle(const QString& title);
    // The Delete button's title: the one set, else the platform's own word.
    QString deleteConfirmationTitle() const;
    // The Delete button's and the delete control's rectangles, in the cell's coordinates.
    QRectF deleteButtonRect() const;
    QRectF editingControlRect() const;

    // Called before the table hands the cell out again: clears the selection state and editing
    // controls. Subclasses reset their own content here.
    virtual void prepareForReuse();

    // Set by the table: the look of grouped tables, the separator and the cell's place.
    void setGroupStyle(bool grouped, GroupPosition position);
    void setSeparatorColor(const QColor& color);
    void setSeparatorShown(bool shown);

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
    void layoutSubviews() override;

  private:
    QRectF contentRect() const;
    QRectF backgroundRect() const;
    QPainterPath backgroundShape() const;
    void drawBackground(QPainter& painter) const;
    void adoptBackground(View*& slot, View* view);
    void drawTexts(QPainter& painter, const QRectF& area) const;
    void drawAccessory(QPainter& painter, const QRectF& area) const;
    void drawEditingControls(QPainter& painter) const;
    double accessoryWidth() const;
    bool drawsSelection() const;

    Style style_;
    QString reuseIdentifier_;
    View* contentView_ = nullptr;
    QString text_;
    QString detailText_;
    QImage image_;
    QFont textFont_;
    QFont detailFont_;
    QColor textColor_ = Qt::black;
    QColor detailColor_;
    Qt::Alignment textAlignment_ = Qt::AlignLeft;
    Accessory accessory_ = Accessory::None;
    View* accessoryView_ = nullptr;
    View* backgroundView_ = nullptr;
    View* selectedBackgroundView_ = nullptr;
    SelectionStyle selectionStyle_ = SelectionStyle::Blue;
    bool selected_ = false;
    bool highlighted_ = false;
    bool editing_ = false;
    bool deleteConfirmation_ = false;
    QString deleteTitle_;  // empty: the platform's own word
    bool grouped_ = false;
    GroupPosition groupPosition_ = GroupPosition::Single;
    QColor separatorColor_ = QColor(224, 224, 224);
    bool separatorShown_ = true;
};

}  // namespace uikit
