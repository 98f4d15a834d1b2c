#pragma once

#include <QString>
#include <QTextBrowser>

namespace uikit {

// The text browser inside a web view: it loads images, style sheets and pages only from files
// inside one folder (the page's own), never from the network or elsewhere on disk.
class PageBrowser : public QTextBrowser {
    Q_OBJECT

  public:
    explicit PageBrowser(QWidget* parent = nullptr);

    // The folder resources may come from (canonical path); empty: nothing loads.
    void setRootFolder(const QString& folder);
    // Whether `url` names an existing file inside the root folder.
    bool isInsideRootFolder(const QUrl& url) const;

    QVariant loadResource(int type, const QUrl& url) override;

  private:
    QString root_;
};

}  // namespace uikit
