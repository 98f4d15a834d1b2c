#pragma once

#include <gloox/iq.h>
#include <gloox/presence.h>
#include <gloox/tag.h>
#include <gloox/vcard.h>
#include <gloox/vcardhandler.h>
#include <gloox/vcardmanager.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/ClientResult.h"
#include "core/CountedId.h"
#include "core/IUserinfoHandler.h"
#include "core/IsEmpty.h"
#include "core/LeadingDecimal.h"
#include "core/RequestContext.h"
#include "core/UserInfoRecord.h"
#include "core/files/PictureFileName.h"
#include "core/xmpp/ExtendedClient.h"
#include "core/xmpp/ExtendedVCard.h"

// Profiles (vCards), the people search and the registered-number query, and the query
// time-out they share.
template <class T>
class CUserinfoHandlerT : public gloox::VCardHandler {
  public:
    CUserinfoHandlerT() = default;
    ~CUserinfoHandlerT() override { ReleaseSessionObjects(); }
    CUserinfoHandlerT(const CUserinfoHandlerT&) = delete;
    CUserinfoHandlerT& operator=(const CUserinfoHandlerT&) = delete;

    void SetUserinfoHandler(IUserinfoHandler* handler) { m_handler = handler; }
    IUserinfoHandler* UserinfoHandler() const { return m_handler; }

    // Seconds; 0 or less switches the query time-outs off.
    void SetQueryTimeout(int seconds) { m_queryTimeout = seconds; }
    int QueryTimeout() const { return m_queryTimeout; }

    // Makes the vCard manager of a new login session; fetched vCards then arrive with the
    // program's added fields.
    void AttachVCardManager(ExtendedClient& client) {
        ReleaseSessionObjects();
        m_vcardManager = new gloox::VCardManager(&client);
        client.registerStanzaExtension(new ExtendedVCard());
    }

    // The nickname of the held own vCard; before the session holds one, the one the
    // application keeps ("" when neither has one).
    std::string OwnNickname() const {
        if (m_ownVCard != nullptr && !m_ownVCard->nickname().empty()) {
            return m_ownVCard->nickname();
        }
        return m_keptNickname;
    }
    // The nickname the application keeps for the account; it outlives the sessions.
    void KeepOwnNickname(const std::string& nickname) { m_keptNickname = nickname; }

    // Fetches the vCard of jid (announced as changed by its owner), when a session has one.
    void FetchVCardOf(const gloox::JID& jid) {
        if (m_vcardManager != nullptr) {
            m_vcardManager->fetchVCard(jid, this);
        }
    }

    // IXmppClient::QueryUserInfo once connected: the vCard of jid, or the own one for null or "".
    int QueryUserInfo(const char* jid) {
        ExtendedClient* client = Owner().Session();
        if (m_vcardManager == nullptr || client == nullptr) {
            return ResultNotReady;
        }
        const bool own = IsEmpty(jid);
        if (!own && std::string(jid).find('@') == std::string::npos) {
            return ResultBadArgument;
        }
        m_vcardManager->fetchVCard(own ? client->jid().bareJID() : gloox::JID(jid), this);
        return ResultOk;
    }

    // IXmppClient::SetOwnUserInfo once connected: applies the record's non-null words to the
    // held own vCard and stores a copy (never with a picture).
    int SetOwnUserInfo(const UserInfoRecord* record) {
        if (m_vcardManager == nullptr) {
            return ResultNotReady;
        }
        if (record == nullptr) {
            return ResultBadArgument;
        }
        if (m_ownVCard == nullptr) {
            m_ownVCard = new ExtendedVCard();
        }
        ApplyRecord(*record, *m_ownVCard);
        m_vcardManager->storeVCard(new ExtendedVCard(*m_ownVCard), this);
        return ResultOk;
    }

    // IXmppClient::SendUserInfoQuery once connected: kind 0 sends the "x:u:i" query, which
    // awaits no answer.
    int SendUserInfoQuery(int kind) {
        if (kind != 0) {
            return ResultBadArgument;
        }
        gloox::Tag* iq = ServerRequest("get");
        auto* query = new gloox::Tag(iq, "q", "xmlns", "x:u:i");
        query->addAttribute("t", "ii");
        Owner().Session()->send(iq);
        return ResultOk;
    }

    // Asks whether phone has an account (id "qu" and a counter 0..999); the answer comes with
    // context 65450, or the tick reports it unanswered after the query time-out.
    int QueryRegistered(const char* phone) {
        gloox::Tag iq("iq");
        iq.addAttribute("type", "get");
        iq.addAttribute("id", NextCountedId("qu", m_registeredQueryCounter, kQueryCounterLimit));
        iq.addAttribute("to", Owner().ServerName());
        auto* query = new gloox::Tag(&iq, "query", "xmlns", kRegisteredNamespace);
        query->addAttribute("value", phone);
        Owner().Session()->sendTracked(&iq, Owner().IqRouter(), ContextRegisteredQuery);
        m_registeredQueryTime = Owner().Now();
        return ResultOk;
    }

    // IXmppClient::SearchOnlineUsers once its arguments passed and a session is connected.
    int SearchOnlineUsers(int index, int size, int scopeFlags, int modeFlags, int sex,
                          const char* province, const char* city, int placeModeFlags, int minAge,
                          int maxAge, int avatarOnly, const char* text, int r) {
        std::unique_ptr<gloox::Tag> iq(ServerRequest("get"));
        iq->addAttribute("id", NextCountedId("qop", m_peopleQueryCounter, kPeopleQueryIds));
        auto* query = new gloox::Tag(iq.get(), "query", "xmlns", kPeopleNamespace);
        query->addAttribute("index", index);
        query->addAttribute("size", size);
        AddFlag(query, "all", "1", LowByte(scopeFlags) != 0);
        AddFlag(query, "n", "0", SecondByte(scopeFlags) == 0);
        AddFlag(query, "s", "1", ThirdByte(modeFlags) != 0);
        AddFlag(query, "x", "1", LowByte(modeFlags) != 0);
        if (SecondByte(placeModeFlags) != 0) {
            query->addAttribute("b", "1");
        } else {
            AddFlag(query, "c", "1", LowByte(placeModeFlags) != 0);
        }
        if (!IsEmpty(city)) {
            query->addAttribute("ct", city);
            AddFlag(query, "pv", province != nullptr ? province : "", !IsEmpty(province));
        }
        AddFlag(query, "y", sex == 1 ? "1" : "2", sex == 1 || sex == 2);
        AddFlag(query, "v", "1", LowByte(avatarOnly) != 0);
        AddFlag(query, "f", text != nullptr ? text : "", !IsEmpty(text));
        if (r >= 1) {
            query->addAttribute("r", r);
        }
        if (minAge != 0 && maxAge != 0) {
            query->addAttribute("a", minAge);
            query->addAttribute("e", maxAge);
        }
        m_peopleQueryTime = Owner().Now();
        Owner().Session()->sendTracked(iq.get(), Owner().IqRouter(), ContextOnlinePeople);
        return ResultOk;
    }

    // Answers routed by context: people search (65449), registered number (65450).
    // The people search answers only from the service itself: its ids are easy to guess.
    void HandleOnlinePeople(const gloox::IQ& iq, const gloox::Tag& stanza) {
        if (!Owner().IsFromServer(iq.from())) {
            return;
        }
        m_peopleQueryTime = 0;
        const gloox::Tag* query = stanza.findChild("query", "xmlns", kPeopleNamespace);
        if (m_handler == nullptr || query == nullptr) {
            return;
        }
        ReportPeople(*query);
    }
    // An answer without a number (an error, or a malformed one) is reported at once as no
    // answer, (null, 0), so that the asking screen is not left waiting.
    void HandleRegisteredAnswer(const gloox::IQ& /*iq*/, const gloox::Tag& stanza) {
        m_registeredQueryTime = 0;
        if (m_handler == nullptr) {
            return;
        }
        const gloox::Tag* answer = stanza.findChild("query", "xmlns", kRegisteredNamespace);
        if (answer == nullptr || answer->findAttribute("value").empty()) {
            m_handler->OnRegisteredQueryResult(nullptr, 0);
            return;
        }
        m_handler->OnRegisteredQueryResult(answer->findAttribute("value").c_str(),
                                           answer->findAttribute("registered") == "1" ? 1 : 0);
    }

    // Whether a query awaits its answer or time-out.
    bool QueriesWaiting() const { return m_registeredQueryTime != 0 || m_peopleQueryTime != 0; }

    // Reports queries left unanswered beyond the query time-out, each once.
    void ExpireQueries() {
        if (m_handler == nullptr || m_queryTimeout <= 0) {
            return;
        }
        const time_t now = Owner().Now();
        if (m_registeredQueryTime != 0 && now - m_registeredQueryTime > m_queryTimeout) {
            m_registeredQueryTime = 0;
            m_handler->OnRegisteredQueryResult(nullptr, 0);
        }
        if (m_peopleQueryTime != 0 && now - m_peopleQueryTime > m_queryTimeout) {
            m_peopleQueryTime = 0;
            m_handler->OnOnlineUsers(nullptr, 0, -1);
        }
    }

    // The vCard manager and own vCard made for a session; its queries end with it.
    void ReleaseSessionObjects() {
        m_registeredQueryTime = 0;
        m_peopleQueryTime = 0;
        delete m_vcardManager;
        m_vcardManager = nullptr;
        delete m_ownVCard;
        m_ownVCard = nullptr;
    }

    // gloox::VCardHandler
    void handleVCard(const gloox::JID& jid, const gloox::VCard* vcard) override {
        if (vcard == nullptr || Owner().Session() == nullptr) {
            return;
        }
        const gloox::JID owner = AnswerSender(jid);
        const auto* extended = dynamic_cast<const ExtendedVCard*>(vcard);
        const ExtendedVCard received = extended != nullptr ? *extended : ExtendedVCard(*vcard);
        if (owner.username() == Owner().UserPart()) {
            delete m_ownVCard;
            m_ownVCard = new ExtendedVCard(received);
        }
        if (m_handler != nullptr) {
            ReportVCard(owner, received);
        }
    }
    void handleVCardResult(gloox::VCardHandler::VCardContext context, const gloox::JID& jid,
                           gloox::StanzaError error) override {
        if (m_handler == nullptr) {
            return;
        }
        if (context == gloox::VCardHandler::StoreVCard && error == gloox::StanzaErrorUndefined &&
            Owner().Session() != nullptr) {
            AnnounceNewVCard();
        }
        m_handler->OnUserInfoResult(context, AnswerSender(jid).bare().c_str(), error + kResultBase);
    }

  protected:
    static constexpr const char* kRegisteredNamespace = "xmpp:user:registered";
    static constexpr int kQueryCounterLimit = 1000;
    static constexpr const char* kPeopleNamespace = "xmpp:online:people";
    static constexpr int kPeopleQueryIds = 10;
    static constexpr int kResultBase = 1000;

    T& Owner() { return static_cast<T&>(*this); }

    static int LowByte(int flags) { return flags & 0xff; }
    static int SecondByte(int flags) { return (flags >> 8) & 0xff; }
    static int ThirdByte(int flags) { return (flags >> 16) & 0xff; }
    static void AddFlag(gloox::Tag* tag, const char* name, const std::string& value, bool on) {
        if (on) {
            tag->addAttribute(name, value);
        }
    }

    // The account an answer speaks for: an answer without a sender comes from the own account.
    gloox::JID AnswerSender(const gloox::JID& from) {
        ExtendedClient* client = Owner().Session();
        return from || client == nullptr ? from : client->jid().bareJID();
    }

    // An IQ of the given type addressed to the server name of the session.
    gloox::Tag* ServerRequest(const char* type) {
        auto* iq = new gloox::Tag("iq");
        iq->addAttribute("type", type);
        iq->addAttribute("to", Owner().ServerName());
        return iq;
    }

    // Tells the server (and through it the contacts) that the own vCard changed.
    void AnnounceNewVCard() {
        auto* presence = new gloox::Tag("presence");
        presence->addAttribute("to", Owner().Session()->server());
        new gloox::Tag(presence, "x", "xmlns", "vcard-temp:x:update");
        Owner().Session()->send(presence);
    }

    static void ApplyRecord(const UserInfoRecord& record, ExtendedVCard& vcard) {
        if (record.nickname != nullptr) {
            vcard.setNickname(record.nickname);
        }
        if (record.signature != nullptr) {
            vcard.setSign(record.signature);
        }
        vcard.setPhoto();
        if (record.avatarHash != nullptr) {
            vcard.setAvt(record.avatarHash);
        }
        if (!record.photos.empty()) {
            ExtendedVCard::AlbumPhotoList album;
            for (const auto& [hash, size] : record.photos) {
                album.push_back({hash, hash.empty() ? std::string() : size});
            }
            vcard.setAlbum(album);
        }
        if (record.sex != nullptr) {
            vcard.setSex(record.sex);
        }
        if (record.birthday != nullptr) {
            vcard.setAge(record.birthday);
        }
        if (record.furtherText != nullptr) {
            vcard.setScrc(record.furtherText);
        }
        if (record.city != nullptr || record.email != nullptr) {
            ReplacePlaceAndEmail(record, vcard);
        }
    }

    // The library keeps addresses and e-mails in lists it only appends to, so both are
    // replaced by reading the vCard again from its element without them.
    static void ReplacePlaceAndEmail(const UserInfoRecord& record, ExtendedVCard& vcard) {
        std::unique_ptr<gloox::Tag> element(vcard.tag());
        if (record.city != nullptr) {
            element->removeChild("ADR");
        }
        if (record.email != nullptr) {
            element->removeChild("EMAIL");
        }
        ExtendedVCard replaced(element.get());
        if (record.city != nullptr) {
            replaced.addAddress("", "", "", record.city,
                                record.province != nullptr ? record.province : "", "", "", 0);
        }
        if (record.email != nullptr) {
            replaced.addEmail(record.email, 0);
        }
        vcard = replaced;
    }

    void ReportVCard(const gloox::JID& jid, const ExtendedVCard& vcard) {
        const std::string bare = jid.bare();
        UserInfoRecord record;
        record.jid = bare.c_str();
        record.nickname = vcard.nickname().c_str();
        if (!vcard.emailAddresses().empty()) {
            record.email = vcard.emailAddresses().front().userid.c_str();
        }
        const std::string avatarPath = WriteAvatar(jid, vcard);
        if (!avatarPath.empty()) {
            record.avatarPath = avatarPath.c_str();
        }
        if (!vcard.album().empty()) {
            record.avatarHash = vcard.avt().c_str();
        }
        if (!vcard.addresses().empty()) {
            record.province = vcard.addresses().front().region.c_str();
            record.city = vcard.addresses().front().locality.c_str();
        }
        record.sex = vcard.sex().c_str();
        record.birthday = vcard.age().c_str();
        record.signature = vcard.sign().c_str();
        record.furtherText = vcard.scrc().c_str();
        for (const ExtendedVCard::AlbumPhoto& photo : vcard.album()) {
            record.photos.emplace_back(photo.hash, photo.size);
        }
        m_handler->OnUserInfo(&record);
    }

    // The avatar picture of a vCard, written under a name made from the user's whole local
    // part (never from anything the vCard says); "" when there is none or it cannot be
    // written. Avatars written under earlier names stay where they are, found through the
    // paths reported then.
    std::string WriteAvatar(const gloox::JID& jid, const ExtendedVCard& vcard) {
        const std::string& bytes = vcard.photo().binval;
        std::string folder = Owner().UserInfoFolder();
        if (folder.empty()) {
            folder = Owner().MediaFolder();
        }
        if (bytes.empty() || folder.empty()) {
            return {};
        }
        const std::string path = PictureFileName(folder, "avatar", jid.username());
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            return {};
        }
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        return std::fclose(file) == 0 && written ? path : std::string();
    }

    void ReportPeople(const gloox::Tag& query) {
        const int total = LeadingDecimal(query.findAttribute("count"));
        static const char* const kAttributes[] = {"name", "nk", "em", "x", "a", "s", "p"};
        std::vector<std::vector<std::string>> texts;
        for (const gloox::Tag* person : query.findChildren("people")) {
            if (person->findAttribute("name").empty()) {
                continue;
            }
            std::vector<std::string>& row = texts.emplace_back();
            for (const char* attribute : kAttributes) {
                row.push_back(person->findAttribute(attribute));
            }
        }
        if (texts.empty()) {
            m_handler->OnOnlineUsers(nullptr, 0, 0);
            return;
        }
        std::vector<UserInfoRecord> records(texts.size());
        for (size_t index = 0; index < texts.size(); ++index) {
            const std::vector<std::string>& row = texts[index];
            UserInfoRecord& record = records[index];
            record.jid = row[0].c_str();
            record.nickname = row[1].c_str();
            record.email = row[2].c_str();
            record.sex = row[3].c_str();
            record.birthday = row[4].c_str();
            record.signature = row[5].c_str();
            record.photoCount = row[6].c_str();
        }
        m_handler->OnOnlineUsers(records.data(), static_cast<int>(records.size()), total);
    }

    ExtendedVCard* m_ownVCard = nullptr;
    std::string m_keptNickname;
    gloox::VCardManager* m_vcardManager = nullptr;
    IUserinfoHandler* m_handler = nullptr;
    int m_queryTimeout = 20;
    time_t m_registeredQueryTime = 0;
    time_t m_peopleQueryTime = 0;
    int m_registeredQueryCounter = 0;
    int m_peopleQueryCounter = 0;
};
