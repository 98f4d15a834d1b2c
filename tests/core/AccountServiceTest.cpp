// Account operations end to end against the local service on loopback: SMS codes, registering
// with a code, forgotten and changed passwords, the registered-number query, the server list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/CXmppClient.h"
#include "core/IUserinfoHandler.h"
#include "tests/support/LocalService.h"
#include "tests/support/PumpClients.h"
#include "tests/support/RecordingConnectionHandler.h"

using mireval::test::LocalService;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr const char* kMember = "13800000002";  // has an account
// Member password that the tests require never to appear in the service log.
constexpr const char* kPassword = "member-secret";
constexpr const char* kNewcomer = "15900000003";  // has none

// Records the registered-number answers as "number registered" ("null 0": no answer).
class RegisteredAnswers : public IUserinfoHandler {
  public:
    std::vector<std::string> answers;

    void OnRegisteredQueryResult(const char* user, int registered) override {
        answers.push_back(std::string(user != nullptr ? user : "null") + " " +
                          std::to_string(registered));
    }
    // The remaining callbacks ignore their input, since only registered-number answers are
    // recorded.
    void OnUserInfo(const UserInfoRecord*) override {}
    void OnUserInfoResult(int, const char*, int) override {}
    void OnOnlineUsers(const UserInfoRecord*, int, int) override {}
    void OnPhotoDownloaded(const char*, const char*, const char*, int) override {}
    void OnPhotoUploadProgress(const char*, int, int) override {}
    void OnPhotoTransferCancelled(const char*, const char*, int) override {}
    void OnPhotoDownloadProgress(const char*, const char*, int, int) override {}
    void OnPhotoTransferFailed(const char*, const char*, int) override {}
    void OnPhotoDeleteResult(const char*, int) override {}
};

class AccountServiceTest : public ::testing::Test {
  protected:
    // If the service is not running, the test stops with its log. The client gets the service's
    // certificate path so it can connect over TLS.
    void SetUp() override {
        ASSERT_TRUE(service.running()) << service.log();
        ASSERT_TRUE(service.addAccount(kMember, kPassword));
        client.SetConnectionHandler(&events);
        client.SetUserinfoHandler(&registered);
        client.SetTrustedCertificate(service.certificatePath());
    }

    const char* Server() const { return service.address().c_str(); }

    // Returns only the call's immediate status, not the outcome of the login.
    int Login(const std::string& phone, const std::string& password) {
        return client.Login(service.jid(phone).c_str(), password.c_str(), 2, "device-1", "2.3", 1);
    }

    // Logs in and waits for the outcome: true when logged in.
    bool LogsIn(const std::string& phone, const std::string& password) {
        events.events.clear();
        if (Login(phone, password) != 0) {
            return false;
        }
        // Polls every 5 ms for up to 10 seconds. "logged-in" means success, while any event
        // starting with "error", or "invalid-user", means failure. Reaching the deadline also
        // returns false.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            client.OnTimer();
            if (events.Has("logged-in")) {
                return true;
            }
            for (const auto& event : events.events) {
                if (event.rfind("error", 0) == 0 || event == "invalid-user") {
                    return false;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Asks for a code for phone and returns the one the service "sent" by SMS.
    std::string RequestedCode(const std::string& phone) {
        events.events.clear();
        // "auth-code '' 0 0" is the answer for a code sent by SMS. The code itself is read back
        // from the service log.
        EXPECT_EQ(client.RequestAuthCode(phone.c_str(), "device-1", Server(), 0, "2.3", 2), 0);
        EXPECT_TRUE(events.PumpUntil(client, "auth-code '' 0 0")) << Describe();
        return service.smsCodeFromLog(phone);
    }

    // The password the service handed out, as the last "password ..." event holds it.
    std::string HandedOutPassword() const {
        // The whole list is scanned so the last event wins. "password " is 9 characters, so
        // "password abc" yields "abc", and with no such event the result is empty.
        std::string password;
        for (const auto& event : events.events) {
            if (event.rfind("password ", 0) == 0) {
                password = event.substr(9);
            }
        }
        return password;
    }

    bool PumpUntilAnswers(size_t count) {
        return PumpClientsUntil({&client}, [&] { return registered.answers.size() >= count; });
    }

    std::string Describe() const {
        std::string text = "events:";
        for (const auto& event : events.events) {
            text += " [" + event + "]";
        }
        return text + "\nservice log:\n" + service.log();
    }

    // Members are destroyed in reverse order, so the client goes before the handlers and the
    // service it refers to.
    LocalService service;
    RecordingConnectionHandler events;
    RegisteredAnswers registered;
    CXmppClient client;
};

// The password the service hands out with the first login logs in by itself; the code that
// logged in logs in again, and once the user chose a password, no other is handed out.
TEST_F(AccountServiceTest, NewUserRegistersWithTheSmsCodeAndIsHandedAPassword) {
    // Along the way, the service log must never contain the handed-out password, the chosen one or
    // kPassword.
    const std::string code = RequestedCode(kNewcomer);
    ASSERT_EQ(code.size(), 4U) << Describe();
    EXPECT_THAT(service.log(), Not(HasSubstr(kPassword)));

    ASSERT_TRUE(LogsIn(kNewcomer, code)) << Describe();
    EXPECT_TRUE(events.Has("profile-incomplete"));
    EXPECT_THAT(service.log(), HasSubstr(std::string(kNewcomer) + " registered with an SMS code"));
    client.OnTimer();  // delivers what came with the login
    const std::string handedOut = HandedOutPassword();
    ASSERT_GE(handedOut.size(), 16U) << Describe();
    EXPECT_THAT(service.log(), Not(HasSubstr(handedOut)));
    client.Logout();
    ASSERT_TRUE(LogsIn(kNewcomer, handedOut)) << Describe();

    events.events.clear();
    ASSERT_EQ(client.ChangePassword("newcomer-secret", handedOut.c_str()), 0);
    ASSERT_TRUE(events.PumpUntil(client, "set-password-ok")) << Describe();
    client.Logout();

    EXPECT_FALSE(LogsIn(kNewcomer, code)) << "the code that logged in is used up";
    EXPECT_TRUE(events.Has("error 27")) << Describe();
    ASSERT_TRUE(LogsIn(kNewcomer, RequestedCode(kNewcomer))) << Describe();
    client.OnTimer();
    EXPECT_EQ(HandedOutPassword(), "") << "the chosen password stays";
    client.Logout();
    EXPECT_FALSE(LogsIn(kNewcomer, handedOut));
    ASSERT_TRUE(LogsIn(kNewcomer, "newcomer-secret")) << Describe();
    EXPECT_THAT(service.log(), Not(HasSubstr("newcomer-secret")));
}

// RequestAuthCode runs on another thread while this thread pumps ticks. The request must still
// complete and a 4-digit code must be logged.
TEST_F(AccountServiceTest, CodeRequestFromAnotherThreadWhileTheTickRuns) {
    std::thread request(
        [&] { client.RequestAuthCode(kNewcomer, "device-1", Server(), 0, "2.3", 2); });
    const bool answered = events.PumpUntil(client, "auth-code '' 0 0");
    request.join();
    ASSERT_TRUE(answered) << Describe();
    EXPECT_EQ(service.smsCodeFromLog(kNewcomer).size(), 4U);
}

// Another well-formed code than code.
std::string WrongCode(const std::string& code) {
    // "0000" maps to "1111", and every other code maps to "0000".
    return code == "0000" ? "1111" : "0000";
}

// A wrong code gives invalid-user. A five-digit code in ResetPassword gives register-error 16. The
// number "12345" gets the not-a-user answer and no logged code.
TEST_F(AccountServiceTest, WrongOrMalformedCodesAndNumbersAreRefused) {
    const std::string code = RequestedCode(kNewcomer);
    EXPECT_FALSE(LogsIn(kNewcomer, WrongCode(code)));
    EXPECT_TRUE(events.Has("invalid-user")) << Describe();

    events.events.clear();
    ASSERT_EQ(client.ResetPassword(kNewcomer, "x-secret", (code + "0").c_str(), Server()), 0);
    ASSERT_TRUE(events.PumpUntil(client, "register-error 16")) << Describe();

    events.events.clear();
    ASSERT_EQ(client.RequestAuthCode("12345", "device-1", Server(), 0, "2.3", 2), 0);
    ASSERT_TRUE(events.PumpUntil(client, "auth-code '' 0 1")) << Describe();
    EXPECT_EQ(service.smsCodeFromLog("12345"), "");

    ASSERT_TRUE(LogsIn(kNewcomer, code)) << "the right code still works after a wrong one";
}

// Attempts 1 to 4 give error 19 and the fifth gives error 27. The code is then void even when
// correct, until a new one is requested.
TEST_F(AccountServiceTest, FiveWrongCodesVoidTheCodeUntilANewOneIsRequested) {
    const std::string code = RequestedCode(kNewcomer);
    for (int attempt = 1; attempt <= 5; ++attempt) {
        ASSERT_FALSE(LogsIn(kNewcomer, WrongCode(code)));
        // A wrong code for a new number is refused as no account; the fifth voids the code.
        EXPECT_TRUE(events.Has(attempt < 5 ? "error 19" : "error 27")) << attempt << Describe();
    }
    EXPECT_FALSE(LogsIn(kNewcomer, code)) << "the code is void after five wrong ones";
    EXPECT_TRUE(events.Has("error 27")) << Describe();
    EXPECT_THAT(service.log(),
                HasSubstr("SMS code for " + std::string(kNewcomer) + " void after 5 wrong tries"));

    const std::string next = RequestedCode(kNewcomer);
    ASSERT_EQ(next.size(), 4U) << Describe();
    ASSERT_TRUE(LogsIn(kNewcomer, next)) << Describe();
}

// Five requests each log a code. The sixth hits the limit, so the fifth code is still the latest
// one and still logs in.
TEST_F(AccountServiceTest, CodeRequestsPerNumberAreLimited) {
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(RequestedCode(kNewcomer).size(), 4U) << Describe();
    }
    const std::string last = service.smsCodeFromLog(kNewcomer);
    RequestedCode(kNewcomer);
    EXPECT_THAT(service.log(), HasSubstr("SMS code for " + std::string(kNewcomer) +
                                         " not sent: request limit reached"));
    ASSERT_TRUE(LogsIn(kNewcomer, last)) << "the last code sent stays valid";
}

// For a known number the answer is "reset 1" with no SMS-code event. The logged code then sets the
// new password, and the old one fails with error 16.
TEST_F(AccountServiceTest, ForgottenPasswordBySmsThenLogin) {
    ASSERT_EQ(client.RequestPasswordBySms(kMember, "device-1", Server(), "2.3"), 0);
    ASSERT_TRUE(events.PumpUntil(client, "reset 1")) << Describe();
    EXPECT_FALSE(events.Has("auth-code '' 0 0"));
    const std::string code = service.smsCodeFromLog(kMember);
    ASSERT_EQ(code.size(), 4U) << Describe();

    events.events.clear();
    ASSERT_EQ(client.ResetPassword(kMember, "remembered", code.c_str(), Server()), 0);
    ASSERT_TRUE(events.PumpUntil(client, "set-password-ok")) << Describe();
    EXPECT_FALSE(LogsIn(kMember, kPassword));
    EXPECT_TRUE(events.Has("error 16")) << Describe();
    ASSERT_TRUE(LogsIn(kMember, "remembered")) << Describe();
}

// An unknown number gets invalid-user, and no code is logged for it.
TEST_F(AccountServiceTest, ForgottenPasswordOfAnUnknownNumber) {
    ASSERT_EQ(client.RequestPasswordBySms(kNewcomer, "device-1", Server(), "2.3"), 0);
    ASSERT_TRUE(events.PumpUntil(client, "invalid-user")) << Describe();
    EXPECT_EQ(service.smsCodeFromLog(kNewcomer), "");
}

// A wrong old password makes the call itself return 3, and only the right one sends the change.
TEST_F(AccountServiceTest, ChangedPasswordReplacesTheOldOne) {
    ASSERT_TRUE(LogsIn(kMember, kPassword)) << Describe();
    EXPECT_EQ(client.ChangePassword("changed-secret", "not-the-old-one"), 3);
    ASSERT_EQ(client.ChangePassword("changed-secret", kPassword), 0);
    ASSERT_TRUE(events.PumpUntil(client, "set-password-ok")) << Describe();
    client.Logout();
    EXPECT_FALSE(LogsIn(kMember, kPassword));
    ASSERT_TRUE(LogsIn(kMember, "changed-secret")) << Describe();
}

// An existing number gives already-registered. A new number without a code gives register-error 17
// and a registration result of RegistrationNotAllowed, and it still cannot log in.
TEST_F(AccountServiceTest, InBandRegistrationNeedsTheSmsCode) {
    ASSERT_EQ(client.RegisterAccount(kMember, "whatever", Server()), 0);
    ASSERT_TRUE(events.PumpUntil(client, "already-registered")) << Describe();

    events.events.clear();
    ASSERT_EQ(client.RegisterAccount(kNewcomer, "whatever", Server()), 0);
    ASSERT_TRUE(events.PumpUntil(client, "register-error 17")) << Describe();
    EXPECT_TRUE(events.Has("registration-result " + std::to_string(gloox::RegistrationNotAllowed)));
    EXPECT_FALSE(LogsIn(kNewcomer, "whatever"));
}

// Both queries go out before either answer comes back, and the answers arrive in request order.
TEST_F(AccountServiceTest, RegisteredNumberQuery) {
    ASSERT_TRUE(LogsIn(kMember, kPassword)) << Describe();
    ASSERT_EQ(client.QueryRegistered(kMember), 0);
    ASSERT_EQ(client.QueryRegistered(kNewcomer), 0);
    ASSERT_TRUE(PumpUntilAnswers(2)) << Describe();
    EXPECT_EQ(registered.answers, (std::vector<std::string>{std::string(kMember) + " 1",
                                                            std::string(kNewcomer) + " 0"}));
}

// The list must come back as exactly the service's own address.
TEST_F(AccountServiceTest, ServerListIsFetched) {
    ASSERT_TRUE(LogsIn(kMember, kPassword)) << Describe();
    ASSERT_EQ(client.QueryServerList(), 0);
    ASSERT_TRUE(events.PumpUntil(client, "server-list " + service.address())) << Describe();
}

}  // namespace
