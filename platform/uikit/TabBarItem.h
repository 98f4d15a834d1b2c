#pragma once

#include <QImage>
#include <QObject>
#include <QString>

namespace uikit {

// One item of a tab bar: title, image, tag and a badge (a short text in a red oval; empty
// hides it). Changes are announced so the bar redraws; setting a value it already has is no
// change.
class TabBarItem : public QObject {
    Q_OBJECT

  public:
    explicit TabBarItem(QObject* parent = nullptr) : QObject(parent) {}
    TabBarItem(const QString& title, const QImage& image, int tag, QObject* parent = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    QImage image() const { return image_; }
    void setImage(const QImage& image);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    QString badgeValue() const { return badgeValue_; }
    void setBadgeValue(const QString& badge);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

  signals:
    void changed();

  private:
    QString title_;
    QImage image_;
    int tag_ = 0;
    QString badgeValue_;
    bool enabled_ = true;
};

}  // namespace uikit
