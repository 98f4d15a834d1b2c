/*
 * Checks that ExtendedVCard writes its extra fields, an album of hash and size pairs and a photo
 * into a vCard tag, and reads them back unchanged. It also checks that an element which is not a
 * vCard gives an empty one.
 */
#include <gtest/gtest.h>

#include <gloox/tag.h>

#include <memory>
#include <string>

#include "core/xmpp/ExtendedVCard.h"

namespace {

TEST(ExtendedVCardTest, AddedFieldsAndAlbumSurviveWritingAndReading) {
    ExtendedVCard written;
    // The ampersand and angle brackets check escaping on writing and unescaping on reading.
    written.setNickname("Lily & <Co>");
    written.setSex("2");
    written.setAge("1995-05-04");
    written.setSign("sign");
    written.setScrc("scrc");
    written.setAvt("h1");
    // The second album entry has an empty size, which is written as a P with no S element.
    written.setAlbum({{"h1", "22"}, {"h2", ""}});
    written.setSortstring("lily");
    written.setProdid("maker");
    // The 4-byte photo holds a NUL, so its length is passed explicitly to keep all four bytes.
    written.setPhoto("image/jpeg", std::string("\xff\xd8\0\x01", 4));
    std::unique_ptr<gloox::Tag> element(written.tag());
    const std::string xml = element->xml();
    EXPECT_NE(xml.find("<NICKNAME>Lily &amp; &lt;Co&gt;</NICKNAME><SEX>2</SEX><AGE>1995-05-04"
                       "</AGE><SIGN>sign</SIGN><SCRC>scrc</SCRC><AVT>h1</AVT>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<SORT-STRING>lily</SORT-STRING>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<PTS><P><H>h1</H><S>22</S></P><P><H>h2</H></P></PTS><PHOTO>"),
              std::string::npos)
        << xml;
    // A prodid is set but never written.
    EXPECT_EQ(xml.find("PRODID"), std::string::npos) << xml;

    const ExtendedVCard read(element.get());
    EXPECT_EQ(read.nickname(), "Lily & <Co>");
    EXPECT_EQ(read.sex(), "2");
    EXPECT_EQ(read.age(), "1995-05-04");
    EXPECT_EQ(read.sign(), "sign");
    EXPECT_EQ(read.scrc(), "scrc");
    EXPECT_EQ(read.avt(), "h1");
    EXPECT_EQ(read.sortstring(), "lily");
    EXPECT_EQ(read.photo().binval, std::string("\xff\xd8\0\x01", 4));
    ASSERT_EQ(read.album().size(), 2U);
    EXPECT_EQ(read.album().back().hash, "h2");
    EXPECT_EQ(read.album().back().size, "");
}

TEST(ExtendedVCardTest, OtherElementsGiveAnEmptyInvalidVCard) {
    // The name is "vcard", not "vCard", so nothing is read from it, and writing gives an empty
    // vCard.
    gloox::Tag other("vcard");
    other.setXmlns("vcard-temp");
    new gloox::Tag(&other, "SEX", "1");
    const ExtendedVCard read(&other);
    EXPECT_EQ(read.sex(), "");
    std::unique_ptr<gloox::Tag> written(read.tag());
    EXPECT_EQ(written->xml(), "<vCard xmlns='vcard-temp'/>");
}

}  // namespace
