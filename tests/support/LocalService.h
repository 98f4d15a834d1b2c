#pragma once

#include <map>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackAddress.h"

namespace mireval::test {

// The local service (service/mireval_service.py) on a loopback address of its own, with a
// fresh state folder; started by the constructor, stopped by the destructor.
// Usage: LocalService service; ASSERT_TRUE(service.running()) << service.log();
class LocalService {
  public:
    // Limits: {"module.NAME", value as Python} of the service's limits set lower for a test,
    // e.g. {{"offline.SENDER_TEXTS", "20"}}.
    using Limits = std::map<std::string, std::string>;

    explicit LocalService(Limits lowered = {});
    ~LocalService();
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    bool running();
    // The address the service listens on: also the client's domain.
    const std::string& address() const { return address_.text(); }
    // "phone@address".
    std::string jid(const std::string& phone) const;
    const std::string& stateFolder() const { return state_; }
    // The PEM certificate the service made for its address at its first start: the one a
    // client trusts to log in (as scripts/run.sh hands it to the program).
    std::string certificatePath() const;
    // The certificate of the local service of this process that runs on address ("" when
    // none does): what TestPeer trusts for the server of the account it logs in to.
    static std::string certificateOf(const std::string& address);
    // The service's process id (for reading its CPU time from /proc).
    int pid() const { return process_.pid(); }
    // Everything the service printed so far.
    std::string log() const;
    // The file the service prints to.
    std::string logPath() const { return state_ + "/service.log"; }

    // Account administration through the service's command line (works while it runs).
    bool addAccount(const std::string& phone, const std::string& password);
    // Sets an account switch (see FLAGS in service/mireval/accounts.py).
    bool setFlag(const std::string& phone, const std::string& name, bool on);
    bool setNickname(const std::string& phone, const std::string& nickname);
    // Issues a new SMS code for the account and returns it ("" on failure).
    std::string issueCode(const std::string& phone);
    // The last SMS code the service printed to its log for phone ("" when none).
    std::string smsCodeFromLog(const std::string& phone) const;
    // The last SMS code for phone in the text of a service's log ("" when none).
    static std::string smsCodeIn(const std::string& log, const std::string& phone);
    // Announces a newest client version with pings and header logins.
    bool setVersionHint(const std::string& version, const std::string& force,
                        const std::string& text);
    // Puts a picture file into an account's photo album under its hash.
    bool addPhoto(const std::string& phone, const std::string& hash, const std::string& file);
    // Runs the service's command line with extra arguments; returns its exit status.
    int admin(const std::vector<std::string>& args, const std::string& stdinText = "",
              std::string* output = nullptr) const;

    void stop();
    // Stops the service and starts it again on its address with its state folder; false when
    // it does not listen again (its log says why).
    bool restart();

  private:
    bool startOn(LoopbackAddress address);
    bool launch();
    void forgetAddress();

    LoopbackAddress address_;
    Limits lowered_;
    std::string state_;
    ChildProcess process_;
};

}  // namespace mireval::test
