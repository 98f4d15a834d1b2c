#include "bench/LoggedInHub.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QAbstractEventDispatcher>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <optional>

#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Support/KeychainUtils.h"
#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/App/ServerList.h"
#include "Classes/App/ServiceCertificate.h"
#include "Classes/Store/DBManager.h"
#include "core/IXmppClient.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Application.h"

LoggedInHub::LoggedInHub(const QString& address, const QString& certificate, const QString& phone,
                         const QString& password)
    : phone_(phone) {
    foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
    foundation::PropertyList::writeFile(
        foundation::DocumentsFolder::pathFor(ServerList::FileName),
        QVariantList{QDateTime::currentDateTime(), address, address, address});
    ServiceCertificate().copyFrom(certificate);
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    defaults.setObject("AlreadyUse", true);
    defaults.setObject("CurrentView", QStringLiteral("TabBarController"));
    defaults.setObject("SelfPhoneNumber", phone);
    foundation::PropertyList::writeFile(foundation::DocumentsFolder::pathFor("UserInfo.plist"),
                                        QVariantMap{{"PhoneNumber", phone}, {"NickName", phone}});
    std::optional<int> error;
    KeychainUtils::storeUsername(phone, password, "Mireval", true, error);
}

LoggedInHub::~LoggedInHub() {
    quit();
}

QString LoggedInHub::storePath() const {
    return foundation::DocumentsFolder::pathFor(HandPhoneNumber::stringMD5(phone_)) +
           "/mireval.sqlite";
}

void LoggedInHub::useUserFolder() const {
    DBManager::sharedDBManager().setStoreFolder(
        foundation::DocumentsFolder::pathFor(HandPhoneNumber::stringMD5(phone_)));
    QDir().mkpath(DBManager::sharedDBManager().storeFolder());
}

bool LoggedInHub::launchAndWaitOnline(int timeoutMs) {
    hub_ = std::make_unique<MirevalAppDelegate>();
    application_ = std::make_unique<uikit::Application>(hub_.get());
    hub_->didFinishLaunching(*application_);
    return runUntil(
        [&] {
            return hub_->session().currNetworkStatus() == Session::Online &&
                   hub_->tabBarController() != nullptr;
        },
        timeoutMs);
}

void LoggedInHub::quit() {
    if (hub_ != nullptr && application_ != nullptr) {
        hub_->willTerminate(*application_);
        ixmppClient->Logout();
    }
    application_.reset();
    hub_.reset();
}

bool LoggedInHub::runUntil(const std::function<bool()>& done, int timeoutMs, int pollMs) {
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    QTimer poll;  // its wake-ups alone let the check below run
    if (pollMs > 0)
        poll.start(pollMs);
    QObject::connect(QCoreApplication::eventDispatcher(), &QAbstractEventDispatcher::aboutToBlock,
                     &loop, [&] {
                         if (done())
                             loop.quit();
                     });
    // The loop is told to quit as it is about to sleep, but the same pass still handles what
    // became due meanwhile (a timer, a socket's input), which may undo the condition again: a
    // page merged in asks for the new tiles' profiles. Only a condition that still holds once
    // the loop has returned counts; until then, and until the deadline, it runs on.
    while (!done()) {
        if (!deadline.isActive())
            return false;
        loop.exec();
    }
    return true;
}

void LoggedInHub::runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}
