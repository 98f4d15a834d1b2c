#include "platform/coredata/EntityDescription.h"

#include "platform/coredata/ManagedObject.h"

namespace coredata {

EntityDescription::EntityDescription(QString name, std::vector<AttributeDescription> attributes,
                                     Factory factory)
    : name_(std::move(name)), attributes_(std::move(attributes)), factory_(std::move(factory)) {}

const AttributeDescription* EntityDescription::attribute(const QString& name) const {
    for (const auto& attribute : attributes_) {
        if (attribute.name == name) {
            return &attribute;
        }
    }
    return nullptr;
}

std::shared_ptr<ManagedObject> EntityDescription::makeObject() const {
    return factory_ ? factory_() : std::make_shared<ManagedObject>();
}

}  // namespace coredata
