/*
 * Writes the client's opening stream element and reads the server's. Compose escapes every login
 * value, places the login attributes between the namespace and version attributes, and adds them
 * only when a user is given. Interpret tests the server's header attributes in a fixed order: the
 * first rule that applies decides the outcome and builds a synthetic IQ holding an "a" element.
 * That element's namespace and copied attributes depend on which rule applied.
 */
#include "core/xmpp/StreamHeader.h"

#include <gloox/gloox.h>
#include <gloox/util.h>

#include <initializer_list>

namespace {

std::string Attribute(const std::string& name, const std::string& value) {
    // The trailing space separates this attribute from the next one, so callers concatenate
    // without adding spaces.
    return name + "='" + gloox::util::escape(value) + "' ";
}

// The device's key, when it holds one for the user.
std::string DeviceKey(const LoginParams& p) {
    return p[ParamDeviceKey].empty() ? "" : Attribute("dk", p[ParamDeviceKey]);
}

std::string LoginAttributes(const LoginParams& p) {
    std::string text = Attribute("p", p[ParamUser]);
    // Set-password mode is tested first and wins over the others. With no code, the header is an
    // auth-code request; with a code, it is a login. For example, a user "u1", an empty code,
    // identity "x" and a non-empty new-user flag give "p='u1' i='x' n='1' ".
    if (p[ParamSetPassword] == "1") {
        // The version here is fixed text, not the version parameter, and the SMS code is always
        // written, even when empty.
        return text + "v='2.1.0' spd='1' " + Attribute("pd", p[ParamSmsCode]) + DeviceKey(p);
    }
    if (p[ParamCode].empty()) {
        text += Attribute("i", p[ParamIdentity]);
        if (!p[ParamNewUser].empty()) {
            text += "n='1' ";
        }
        if (!p[ParamVersion].empty()) {
            text += Attribute("v", p[ParamVersion]);
        }
        if (!p[ParamForgotten].empty()) {
            text += Attribute("f", p[ParamForgotten]);
        }
        return text;
    }
    text += Attribute("c", p[ParamCode]) + Attribute("t", p[ParamPlatform]) +
            Attribute("m", p[ParamDevice]) + Attribute("v", p[ParamVersion]);
    if (!p[ParamSmsCode].empty()) {
        text += Attribute("pd", p[ParamSmsCode]);
    }
    return text + DeviceKey(p);
}

// Copies each named attribute of from that is not empty onto to.
void Copy(const gloox::Tag& from, gloox::Tag& to, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const std::string& value = from.findAttribute(name);
        if (!value.empty()) {
            to.addAttribute(name, value);
        }
    }
}

// An IQ of the given type holding an element a in namespace xmlns; returns the a element.
gloox::Tag* NewAnswer(std::unique_ptr<gloox::Tag>& iq, const char* type, const char* xmlns) {
    // Replaces any IQ already held. The returned element is created as a child of iq, so iq owns
    // it and the caller must not delete it.
    iq = std::make_unique<gloox::Tag>("iq");
    iq->addAttribute("type", type);
    return new gloox::Tag(iq.get(), "a", "xmlns", xmlns);
}

HeaderAnswer Accepted(const gloox::Tag& stream) {
    HeaderAnswer answer;
    answer.outcome = HeaderAnswer::Handled;
    answer.loggedIn = true;
    // Stream management counts as offered only when sm is exactly "3".
    answer.streamManagement = stream.findAttribute("sm") == "3";
    // A login with an SMS code may come with a password handed out for the next logins, and
    // with a key for this device.
    Copy(stream, *NewAnswer(answer.iq, "result", "x:a"), {"p", "pwd", "dk"});
    if (!stream.findAttribute("n").empty()) {
        // The v child is added only when the header carries n, and it gets whichever of n, f and d
        // are non-empty.
        Copy(stream, *new gloox::Tag(answer.iq.get(), "v"), {"n", "f", "d"});
    }
    // Each of nn and ns present in the header becomes an empty child element of the same name.
    for (const char* hint : {"nn", "ns"}) {
        if (!stream.findAttribute(hint).empty()) {
            new gloox::Tag(answer.iq.get(), hint);
        }
    }
    return answer;
}

}  // namespace

std::string StreamHeader::Compose(const std::string& server, const std::string& streamNamespace,
                                  const std::string& language, const LoginParams& params) {
    std::string head = "<?xml version='1.0' ?>";
    head +=
        "<stream:stream to='" + gloox::util::escape(server) + "' xmlns='" + streamNamespace + "' ";
    head += "xmlns:stream='http://etherx.jabber.org/streams'  xml:lang='" + language + "' ";
    // Only the version attribute follows the login attributes, and it closes the start tag; the
    // element is never closed here because the stream stays open.
    if (!params[ParamUser].empty()) {
        head += LoginAttributes(params);
    }
    head += "version='" + gloox::XMPP_STREAM_VERSION_MAJOR + "." +
            gloox::XMPP_STREAM_VERSION_MINOR + "'>";
    return head;
}

// The order of the tests matters. A header with both f='1' and rst='1' takes the f rule and copies
// all four of its attributes. The spd rule leaves the outcome at StartStream, so the stream starts
// normally even though an IQ is returned. With none of the attributes present, the answer is
// StartStream with no IQ.
HeaderAnswer StreamHeader::Interpret(const gloox::Tag& stream) {
    HeaderAnswer answer;
    if (!stream.findAttribute("c").empty()) {
        answer.outcome = HeaderAnswer::Handled;
        Copy(stream, *NewAnswer(answer.iq, "result", "x:g:a"), {"c", "e", "std"});
        return answer;
    }
    if (stream.findAttribute("spd") == "1") {
        Copy(stream, *NewAnswer(answer.iq, "result", "x:a"), {"pwd", "spd"});
        return answer;  // the stream goes on
    }
    if (stream.findAttribute("f") == "1") {
        answer.outcome = HeaderAnswer::HandledThenDisconnect;
        Copy(stream, *NewAnswer(answer.iq, "error", "x:a"), {"rst", "pwd", "e", "fgt"});
        return answer;
    }
    if (stream.findAttribute("rst") == "1") {
        answer.outcome = HeaderAnswer::HandledThenDisconnect;
        Copy(stream, *NewAnswer(answer.iq, "error", "x:a"), {"rst", "fgt"});
        return answer;
    }
    if (stream.findAttribute("a") == "1") {
        return Accepted(stream);
    }
    if (!stream.findAttribute("dk").empty()) {
        // The stream after a SASL login: a key for this device's next logins.
        Copy(stream, *NewAnswer(answer.iq, "result", "x:a"), {"dk"});
    }
    return answer;
}
