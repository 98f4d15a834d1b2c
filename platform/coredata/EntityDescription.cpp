#include "platform/coredata/EntityDescription.h"

#include "platform/coredata/ManagedObject.h"
#include "platform/coredata/PredicateCompiler.h"

namespace coredata {

EntityDescription::EntityDescription(QString name, std::vector<AttributeDescription> attributes,
                                     Factory factory)
    : name_(std::move(name)), attributes_(std::move(attributes)), factory_(std::move(factory)) {
    for (size_t i = 0; i < attributes_.size(); ++i) {
        index_.insert(attributes_[i].name, static_cast<int>(i));
        // Every read and write names them: quoted once, here.
        columnNames_.push_back(PredicateCompiler::columnName(attributes_[i].name));
        columnList_ += ", " + columnNames_.back();
    }
}

const AttributeDescription* EntityDescription::attribute(const QString& name) const {
    const int index = attributeIndex(name);
    return index >= 0 ? &attributes_[static_cast<size_t>(index)] : nullptr;
}

std::shared_ptr<ManagedObject> EntityDescription::makeObject() const {
    return factory_ ? factory_() : std::make_shared<ManagedObject>();
}

}  // namespace coredata
