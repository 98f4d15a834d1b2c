#pragma once

#include <QByteArray>
#include <vector>

#include "platform/addressbook/Person.h"

namespace addressbook {

// Reads contacts from vCard text (versions 2.1, 3.0 and 4.0): FN (else N), every TEL, and PHOTO
// given inline (base64, or a data: URI). Folded lines, backslash escapes and quoted-printable
// values are undone; anything else is skipped. Record ids count the cards from 1.
class VCardReader {
  public:
    static std::vector<Person> read(const QByteArray& text);
};

}  // namespace addressbook
