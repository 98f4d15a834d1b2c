// A second user's window for the two-window end-to-end tests: the whole program (its hub, one
// per process) offscreen in a process of its own, driven like a user through commands that the
// test appends to a file, and reporting on its standard output.
//
//     mireval_window_peer HOME SERVICE-ADDRESS SERVICE-LOG SERVICE-CERTIFICATE COMMAND-FILE [PAUSE]
//
// HOME is the program's documents folder (kept: a peer started again on it finds its login and
// database); the microphone is the WAV file HOME/microphone.wav and the speaker writes each
// playback to HOME/speaker/ (the file audio backend). SERVICE-LOG is the service's log, where
// it prints SMS codes; SERVICE-CERTIFICATE its certificate, which the window trusts. With
// $MIREVAL_AUDIO_TIMING set, the call's audio timing is logged to
// HOME/audio-timing.log (TimingAudioDevice).
//
// Commands, one a line (NAME is a widget's object name):
//   sign-up PHONE          signs up with the SMS code from the service's log
//   log-in PHONE PASSWORD  on the login screen, up to the tab bar
//   wait-online            waits for the tab bar, logged in
//   online PHONE PASSWORD  waits for the tab bar, logging in on the login screen if it shows
//   wait-offline           waits until it is no longer logged in
//   wait-status TEXT       waits until the conversation list's header shows that network status
//   wait NAME              waits until it is on screen
//   wait-gone NAME         waits until it is no longer on screen
//   tap NAME / tap-lowest NAME   the widget, or the lowest of those so named (newest message)
//   type NAME TEXT / return NAME typing into a text field or view, its return key
//   search TEXT            types into the search bar on screen
//   wait-text TEXT / tap-text TEXT   a label, table row, button or tab showing TEXT
//   wait-rows NAME COUNT   waits until the table NAME on screen lists COUNT rows
//   tap-right / back       the navigation bar's right button, its back button
//   wait-picture           waits until the newest message on screen is a picture drawn from
//                          its file and prints "picture PATH WIDTHxHEIGHT" (its bubble's image)
//   alert                  waits for an alert and prints "alert TITLE / MESSAGE"
//   dismiss-alert INDEX    presses its button INDEX (its cancel button without one)
//   prefix TEXT            starts the names of later screenshots
//   screenshot NAME [WIDGET...]  the window into screenshots/PREFIXNAME.png; each named widget
//                          must be on screen and draw something
//   add-friend JID         asks JID to be a friend
//   quit
// Output, one line each and flushed: "ready" once the window shows, then "ok COMMAND" or
// "failed COMMAND: WHY" for each command.
//
// With PAUSE the program stops dead at that point of its way of storing texts, prints
// "paused PAUSE" and waits to be killed: "arrival:N" once the Nth text reached the message writer
// (not yet stored), "stored:N" once a save brought the received texts stored to N or more (the
// answers that let the sender and the service forget them not yet sent), "ping-answered" once
// the answer to the service's ping behind the texts it kept went out (the core's log of what it
// sent shows it); for that one the first text holds the program until the rest and the ping are
// all waiting on its connection, so that one receive step reads them together. "own-stored:N"
// stops it once a save brought the user's own messages stored to N, before the client is asked
// to send the last one. "picture-decoding" stops it on the turn of the event loop after the one
// that completed a picture's download (what that turn answered has gone out) while the picture's
// preview is still being made on its own thread.
#include <gloox/gloox.h>

#include <QApplication>
#include <QTimer>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/MessageTabel.h"
#include "core/ILogSink.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/NotificationCenter.h"
#include "Classes/Chat/Cells/ImageMessageCell.h"
#include "core/IXmppClient.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/FileAudioDevice.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/TableView.h"
#include "tests/support/CommandReader.h"
#include "tests/support/window/TimingAudioDevice.h"
#include "tests/support/window/WindowDriver.h"

namespace {

using mireval::test::WindowDriver;

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Runs the commands on the window, one at a time: a command that waits runs the event loop,
// during which the next one waits its turn.
class WindowPeer {
  public:
    WindowPeer(WindowDriver& driver, const char* commandFile)
        : driver_(driver), commands_(commandFile) {}

    bool usable() const { return commands_.usable(); }

    void poll() {
        if (busy_) {
            return;
        }
        busy_ = true;
        std::string line;
        while (!quitting_ && commands_.next(line)) {
            const QString command = QString::fromStdString(line);
            const QString failure = run(command);
            say(failure.isEmpty() ? "ok " + command : "failed " + command + ": " + failure);
        }
        busy_ = false;
    }

  private:
    // Runs one command; "" when it did what it says, else why not.
    QString run(const QString& line) {
        const QString verb = line.section(' ', 0, 0);
        const QString name = line.section(' ', 1, 1);
        const QString rest = line.section(' ', 2);
        if (verb == "sign-up") {
            QString failure;
            return driver_.signUp(name.toStdString(), &failure) ? QString() : failure;
        }
        if (verb == "log-in") {
            return driver_.logIn(name, rest) && driver_.waitForTabBar() ? QString()
                                                                        : "not logged in";
        }
        if (verb == "online") {
            // A program started again logs in by itself when it kept what it needs.
            WindowDriver::waitFor([&] {
                return driver_.visibleWidget("usernameField") != nullptr ||
                       (driver_.hub().tabBarController() != nullptr &&
                        driver_.hub().session().currNetworkStatus() == Session::Online);
            });
            if (driver_.visibleWidget("usernameField") != nullptr && !driver_.logIn(name, rest))
                return "no login screen";
            return driver_.waitForTabBar() ? QString() : "not logged in";
        }
        if (verb == "wait-online") {
            return driver_.waitForTabBar() ? QString() : "not logged in";
        }
        if (verb == "wait-offline") {
            return driver_.waitForOffline() ? QString() : "still logged in";
        }
        if (verb == "wait-status") {
            return driver_.waitForNetworkStatus(line.section(' ', 1))
                       ? QString()
                       : "the header shows \"" + driver_.shownNetworkStatus() + "\"";
        }
        if (verb == "wait") {
            return driver_.waitForWidget(name) ? QString() : "not on screen";
        }
        if (verb == "wait-gone") {
            return WindowDriver::waitFor([&] { return driver_.visibleWidget(name) == nullptr; })
                       ? QString()
                       : "still on screen";
        }
        if (verb == "tap") {
            return driver_.tap(name) ? QString() : "not on screen or disabled";
        }
        if (verb == "tap-lowest") {
            return driver_.tapLowest(name) ? QString() : "not on screen or disabled";
        }
        if (verb == "type") {
            return driver_.type(name, rest) ? QString() : "no such text field on screen";
        }
        if (verb == "return") {
            return driver_.pressReturn(name) ? QString() : "no such text field on screen";
        }
        if (verb == "search") {
            return driver_.search(line.section(' ', 1)) ? QString() : "no search bar";
        }
        if (verb == "wait-text") {
            return driver_.waitForText(line.section(' ', 1)) ? QString() : "no such text";
        }
        if (verb == "tap-text") {
            return driver_.tapText(line.section(' ', 1)) ? QString() : "no such text";
        }
        if (verb == "wait-rows") {
            const int count = rest.toInt();
            return WindowDriver::waitFor([&] {
                auto* table = driver_.visible<uikit::TableView>(name);
                return table != nullptr && table->numberOfRowsInSection(0) == count;
            })
                       ? QString()
                       : "no such table, or another number of rows";
        }
        if (verb == "tap-right") {
            return driver_.tapRightBarButton() ? QString() : "no enabled right button";
        }
        if (verb == "wait-picture") {
            return waitForPicture();
        }
        if (verb == "back") {
            return driver_.tapBackButton() ? QString() : "no back button";
        }
        if (verb == "alert") {
            const QString shown = driver_.waitForAlert();
            if (shown.isEmpty()) {
                return "no alert";
            }
            say("alert " + shown);
            return {};
        }
        if (verb == "dismiss-alert") {
            return driver_.dismissAlert(name.isEmpty() ? -1 : name.toInt()) ? QString()
                                                                            : "no alert";
        }
        if (verb == "prefix") {
            driver_.setScreenshotPrefix(name);
            return {};
        }
        if (verb == "screenshot") {
            const testing::AssertionResult shown =
                driver_.screenshot(name, rest.split(' ', Qt::SkipEmptyParts));
            return shown ? QString() : QString::fromStdString(shown.message());
        }
        if (verb == "add-friend") {
            // Stands in for the screen that asks someone to be a friend, which the window has
            // not yet: the same call into this process's core.
            const int result = ixmppClient->AddFriend(name.toUtf8().constData(), nullptr, 0);
            return result == 0 ? QString() : QString("the core answered %1").arg(result);
        }
        if (verb == "quit") {
            quitting_ = true;
            driver_.quit();
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            return {};
        }
        return "unknown command";
    }

    // The newest message's picture cell once it draws a picture from a file; "" and the
    // report printed, else why not.
    QString waitForPicture() {
        ImageMessageCell* shown = nullptr;
        const bool drawn = WindowDriver::waitFor([&] {
            shown = driver_.lowestPictureCell();
            return shown != nullptr && !shown->previewPath().isEmpty();
        });
        if (!drawn) {
            return shown == nullptr ? "the newest message is no picture"
                                    : "the newest picture shows no file";
        }
        const QSize size = shown->imageMessage_Buble()->currentImage().size().toSize();
        say(QString("picture %1 %2x%3")
                .arg(shown->previewPath())
                .arg(size.width())
                .arg(size.height()));
        return {};
    }

    WindowDriver& driver_;
    mireval::test::CommandReader commands_;
    bool busy_ = false;
    bool quitting_ = false;
};

// Stops the program for good: a test kills it now.
[[noreturn]] void pauseHere(const QString& point) {
    say("paused " + point);
    for (;;)
        ::pause();
}

// Watches for the pause point `point` ("arrival:N", "stored:N", "own-stored:N" or
// "picture-decoding").
void pauseAt(const QString& point) {
    const QString kind = point.section(':', 0, 0);
    const int count = point.section(':', 1).toInt();
    auto& center = foundation::NotificationCenter::defaultCenter();
    static int seen = 0;
    if (kind == "arrival") {
        center.addObserver(
            HandleMessageNotification, nullptr,
            [point, count](const foundation::Notification& note) {
                if (note.userInfo.value(NoteKey::MessageType).toInt() == ChatMessageTypeText &&
                    ++seen >= count)
                    pauseHere(point);
            });
    } else if (kind == "picture-decoding") {
        static bool pictureStored = false;
        center.addObserver(
            HandleMessageNotification, nullptr, [](const foundation::Notification& note) {
                pictureStored =
                    pictureStored ||
                    note.userInfo.value(NoteKey::MessageType).toInt() == ChatMessageTypeImage;
            });
        center.addObserver(HanldeFileProgressNotification, nullptr,
                           [point](const foundation::Notification& note) {
                               const QVariantMap& progress = note.userInfo;
                               if (progress.value(NoteKey::ProgressType).toBool() &&
                                   progress.value(NoteKey::SendSize).toLongLong() >=
                                       progress.value(NoteKey::FileSize).toLongLong())
                                   QTimer::singleShot(0, [point] {
                                       if (!pictureStored)
                                           pauseHere(point);
                                   });
                           });
    } else if (kind == "stored" || kind == "own-stored") {
        const bool own = kind == "own-stored";
        center.addObserver(
            coredata::ManagedObjectContext::DidSaveNotification, nullptr,
            [point, count, own](const foundation::Notification& note) {
                for (const QVariant& object :
                     note.userInfo.value(coredata::ManagedObjectContext::InsertedObjectsKey)
                         .toList()) {
                    const auto row = object.value<coredata::ConstObjectPtr>();
                    seen += row->entityName() == MessageTabel::EntityName &&
                            row->value("MessageFrom").toBool() == own;
                }
                if (seen >= count)
                    pauseHere(point);
            });
    }
}

// Stops the program once the answer to the service's ping behind the texts it kept (an IQ result
// with an id "offline-...") has gone out.
class PingAnswerWatch : public ILogSink {
  public:
    // Hears the core's log, and holds the login as described above.
    void watch() {
        ixmppClient->SetLogHandler(this);
        // At the first text, in the receive step that read it: the rest of what the service
        // sends behind it is let in before the step reads on.
        foundation::NotificationCenter::defaultCenter().addObserver(
            HandleMessageNotification, nullptr, [](const foundation::Notification&) {
                static bool first = true;
                if (std::exchange(first, false))
                    waitForBytes(ixmppClient->SessionSocket(), "id='offline-");
            });
    }
    // Blocks (10 s at most) until `marker` is among the bytes waiting on `socket`.
    static void waitForBytes(int socket, const std::string& marker) {
        std::string waiting(1 << 20, '\0');
        for (int tries = 0; socket >= 0 && tries < 10000; ++tries) {
            pollfd readable{socket, POLLIN, 0};
            ::poll(&readable, 1, 1);
            const ssize_t got = ::recv(socket, waiting.data(), waiting.size(), MSG_PEEK);
            if (got > 0 && std::string_view(waiting.data(), size_t(got)).find(marker) !=
                               std::string_view::npos)
                return;
        }
    }
    void OnLog(int /*level*/, int area, const char* message) override {
        const std::string sent = message != nullptr ? message : "";
        if (area == gloox::LogAreaXmlOutgoing && sent.find("type='result'") != std::string::npos &&
            sent.find("id='offline-") != std::string::npos)
            pauseHere("ping-answered");
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr,
                     "usage: %s HOME SERVICE-ADDRESS SERVICE-LOG SERVICE-CERTIFICATE COMMAND-FILE "
                     "[PAUSE]\n",
                     argv[0]);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    uikit::Font::useProgramFonts();
    QApplication application(argc, argv);
    uikit::Animation::setInstant(true);
    const QString home = QString::fromLocal8Bit(argv[1]);
    auto files =
        std::make_unique<audio::FileAudioDevice>(home + "/microphone.wav", home + "/speaker");
    if (qEnvironmentVariableIsSet("MIREVAL_AUDIO_TIMING"))
        audio::AudioDevice::setCurrent(
            std::make_unique<TimingAudioDevice>(std::move(files), home + "/audio-timing.log"));
    else
        audio::AudioDevice::setCurrent(std::move(files));
    WindowDriver driver(argv[2], argv[3], argv[4], home);
    WindowPeer peer(driver, argv[5]);
    if (!peer.usable()) {
        std::perror(argv[5]);
        return 2;
    }
    PingAnswerWatch pingAnswer;
    if (argc == 7 && QString(argv[6]) != "ping-answered")
        pauseAt(QString::fromLocal8Bit(argv[6]));
    driver.launch();
    // After the launch, which gives the core the program's own log sink; the login follows the
    // first frame.
    if (argc == 7 && QString(argv[6]) == "ping-answered")
        pingAnswer.watch();
    say("ready");
    QTimer commands;
    QObject::connect(&commands, &QTimer::timeout, [&] { peer.poll(); });
    commands.start(10);
    return QApplication::exec();
}
