/*
 * StreamHeader::Compose writes the client's opening stream element, adding login attributes chosen
 * from LoginParams. StreamHeader::Interpret reads the server's opening element and returns a
 * HeaderAnswer: an outcome, a loggedIn flag and possibly a synthetic IQ for the rest of the client
 * to handle. Both are checked against exact strings.
 */
#include "core/xmpp/StreamHeader.h"

#include <gloox/tag.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every composed header starts with this text, including the two spaces before xml:lang. Each
// added attribute is followed by one space, and version='1.0'> closes the header.
const std::string kOpen =
    "<?xml version='1.0' ?><stream:stream to='127.0.0.5' xmlns='jabber:client' "
    "xmlns:stream='http://etherx.jabber.org/streams'  xml:lang='en' ";

// Parameters not listed keep their default value.
LoginParams Params(std::initializer_list<std::pair<LoginParam, const char*>> values) {
    LoginParams params;
    for (const auto& [index, value] : values) {
        params[index] = value;
    }
    return params;
}

struct HeaderCase {
    const char* mode;
    LoginParams params;
    std::string attributes;
};

TEST(StreamHeaderTest, ComposesEachModeByteForByte) {
    // Without a user nothing is added. A set-password request writes a fixed v='2.1.0', ignoring
    // ParamVersion and ParamCode, then spd, pd and dk. With a code the login form writes p, c, t,
    // m and v, with m and v empty when unset, then pd and dk. Otherwise the auth-code form writes
    // p and i, n='1' for any new-user value, v and f, but never dk. Values are escaped, so quotes
    // and markup stay inside their attribute.
    const std::vector<HeaderCase> cases = {
        {"plain", {}, ""},
        {"login",
         Params({{ParamUser, "13800000001"},
                 {ParamCode, "0000"},
                 {ParamPlatform, "ios"},
                 {ParamDevice, "dev-1"},
                 {ParamVersion, "2.3"}}),
         "p='13800000001' c='0000' t='ios' m='dev-1' v='2.3' "},
        {"login with SMS code",
         Params({{ParamUser, "13800000001"},
                 {ParamCode, "0000"},
                 {ParamPlatform, "ios"},
                 {ParamDevice, "dev-1"},
                 {ParamVersion, "2.3"},
                 {ParamSmsCode, "1234"}}),
         "p='13800000001' c='0000' t='ios' m='dev-1' v='2.3' pd='1234' "},
        {"login with the key this device was handed",
         Params({{ParamUser, "13800000001"},
                 {ParamCode, "0000"},
                 {ParamPlatform, "ios"},
                 {ParamDevice, "dev-1"},
                 {ParamVersion, "2.3"},
                 {ParamSmsCode, "1234"},
                 {ParamDeviceKey, "k-1"}}),
         "p='13800000001' c='0000' t='ios' m='dev-1' v='2.3' pd='1234' dk='k-1' "},
        {"login, empty device and version",
         Params({{ParamUser, "13800000001"}, {ParamCode, "0000"}, {ParamPlatform, "ukn"}}),
         "p='13800000001' c='0000' t='ukn' m='' v='' "},
        {"auth code",
         Params({{ParamUser, "13800000001"},
                 {ParamIdentity, "id7"},
                 {ParamNewUser, "yes"},
                 {ParamVersion, "2.3"}}),
         "p='13800000001' i='id7' n='1' v='2.3' "},
        {"auth code, nothing optional", Params({{ParamUser, "13800000001"}}),
         "p='13800000001' i='' "},
        {"forgotten password",
         Params({{ParamUser, "13800000001"},
                 {ParamIdentity, "id7"},
                 {ParamVersion, "2.3"},
                 {ParamForgotten, "1"}}),
         "p='13800000001' i='id7' v='2.3' f='1' "},
        {"set password",
         Params({{ParamUser, "13800000001"},
                 {ParamSmsCode, "5678"},
                 {ParamSetPassword, "1"},
                 {ParamVersion, "9.9"},
                 {ParamCode, "0000"}}),
         "p='13800000001' v='2.1.0' spd='1' pd='5678' "},
        {"set password with the key this device was handed",
         Params({{ParamUser, "13800000001"},
                 {ParamSmsCode, "5678"},
                 {ParamSetPassword, "1"},
                 {ParamDeviceKey, "k-1"}}),
         "p='13800000001' v='2.1.0' spd='1' pd='5678' dk='k-1' "},
        {"auth code: no key",
         Params({{ParamUser, "13800000001"}, {ParamIdentity, "id7"}, {ParamDeviceKey, "k-1"}}),
         "p='13800000001' i='id7' "},
        {"no user: no login attribute at all",
         Params({{ParamCode, "0000"}, {ParamSmsCode, "1234"}, {ParamSetPassword, "1"}}), ""},
        {"values cannot leave their attribute",
         Params({{ParamUser, "138"},
                 {ParamCode, "0000"},
                 {ParamPlatform, "ios"},
                 {ParamDevice, "x' a='1"},
                 {ParamVersion, "<&>"}}),
         "p='138' c='0000' t='ios' m='x&apos; a=&apos;1' v='&lt;&amp;&gt;' "},
    };
    for (const auto& c : cases) {
        // The arguments are the destination, the default namespace, the language and the login
        // parameters.
        EXPECT_EQ(StreamHeader::Compose("127.0.0.5", "jabber:client", "en", c.params),
                  kOpen + c.attributes + "version='1.0'>")
            << c.mode;
    }
}

struct AnswerCase {
    const char* meaning;
    std::string attributes;  // on the server's opening element
    HeaderAnswer::Outcome outcome;
    bool loggedIn;
    std::string iq;  // the synthetic IQ, "" for none
};

TEST(StreamHeaderTest, TurnsTheServersAnswerIntoAnIq) {
    // A c wins and gives Handled with an x:g:a result. spd='1' gives StartStream with a result.
    // f='1' or rst='1' gives HandledThenDisconnect with an error IQ. a='1' gives Handled and
    // loggedIn. A lone dk still yields a result IQ. Values other than '1' count as absent. The
    // IQ's attribute order is set by Interpret, not by the input.
    const std::vector<AnswerCase> cases = {
        {"plain header: SASL road", "", HeaderAnswer::StartStream, false, ""},
        {"a='0': SASL road", "a='0' p='33558'", HeaderAnswer::StartStream, false, ""},
        {"auth code", "c='4321' e='1' std='0'", HeaderAnswer::Handled, false,
         "<iq type='result'><a xmlns='x:g:a' c='4321' e='1' std='0'/></iq>"},
        {"auth code wins over login accepted", "c='4321' a='1'", HeaderAnswer::Handled, false,
         "<iq type='result'><a xmlns='x:g:a' c='4321'/></iq>"},
        {"password set", "spd='1' pwd='x'", HeaderAnswer::StartStream, false,
         "<iq type='result'><a xmlns='x:a' pwd='x' spd='1'/></iq>"},
        {"password set wins over refused", "spd='1' f='1'", HeaderAnswer::StartStream, false,
         "<iq type='result'><a xmlns='x:a' spd='1'/></iq>"},
        {"login refused, invalid user", "f='1' e='0'", HeaderAnswer::HandledThenDisconnect, false,
         "<iq type='error'><a xmlns='x:a' e='0'/></iq>"},
        {"refused with reset", "f='1' rst='1' pwd='p' e='1' fgt='1'",
         HeaderAnswer::HandledThenDisconnect, false,
         "<iq type='error'><a xmlns='x:a' rst='1' pwd='p' e='1' fgt='1'/></iq>"},
        {"reset demanded", "rst='1' fgt='1' e='1'", HeaderAnswer::HandledThenDisconnect, false,
         "<iq type='error'><a xmlns='x:a' rst='1' fgt='1'/></iq>"},
        {"login accepted", "a='1' p='33558'", HeaderAnswer::Handled, true,
         "<iq type='result'><a xmlns='x:a' p='33558'/></iq>"},
        {"accepted with version hint and profile flags",
         "a='1' p='33558' n='2.4' f='0' d='new' nn='1' ns='1'", HeaderAnswer::Handled, true,
         "<iq type='result'><a xmlns='x:a' p='33558'/><v n='2.4' f='0' d='new'/><nn/><ns/></iq>"},
        {"accepted, empty n: no v", "a='1' n='' d='x' nn=''", HeaderAnswer::Handled, true,
         "<iq type='result'><a xmlns='x:a'/></iq>"},
        {"accepted with a key for this device", "a='1' p='33558' pwd='x' dk='k'",
         HeaderAnswer::Handled, true,
         "<iq type='result'><a xmlns='x:a' p='33558' pwd='x' dk='k'/></iq>"},
        {"the stream after a SASL login hands a key", "dk='k'", HeaderAnswer::StartStream, false,
         "<iq type='result'><a xmlns='x:a' dk='k'/></iq>"},
        {"odd values", "a='yes' f='2' rst='' spd='0'", HeaderAnswer::StartStream, false, ""},
    };
    for (const auto& c : cases) {
        gloox::Tag stream("stream");
        stream.setXmlns("http://etherx.jabber.org/streams");
        stream.addAttribute("version", "1.0");
        std::string rest = c.attributes;
        // Each pair is name='value' followed by one space. eq+2 skips '=' and the opening quote,
        // and close+2 skips the closing quote and the space. For "a='1' p='33558'": eq is 1, close
        // is 4, the value is "1", and the rest is "p='33558'".
        while (!rest.empty()) {
            const auto eq = rest.find('=');
            const auto close = rest.find('\'', eq + 2);
            stream.addAttribute(rest.substr(0, eq), rest.substr(eq + 2, close - eq - 2));
            rest = close + 2 < rest.size() ? rest.substr(close + 2) : "";
        }
        HeaderAnswer answer = StreamHeader::Interpret(stream);
        EXPECT_EQ(answer.outcome, c.outcome) << c.meaning;
        EXPECT_EQ(answer.loggedIn, c.loggedIn) << c.meaning;
        // A null iq is compared as an empty string.
        EXPECT_EQ(answer.iq ? answer.iq->xml() : "", c.iq) << c.meaning;
    }
}

}  // namespace
