/*
 * Turns a script into calls on the client and input to its fake connection. Run splits the script
 * into lines; Operate looks an operation's name up in the Operations table and hands it the
 * remaining words, and Deliver feeds any other line to the session after WithIds has filled in the
 * ids of IQs the client sent. NoteSent runs before the script and after each step: it takes what
 * the client sent and appends every IQ id it finds to m_ids, which is what "$1" to "$9" read. Each
 * operation and each delivery runs through Step, so an Around set on the script wraps it. LogIn
 * and WriteUploadFiles are static helpers a target calls before Run, for a logged-in client and
 * for the files that uploads read.
 */
#include "tests/fuzz/SessionScript.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>

#include "core/OfflineFileInfo.h"
#include "core/UserInfoRecord.h"

namespace fuzz {

namespace {

using Words = SessionScript::Words;
using Operation = std::function<void(SessionScript&, const Words&)>;

// Default peer for operations whose script gives no jid; kRoom below is the default room name in
// the same way.
constexpr const char* kPeer = "13900000000@mireval.test";
constexpr const char* kRoom = "r1";

// MIREVAL_SCRIPT_TRACE set: the script's steps and what the client sent go to the standard
// error, for writing seeds.
void Trace(const char* mark, std::string_view text) {
    // Read once, at the first call, so setting or clearing the variable later in the run changes
    // nothing. Empty texts are never printed, so a step that sent nothing leaves no '>' line.
    static const bool tracing = std::getenv("MIREVAL_SCRIPT_TRACE") != nullptr;
    if (tracing && !text.empty()) {
        std::fprintf(stderr, "%s %.*s\n", mark, static_cast<int>(text.size()), text.data());
    }
}

// The files an upload sends: a picture of two chunks and a short voice clip.
struct UploadFile {
    const char* name;
    size_t size;
};
// UploadPath falls back to the first entry when a name is empty. The sizes are byte counts, which
// WriteUploadFiles fills with UploadContents.
constexpr UploadFile kUploadFiles[] = {{"picture.jpg", 3000}, {"clip.ogg", 700}, {"page.zip", 90}};

// Fills size bytes by a fixed formula, the same in every run: byte i is (i * 31 + 7) & 0xFF, so
// bytes 0, 1 and 9 are 7, 38 and 30.
std::string UploadContents(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    }
    return bytes;
}

// The client operations a script may name, each with the words it reads.
const std::map<std::string, Operation, std::less<>>& Operations() {
    // Built once, on first use, and kept for the run. Each entry maps an operation's name to a
    // lambda that reads its words by position. Text and Number fall back to the default given, or
    // to "" and 0, when the script gives fewer words.
    static const std::map<std::string, Operation, std::less<>> operations = {
        // Time and the client's periodic work.
        {"tick",
         [](SessionScript& s, const Words& w) {
             // Advances the manual clock by the first word (1 when absent) before the timer runs,
             // so timed work that is due by then runs in OnTimer; what it queued is then sent.
             s.Clock().Advance(w.Number(0, 1));
             s.Client().OnTimer();
             s.Client().PumpOutgoing();
         }},
        {"pump", [](SessionScript& s, const Words&) { s.Client().PumpOutgoing(); }},
        {"ping", [](SessionScript& s, const Words&) { s.Client().KeepAlive(0); }},
        // Friends, presence and the black list.
        {"roster",
         [](SessionScript& s, const Words&) {
             // The roster as a login fetches it.
             if (s.Client().Session() != nullptr && s.Client().Session()->rosterManager()) {
                 s.Client().Session()->rosterManager()->fill();
             }
         }},
        {"add-friend",
         [](SessionScript& s, const Words& w) {
             // The name is the third word and the second is read as a number, so "!add-friend a@b
             // 3 Ann" passes a@b, Ann and 3.
             s.Client().AddFriend(w.Text(0, kPeer), w.Text(2, "Lily"), w.Number(1));
         }},
        {"remove-friend",
         [](SessionScript& s, const Words& w) { s.Client().RemoveFriend(w.Text(0, kPeer)); }},
        {"presence",
         [](SessionScript& s, const Words& w) { s.Client().SetPresence(w.Number(0)); }},
        {"blacklist", [](SessionScript& s, const Words&) { s.Client().RequestBlackList(); }},
        {"block",
         [](SessionScript& s, const Words& w) {
             // With no words or one word, a single jid is blocked (the first word, or kPeer). With
             // two or more words, every word goes into one list.
             if (w.All().size() <= 1) {
                 s.Client().AddToBlackList(w.Text(0, kPeer));
                 return;
             }
             // These pointers point into the strings held by w, which outlive the call they are
             // passed to.
             std::vector<const char*> jids;
             for (const std::string& jid : w.All()) {
                 jids.push_back(jid.c_str());
             }
             s.Client().AddListToBlackList(jids.data(), static_cast<int>(jids.size()));
         }},
        {"unblock",
         [](SessionScript& s, const Words& w) { s.Client().RemoveFromBlackList(w.Text(0, kPeer)); }},
        // Profiles and people.
        {"vcard", [](SessionScript& s, const Words& w) { s.Client().QueryUserInfo(w.Text(0)); }},
        {"set-info",
         [](SessionScript& s, const Words& w) {
             // Only the nickname and the city come from the script; the other fields are fixed.
             // The record lives on the stack for the duration of the call.
             UserInfoRecord record;
             record.nickname = w.Text(0, "Lily");
             record.city = w.Text(1, "Hangzhou");
             record.province = "Zhejiang";
             record.sex = "2";
             record.signature = "hi";
             record.photos = {{"h1", "10"}};
             s.Client().SetOwnUserInfo(&record);
         }},
        {"info-query", [](SessionScript& s, const Words&) { s.Client().SendUserInfoQuery(0); }},
        {"registered",
         [](SessionScript& s, const Words& w) {
             s.Client().QueryRegistered(w.Text(0, "13900000000"));
         }},
        {"search",
         [](SessionScript& s, const Words& w) {
             // The first two words are read as numbers (the second is 20 when absent) and the
             // third as text; every other argument is fixed.
             s.Client().SearchOnlineUsers(w.Number(0), w.Number(1, 20), 1, 1, 0, "Zhejiang",
                                          "Hangzhou", 1, 18, 30, 0, w.Text(2), 0);
         }},
        // Server queries.
        {"servers", [](SessionScript& s, const Words&) { s.Client().QueryServerList(); }},
        {"stun", [](SessionScript& s, const Words&) { s.Client().RequestStunList(); }},
        // Chat.
        {"chat",
         [](SessionScript& s, const Words& w) {
             // Everything after the jid is the text. Operate has already dropped empty words, so
             // "!chat a@b hi  there" sends "hi there".
             s.Client().SendChatText(w.Text(0, kPeer), w.Rest(1).c_str());
         }},
        {"state",
         [](SessionScript& s, const Words& w) {
             s.Client().SendChatState(w.Text(0, kPeer), w.Number(1), w.Text(2, "h1"));
         }},
        {"vibrate",
         [](SessionScript& s, const Words& w) { s.Client().SendVibrate(w.Text(0, kPeer)); }},
        // Files.
        {"send-file",
         [](SessionScript& s, const Words& w) {
             // The second word is the number (1 when absent) and the third names the upload file,
             // so "!send-file a@b 1" sends picture.jpg.
             s.Client().SendFile(w.Text(0, kPeer), s.UploadPath(w.Text(2)).c_str(),
                                 w.Number(1, 1), nullptr);
         }},
        {"send-voice",
         [](SessionScript& s, const Words& w) {
             // group is a local whose address the call receives. It starts as the second word, or
             // 0 when absent.
             int group = w.Number(1);
             s.Client().SendGroupedVoiceFile(w.Text(0, kPeer),
                                             s.UploadPath("clip.ogg").c_str(), &group);
         }},
        {"cancel-file",
         [](SessionScript& s, const Words& w) {
             s.Client().CancelFileSend(w.Text(0, kPeer), s.UploadPath(w.Text(1)).c_str());
         }},
        {"files", [](SessionScript& s, const Words&) { s.Client().QueryOfflineFiles(); }},
        {"download",
         [](SessionScript& s, const Words& w) {
             // Words 0 to 7 fill the fields in order, from the sender to the index within a group,
             // and word 8 is the call's second argument. The time is fixed. The file lives on the
             // stack only for the call.
             OfflineFileInfo file;
             file.from = w.Text(0, kPeer);
             file.hash = w.Text(1, "h1");
             file.kind = w.Number(2, 1);
             file.size = w.Number(3, 100);
             file.name = w.Text(4, "a.jpg");
             file.time = "2024-01-02 03:04:05";
             file.groupId = w.Number(5);
             file.groupCount = w.Number(6);
             file.groupIndex = w.Number(7);
             s.Client().DownloadFile(&file, w.Number(8));
         }},
        {"abort", [](SessionScript& s, const Words& w) { s.Client().AbortFileReceive(w.Text(0)); }},
        {"confirm",
         [](SessionScript& s, const Words& w) {
             s.Client().ConfirmOfflineFile(w.Text(0, kPeer), w.Text(1, "h1"));
         }},
        // The album.
        {"photo-upload",
         [](SessionScript& s, const Words& w) {
             // Gives 41 bytes for the hash the call writes. The same path is passed for both path
             // arguments.
             char hash[41];
             const std::string path = s.UploadPath(w.Text(0));
             s.Client().UploadPhoto(path.c_str(), path.c_str(), hash, sizeof hash);
         }},
        {"photo-cancel",
         [](SessionScript& s, const Words& w) {
             s.Client().CancelPhotoUpload(s.UploadPath(w.Text(0)).c_str());
         }},
        {"photo-download",
         [](SessionScript& s, const Words& w) {
             s.Client().DownloadPhoto(w.Text(0, kPeer), w.Text(1, "h1"),
                                      static_cast<unsigned>(w.Number(2, 100)), w.Number(3));
         }},
        {"photo-delete",
         [](SessionScript& s, const Words& w) { s.Client().DeletePhoto(w.Text(0, "h1")); }},
        // Rooms.
        {"create-room",
         [](SessionScript& s, const Words&) {
             // The call writes the new room's name into this buffer, which is dropped afterwards;
             // join-region below does the same.
             char name[64];
             s.Client().CreateRoom(name, sizeof name);
         }},
        {"join", [](SessionScript& s, const Words& w) { s.Client().JoinRoom(w.Text(0, kRoom)); }},
        {"leave", [](SessionScript& s, const Words& w) { s.Client().LeaveRoom(w.Text(0, kRoom)); }},
        {"join-region",
         [](SessionScript& s, const Words& w) {
             char name[64];
             s.Client().JoinRegionRoom(w.Text(0, "Zhejiang"), w.Text(1, "Hangzhou"), name,
                                       sizeof name);
         }},
        {"leave-region",
         [](SessionScript& s, const Words& w) {
             s.Client().LeaveRegionRoom(w.Text(0, "Zhejiang"), w.Text(1, "Hangzhou"));
         }},
        {"rooms", [](SessionScript& s, const Words&) { s.Client().QueryRoomList(); }},
        {"members",
         [](SessionScript& s, const Words& w) { s.Client().QueryRoomMembers(w.Text(0, kRoom)); }},
        {"invite",
         [](SessionScript& s, const Words& w) {
             s.Client().InviteToRoom(w.Text(0, kRoom), w.Text(1, kPeer));
         }},
        {"subject",
         [](SessionScript& s, const Words& w) {
             s.Client().SetRoomSubject(w.Text(0, kRoom), w.Rest(1).c_str());
         }},
        {"room-text",
         [](SessionScript& s, const Words& w) {
             s.Client().SendRoomText(w.Text(0, kRoom), w.Rest(1).c_str());
         }},
        {"room-file",
         [](SessionScript& s, const Words& w) {
             s.Client().SendRoomFile(w.Text(0, kRoom), s.UploadPath(w.Text(2)).c_str(),
                                     w.Number(1, 1), nullptr);
         }},
        {"history",
         [](SessionScript& s, const Words& w) {
             // The second word is a time text, and the third and fourth are numbers, the fourth
             // being 20 when absent.
             s.Client().QueryRoomHistory(w.Text(0, kRoom), w.Text(1, "2024-01-02 03:04:05"),
                                         w.Number(2), w.Number(3, 20));
         }},
        // Calls.
        {"call",
         [](SessionScript& s, const Words& w) {
             // Only the peer comes from the script. The other three arguments are fixed, as they
             // are for accept below.
             s.Client().StartCall(w.Text(0, kPeer), 8000, 1, "127.0.0.1");
         }},
        {"accept",
         [](SessionScript& s, const Words& w) {
             s.Client().AcceptCall(w.Text(0, kPeer), 8000, 1, "127.0.0.1");
         }},
        {"decline",
         [](SessionScript& s, const Words& w) {
             s.Client().DeclineCall(w.Text(0, kPeer), w.Number(1));
         }},
        {"hangup", [](SessionScript& s, const Words& w) { s.Client().HangUpCall(w.Text(0, kPeer)); }},
        {"is-calling",
         [](SessionScript& s, const Words& w) { s.Client().AskIsCalling(w.Text(0, kPeer)); }},
        {"reply-calling",
         [](SessionScript& s, const Words& w) {
             s.Client().ReplyIsCalling(w.Text(0, kPeer), w.Number(1, 1));
         }},
        // Account exchanges, each on a client of its own (later input goes to it), and logins.
        {"auth-code",
         [](SessionScript& s, const Words& w) {
             // The domain here is FakeSession::kDomain rather than this file's kPeer domain. The
             // second word is the only number read.
             s.Client().RequestAuthCode(w.Text(0, "13900000000"), "imei", FakeSession::kDomain,
                                        w.Number(1), "1.1", 2);
         }},
        {"register",
         [](SessionScript& s, const Words& w) {
             s.Client().RegisterAccount(w.Text(0, "13900000000"), w.Text(1, "secret"),
                                        FakeSession::kDomain);
         }},
        {"reset-password",
         [](SessionScript& s, const Words& w) {
             s.Client().ResetPassword(w.Text(0, "13900000000"), w.Text(1, "secret"),
                                      w.Text(2, "1234"), FakeSession::kDomain);
         }},
        {"change-password",
         [](SessionScript& s, const Words& w) {
             s.Client().ChangePassword(w.Text(0, "new"), w.Text(1, "secret"));
         }},
        {"sms-password",
         [](SessionScript& s, const Words& w) {
             s.Client().RequestPasswordBySms(w.Text(0, "13900000000"), "imei",
                                             FakeSession::kDomain, "1.1");
         }},
        {"login",
         [](SessionScript& s, const Words& w) {
             s.Client().Login(w.Text(0, "13800000000@mireval.test"), w.Text(1, "secret"), 2,
                              "d", "1.1", w.Number(2, 1));
         }},
        {"logout", [](SessionScript& s, const Words&) { s.Client().Logout(); }},
    };
    return operations;
}

}  // namespace

// An index past the last word gives fallback. The returned pointer lives as long as this Words
// does.
const char* SessionScript::Words::Text(size_t index, const char* fallback) const {
    return index < m_words.size() ? m_words[index].c_str() : fallback;
}

int SessionScript::Words::Number(size_t index, int fallback) const {
    // atoi reads leading decimal digits, so "12ab" gives 12 and a word with no leading digit gives
    // 0. Only a missing word gives fallback.
    return index < m_words.size() ? std::atoi(m_words[index].c_str()) : fallback;
}

// Joins with single spaces, and gives "" when index is past the end. For words {"a", "hi",
// "there"}, Rest(1) is "hi there".
std::string SessionScript::Words::Rest(size_t index) const {
    std::string rest;
    for (size_t i = index; i < m_words.size(); ++i) {
        rest += (i > index ? " " : "") + m_words[i];
    }
    return rest;
}

SessionScript::SessionScript(FakeSession& session, ManualClock& clock, std::string folder)
    : m_session(session), m_clock(clock), m_folder(std::move(folder)) {}

// Logs in, then plays the server side of the login itself, answering with the ids the client put
// on its requests.
void SessionScript::LogIn(FakeSession& session) {
    CXmppClient& client = session.client();
    const std::string jid = std::string(FakeSession::kUser) + "@" + FakeSession::kDomain;
    client.Login(jid.c_str(), "secret", 2, "d", "1.1", 1);
    // Feeds the stream header with the attributes shown. What the client sends after it is taken
    // next, so the two answers below can carry its request ids.
    session.Feed(
        FakeConnection::ServerStreamHeader(FakeSession::kDomain, "a='1' p='33558' n='1.1' nn='1'"));
    // The login ends with the roster (empty) and its delimiter.
    const std::string sent = session.TakeSent();
    // The private-storage answer goes first and the empty roster second. Each takes the id that
    // IdOfLastSentIqWith finds in the same sent text for its namespace.
    session.Feed("<iq type='result' id='" + IdOfLastSentIqWith(sent, "jabber:iq:private") +
                 "'><query xmlns='jabber:iq:private'><roster xmlns='roster:delimiter'>::</roster>"
                 "</query></iq>");
    session.Feed("<iq type='result' id='" + IdOfLastSentIqWith(sent, "jabber:iq:roster") +
                 "'><query xmlns='jabber:iq:roster'/></iq>");
    // One timer run after the answers, so the client's timed work runs once before the script
    // starts.
    client.OnTimer();
}

void SessionScript::WriteUploadFiles(const std::string& folder) {
    for (const UploadFile& file : kUploadFiles) {
        // Each file is rewritten in full, so a file changed during an earlier input starts out the
        // same again.
        std::ofstream(folder + file.name, std::ios::binary) << UploadContents(file.size);
    }
}

std::string SessionScript::UploadPath(const char* name) const {
    // An empty name gives the picture, so "" becomes the folder plus "picture.jpg". Any other name
    // is appended as given.
    return m_folder + (name[0] != '\0' ? name : kUploadFiles[0].name);
}

void SessionScript::Run(std::string_view script) {
    // Takes what was sent before the script, such as during LogIn, so those IQ ids are already in
    // m_ids for "$1".
    NoteSent();
    while (!script.empty()) {
        const size_t end = script.find('\n');
        // A line keeps its '\n' when it has one. For "!ping\nabc", the first line is "!ping\n"
        // (length 6) and the second is "abc".
        const size_t length = end == std::string_view::npos ? script.size() : end + 1;
        const std::string_view line = script.substr(0, length);
        script.remove_prefix(length);
        // line is never empty here, since length is at least 1 while the script still has text.
        if (line[0] == '!') {
            // Drops the '!' and the line end. For "!ping\n", end is 5 and substr(1, 4) is "ping";
            // a last line without '\n' loses only the '!'.
            Operate(line.substr(1, end == std::string_view::npos ? line.size() - 1 : end - 1));
        } else {
            // Server input keeps its line end, so the client's parser receives the newline too.
            Deliver(std::string(line));
        }
    }
}

void SessionScript::Operate(std::string_view line) {
    Trace("!", line);
    // Splits at single spaces. A space found at position 0 means an empty word (two spaces in a
    // row, or a leading space), and it is skipped, so "vcard  a" gives {"vcard", "a"}.
    std::vector<std::string> words;
    while (!line.empty()) {
        const size_t space = line.find(' ');
        if (space != 0) {
            words.emplace_back(line.substr(0, space));
        }
        line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
    }
    if (words.empty()) {
        return;
    }
    // A blank line or an unknown name returns before Step, so it runs nothing and notes no ids.
    const auto operation = Operations().find(words.front());
    if (operation == Operations().end()) {
        return;
    }
    words.erase(words.begin());
    // The name is erased before the words are moved into Words, so the operation's word 0 is the
    // first word after the name.
    Step([&] { operation->second(*this, Words(std::move(words))); });
    // Notes what this step sent straight away, so that "$1" on the next line is the newest IQ from
    // this step.
    NoteSent();
}

void SessionScript::Deliver(const std::string& input) {
    // Server input that arrives while the session has no wire is dropped, not queued.
    if (input.empty() || m_session.wire() == nullptr) {
        return;
    }
    const std::string delivered = WithIds(input);
    Trace("<", delivered);
    // The ids are filled in before Step, using m_ids as it stood after the previous step.
    Step([&] { m_session.Feed(delivered); });
    NoteSent();
}

void SessionScript::Step(const std::function<void()>& step) {
    // Without an Around the step just runs. With one, the Around decides whether and when it calls
    // step.
    if (m_around) {
        m_around(step);
    } else {
        step();
    }
}

void SessionScript::NoteSent() {
    // TakeSent hands over what was sent since the last call, so each id is appended only once.
    const std::string sent = m_session.TakeSent();
    Trace(">", sent);
    // Finds each "<iq " start. An id counts only when " id='" comes before that tag's first '>',
    // so a child element's id is not taken. Ids are appended in the order they were sent, newest
    // last.
    for (size_t at = sent.find("<iq "); at != std::string::npos; at = sent.find("<iq ", at + 4)) {
        const size_t close = sent.find('>', at);
        const size_t id = sent.find(" id='", at);
        if (id == std::string::npos || id > close) {
            continue;
        }
        const size_t end = sent.find('\'', id + 5);
        if (end != std::string::npos) {
            // The id is the text between " id='" (5 characters) and the next quote. A quote that
            // is never closed adds nothing.
            m_ids.push_back(sent.substr(id + 5, end - id - 5));
        }
    }
}

std::string SessionScript::WithIds(const std::string& input) const {
    std::string output;
    output.reserve(input.size());
    for (size_t i = 0; i < input.size(); ++i) {
        const char next = i + 1 < input.size() ? input[i + 1] : '\0';
        // A '$' followed by 1 to 9 picks the id that many places back from the newest. With ids
        // {a, b, c}, "$1" is c, "$3" is a, and "$4" becomes nothing. "$0", or a '$' before any
        // other character, is copied as it stands.
        if (input[i] == '$' && next >= '1' && next <= '9') {
            const size_t back = static_cast<size_t>(next - '0');
            if (back <= m_ids.size()) {
                output += m_ids[m_ids.size() - back];
            }
            // Also skips the digit, so both characters are replaced, or both are dropped when
            // there are too few ids.
            ++i;
        } else {
            output += input[i];
        }
    }
    return output;
}

}  // namespace fuzz
