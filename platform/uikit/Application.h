#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

namespace uikit {

class ApplicationDelegate;

// The running program: hands the life-cycle events of Qt's application object to its delegate,
// keeps the key window, shows the icon badge number in that window's title, and opens URLs.
// Needs a QApplication; one Application at a time.
class Application : public QObject {
    Q_OBJECT

  public:
    // `title` is the window's title without a badge.
    explicit Application(ApplicationDelegate* delegate, QString title = QStringLiteral("Mireval"));
    ~Application() override;

    // The Application that exists now, else null.
    static Application* sharedApplication();

    // Launches (the delegate's didFinishLaunching) and runs the event loop; returns its status.
    int run();
    // Ends the event loop with `status` (the delegate then hears willTerminate).
    void terminate(int status = 0);

    ApplicationDelegate* delegate() const { return delegate_; }
    bool isActive() const { return active_; }

    // The window that shows the program; the badge goes into its title.
    void setKeyWindow(QWidget* window);
    QWidget* keyWindow() const { return keyWindow_; }

    int applicationIconBadgeNumber() const { return badgeNumber_; }
    // Sets the badge (values below 1 clear it) and the key window's title: "Title (N)".
    void setApplicationIconBadgeNumber(int number);

    // Hands `url` to the desktop (browser, mail, dialer); false when nothing took it.
    bool openURL(const QUrl& url);

  protected:
    // Watches the key window for being minimised and restored.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void applicationStateChanged(Qt::ApplicationState state);
    // The delegate hears willResignActive (once) and didEnterBackground.
    void enterBackground();
    // The delegate hears didBecomeActive unless the program is active already.
    void becomeActive();
    void updateTitle();

    ApplicationDelegate* delegate_;
    QString title_;
    QPointer<QWidget> keyWindow_;
    int badgeNumber_ = 0;
    bool active_ = false;
    bool terminated_ = false;
};

}  // namespace uikit
