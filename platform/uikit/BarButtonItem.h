#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace uikit {

class View;

// A button on a navigation bar: a title or an image (or a view of the caller's), a style and
// an action run when it is pressed.
class BarButtonItem : public QObject {
    Q_OBJECT

  public:
    enum class Style { Plain, Bordered, Done };
    // The buttons every screen uses, with their usual titles.
    enum class SystemItem { Done, Cancel, Edit, Save, Add, Compose, Reply };

    BarButtonItem(const QString& title, Style style, std::function<void()> action = {},
                  QObject* parent = nullptr);
    BarButtonItem(const QImage& image, Style style, std::function<void()> action = {},
                  QObject* parent = nullptr);
    BarButtonItem(SystemItem item, std::function<void()> action = {}, QObject* parent = nullptr);
    // A bar item showing `view`, owned by the item (the bar holds it as a subview).
    explicit BarButtonItem(View* customView, QObject* parent = nullptr);
    ~BarButtonItem() override;

    QString title() const { return title_; }
    void setTitle(const QString& title);
    QImage image() const { return image_; }
    Style style() const { return style_; }
    void setStyle(Style style);
    View* customView() const { return customView_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    void setAction(std::function<void()> action) { action_ = std::move(action); }

    // Runs the action, as a press of the button does (nothing when disabled).
    void trigger();

  signals:
    void changed();

  private:
    QString title_;
    QImage image_;
    Style style_ = Style::Bordered;
    QPointer<View> customView_;
    bool enabled_ = true;
    int tag_ = 0;
    std::function<void()> action_;
};

}  // namespace uikit
