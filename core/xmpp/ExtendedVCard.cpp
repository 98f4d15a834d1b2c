/*
 * Reads and writes a vCard that carries extra text fields and a photo album on top of the
 * library's vCard. The constructor lets the base class parse the element, then picks up the added
 * fields. tag() has the base class build its own element, writes a fresh one, and copies over only
 * the base children it did not write itself.
 */
#include "core/xmpp/ExtendedVCard.h"

#include <memory>
#include <utility>
#include <vector>

namespace {

std::string ChildText(const gloox::Tag& parent, const char* name) {
    const gloox::Tag* child = parent.findChild(name);
    // An absent child gives an empty string, so a missing field reads the same as one written
    // empty.
    return child != nullptr ? child->cdata() : std::string();
}

void AddTextChild(gloox::Tag* parent, const char* name, const std::string& text) {
    if (!text.empty()) {
        // The new tag attaches itself to parent, which owns it. Empty text writes no element, so
        // an empty field leaves no trace in the output.
        new gloox::Tag(parent, name, text);
    }
}

// Text children the library writes itself (SORT_STRING is its misspelling of SORT-STRING).
bool IsLibraryTextField(const std::string& name) {
    static const char* const kNames[] = {"FN",    "NICKNAME", "URL",         "BDAY", "JABBERID",
                                         "TITLE", "ROLE",     "NOTE",        "DESC", "MAILER",
                                         "TZ",    "REV",      "SORT_STRING", "UID"};
    for (const char* known : kNames) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

}  // namespace

ExtendedVCard::ExtendedVCard(const gloox::Tag* vcard) : gloox::VCard(vcard) {
    // m_valid is set by the base constructor. An invalid vCard keeps every added field and the
    // album empty.
    if (!m_valid) {
        return;
    }
    m_sex = ChildText(*vcard, "SEX");
    m_age = ChildText(*vcard, "AGE");
    m_sign = ChildText(*vcard, "SIGN");
    m_scrc = ChildText(*vcard, "SCRC");
    m_avt = ChildText(*vcard, "AVT");
    // Each PTS child adds its photos, so two PTS elements give one album in document order.
    for (const gloox::Tag* child : vcard->children()) {
        if (child->name() == "PTS") {
            readAlbum(*child);
        }
    }
}

void ExtendedVCard::readAlbum(const gloox::Tag& pts) {
    for (const gloox::Tag* photo : pts.children()) {
        if (photo->name() == "P") {
            m_album.push_back({ChildText(*photo, "H"), ChildText(*photo, "S")});
        }
    }
}

gloox::Tag* ExtendedVCard::tag() const {
    // The base element is built only to borrow its structured children and is freed on return.
    // When the vCard is invalid, it is handed back unchanged.
    std::unique_ptr<gloox::Tag> plain(gloox::VCard::tag());
    if (!m_valid) {
        return plain.release();
    }
    auto* vcard = new gloox::Tag("vCard");
    vcard->setXmlns(gloox::XMLNS_VCARD_TEMP);
    vcard->addAttribute("version", "3.0");
    const std::vector<std::pair<const char*, const std::string*>> texts = {
        {"FN", &formattedname()}, {"NICKNAME", &nickname()},
        {"SEX", &m_sex},          {"AGE", &m_age},
        {"SIGN", &m_sign},        {"SCRC", &m_scrc},
        {"AVT", &m_avt},          {"URL", &url()},
        {"BDAY", &bday()},        {"JABBERID", &jabberid()},
        {"TITLE", &title()},      {"ROLE", &role()},
        {"NOTE", &note()},        {"DESC", &desc()},
        {"MAILER", &mailer()},    {"TZ", &tz()},
        {"REV", &rev()},          {"SORT-STRING", &sortstring()},
        {"UID", &uid()}};
    for (const auto& [name, text] : texts) {
        AddTextChild(vcard, name, *text);
    }
    if (!m_album.empty()) {
        auto* pts = new gloox::Tag(vcard, "PTS");
        for (const AlbumPhoto& photo : m_album) {
            auto* entry = new gloox::Tag(pts, "P");
            AddTextChild(entry, "H", photo.hash);
            AddTextChild(entry, "S", photo.size);
        }
    }
    for (const gloox::Tag* child : plain->children()) {
        // Skipping the names the loop above already wrote avoids duplicates. SORT_STRING is
        // skipped too, so that field appears only as SORT-STRING.
        if (!IsLibraryTextField(child->name())) {
            vcard->addChild(child->clone());
        }
    }
    return vcard;
}
