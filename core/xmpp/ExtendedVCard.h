#pragma once

#include <gloox/tag.h>
#include <gloox/vcard.h>

#include <list>
#include <string>

// The library's vCard with the program's own fields: SEX, AGE (the birthday text), SIGN
// (signature), SCRC (a further text), AVT (the avatar photo's hash) and the photo album PTS.
// Registered in place of the library's vCard extension, so fetched vCards arrive as this class.
// It also writes SORT-STRING under its standard name.
class ExtendedVCard : public gloox::VCard {
  public:
    // One album photo: its hash (H) and its file size in bytes as decimal text (S).
    struct AlbumPhoto {
        std::string hash;
        std::string size;
    };
    using AlbumPhotoList = std::list<AlbumPhoto>;

    ExtendedVCard() = default;
    // Reads a vCard element in "vcard-temp"; any other element gives an empty, invalid vCard.
    explicit ExtendedVCard(const gloox::Tag* vcard);
    // A copy of a plain library vCard, the added fields empty.
    explicit ExtendedVCard(const gloox::VCard& plain) : gloox::VCard(plain) {}

    const std::string& age() const { return m_age; }
    void setAge(const std::string& age) { m_age = age; }
    const std::string& sex() const { return m_sex; }
    void setSex(const std::string& sex) { m_sex = sex; }
    const std::string& sign() const { return m_sign; }
    void setSign(const std::string& sign) { m_sign = sign; }
    const std::string& scrc() const { return m_scrc; }
    void setScrc(const std::string& scrc) { m_scrc = scrc; }
    const std::string& avt() const { return m_avt; }
    void setAvt(const std::string& avt) { m_avt = avt; }
    const AlbumPhotoList& album() const { return m_album; }
    void setAlbum(const AlbumPhotoList& album) { m_album = album; }

    gloox::StanzaExtension* newInstance(const gloox::Tag* tag) const override {
        return new ExtendedVCard(tag);
    }
    // The vCard element: the text fields in a fixed order, then the album, then the
    // structured fields (name, photo, logo, e-mail, addresses, telephones, geo, org, class).
    gloox::Tag* tag() const override;
    gloox::StanzaExtension* clone() const override { return new ExtendedVCard(*this); }

  private:
    void readAlbum(const gloox::Tag& pts);

    std::string m_age;
    std::string m_sex;
    std::string m_sign;
    std::string m_scrc;
    std::string m_avt;
    AlbumPhotoList m_album;
};
