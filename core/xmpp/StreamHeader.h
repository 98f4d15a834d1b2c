#pragma once

#include <gloox/tag.h>

#include <array>
#include <memory>
#include <string>

// The login parameters carried by the extended stream header (P0 .. P9, and the device key).
enum LoginParam {
    ParamUser = 0,         // p: the account's user part; without it no login attribute at all
    ParamIdentity = 1,     // i: identity of an auth-code request
    ParamCode = 2,         // c: "0000" in password-login mode (selects login mode)
    ParamPlatform = 3,     // t: platform kind text
    ParamDevice = 4,       // m: device identifier
    ParamVersion = 5,      // v: client version text
    ParamNewUser = 6,      // n: non-empty writes n='1'
    ParamForgotten = 7,    // f: "1" asks for the forgotten-password treatment
    ParamSmsCode = 8,      // pd: the SMS code
    ParamSetPassword = 9,  // spd: "1" selects set-password mode
    ParamDeviceKey = 10,   // dk: the key the service handed this device at a login of the user
    LoginParamCount = 11
};

using LoginParams = std::array<std::string, LoginParamCount>;

// What the server's opening stream element asks of the client.
struct HeaderAnswer {
    enum Outcome {
        StartStream,            // the library's own stream start (SASL road)
        Handled,                // the synthetic IQ answers the exchange; no stream start
        HandledThenDisconnect,  // as Handled, then the connection ends with code 0
    };
    Outcome outcome = StartStream;
    // The answer as an IQ from the server (no id, from or to), or null.
    std::unique_ptr<gloox::Tag> iq;
    // The login was accepted in the header: the session counts as authenticated and bound.
    bool loggedIn = false;
    // The server offers stream management (acks) to the session it logged in.
    bool streamManagement = false;
};

// The extended stream header: the client's opening element with its login attributes, and
// the server's opening element turned into the IQ the core's answer parsers read.
class StreamHeader {
  public:
    // The opening stream element for server with the login attributes of params. Values are
    // escaped, so no value can end its attribute early.
    static std::string Compose(const std::string& server, const std::string& streamNamespace,
                               const std::string& language, const LoginParams& params);

    // The answer carried by the server's opening stream element (name "stream" in the
    // streams namespace, version already checked).
    static HeaderAnswer Interpret(const gloox::Tag& stream);
};
