#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace addressbook {

// One contact of the address book: its record id, display name, phone numbers and photo.
class Person {
  public:
    Person() = default;
    Person(int recordId, QString compositeName, QStringList phoneNumbers, QByteArray imageData)
        : recordId_(recordId),
          compositeName_(std::move(compositeName)),
          phoneNumbers_(std::move(phoneNumbers)),
          imageData_(std::move(imageData)) {}

    // The contact's id: its position in the address book, counted from 1.
    int recordId() const { return recordId_; }
    // The display name; empty when the contact has none.
    const QString& compositeName() const { return compositeName_; }
    // The phone numbers as written, in their order.
    const QStringList& phoneNumbers() const { return phoneNumbers_; }
    bool hasImageData() const { return !imageData_.isEmpty(); }
    // The photo's encoded bytes (JPEG or PNG as stored); empty when there is none.
    const QByteArray& imageData() const { return imageData_; }

  private:
    int recordId_ = 0;
    QString compositeName_;
    QStringList phoneNumbers_;
    QByteArray imageData_;
};

}  // namespace addressbook
