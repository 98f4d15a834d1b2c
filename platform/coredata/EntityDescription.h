#pragma once

#include <QByteArray>
#include <QHash>
#include <QLatin1StringView>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace coredata {

class ManagedObject;

// How an attribute is stored: text, a whole number, a flag, a real number, or a date
// (kept as milliseconds since 1970 UTC).
enum class AttributeType { String, Integer, Boolean, Double, Date };

struct AttributeDescription {
    QString name;
    AttributeType type;
};

// One entity of a model: its name (also its table's name), its attributes (also the table's
// columns, besides the row id "Z_PK") and the factory for its object class.
class EntityDescription {
  public:
    using Factory = std::function<std::shared_ptr<ManagedObject>()>;

    EntityDescription(QString name, std::vector<AttributeDescription> attributes,
                      Factory factory = {});

    const QString& name() const { return name_; }
    const std::vector<AttributeDescription>& attributes() const { return attributes_; }
    // The attribute of that name, or null.
    const AttributeDescription* attribute(const QString& name) const;
    // The position of that attribute in attributes(), or -1.
    int attributeIndex(const QString& name) const { return index_.value(name, -1); }
    // The same for a name in Latin-1, as the entity classes' accessors spell them: found
    // without making a QString of it.
    int attributeIndex(QLatin1StringView name) const;
    // The attributes' column names as SQL writes them, in the order of attributes().
    const std::vector<std::string>& columnNames() const { return columnNames_; }
    // All of them, each after a comma: ", \"A\", \"B\"".
    const std::string& columnList() const { return columnList_; }
    // A new, unattached object of the entity's class.
    std::shared_ptr<ManagedObject> makeObject() const;

  private:
    QString name_;
    std::vector<AttributeDescription> attributes_;
    QHash<QString, int> index_;
    std::vector<QByteArray> latin1Names_;  // in the order of attributes_
    std::vector<std::string> columnNames_;
    std::string columnList_;
    Factory factory_;
};

}  // namespace coredata
