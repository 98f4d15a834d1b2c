/*
 * Holds one entity's attributes with lookup tables built once in the constructor: a QHash by
 * QString name, a parallel list of Latin-1 bytes for lookups without conversion, the quoted column
 * names, and the comma-led column list used in SQL.
 */
#include "platform/coredata/EntityDescription.h"

#include "platform/coredata/ManagedObject.h"
#include "platform/coredata/PredicateCompiler.h"

#include <cstring>

namespace coredata {

EntityDescription::EntityDescription(QString name, std::vector<AttributeDescription> attributes,
                                     Factory factory)
    : name_(std::move(name)), attributes_(std::move(attributes)), factory_(std::move(factory)) {
    for (size_t i = 0; i < attributes_.size(); ++i) {
        // With duplicate names, QHash insert keeps the later index, while the Latin-1 scan below
        // returns the first match.
        index_.insert(attributes_[i].name, static_cast<int>(i));
        latin1Names_.push_back(attributes_[i].name.toLatin1());
        // Every read and write names them: quoted once, here.
        columnNames_.push_back(PredicateCompiler::columnName(attributes_[i].name));
        columnList_ += ", " + columnNames_.back();
    }
}

const AttributeDescription* EntityDescription::attribute(const QString& name) const {
    const int index = attributeIndex(name);
    return index >= 0 ? &attributes_[static_cast<size_t>(index)] : nullptr;
}

int EntityDescription::attributeIndex(QLatin1StringView name) const {
    // A few dozen short names: comparing lengths first rules most out at once.
    for (size_t i = 0; i < latin1Names_.size(); ++i) {
        const QByteArray& candidate = latin1Names_[i];
        // Equal lengths are checked before memcmp, so most names are ruled out without touching
        // their bytes.
        if (candidate.size() == name.size() && std::memcmp(candidate.constData(), name.data(),
                                                           static_cast<size_t>(name.size())) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::shared_ptr<ManagedObject> EntityDescription::makeObject() const {
    // Without a factory the object is a plain ManagedObject.
    return factory_ ? factory_() : std::make_shared<ManagedObject>();
}

}  // namespace coredata
