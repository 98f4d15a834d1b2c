#pragma once

#include "platform/coredata/EntityDescription.h"
#include "platform/coredata/Error.h"
#include "platform/coredata/Predicate.h"

#include <QVariant>

#include <optional>
#include <string>
#include <vector>

namespace coredata {

// A predicate turned into an SQL condition whose values are numbered parameters (?1, ?2, ...)
// and the values to bind to them, already in the form the store keeps.
struct CompiledPredicate {
    std::string sql;
    std::vector<QVariant> bindings;
    // The attributes the condition reads, each once.
    std::vector<QString> attributes;
};

// Translates predicates into SQL conditions for one entity. Attribute names are checked
// against the entity; values only ever become parameters.
class PredicateCompiler {
  public:
    // The condition for `predicate` ("1" for the empty predicate), or none and `error`.
    static std::optional<CompiledPredicate> compile(const Predicate& predicate,
                                                    const EntityDescription& entity, Error* error);
    // The form in which the store keeps a value of that type (flags and dates as integers).
    static QVariant storageValue(AttributeType type, const QVariant& value);
    // The SQL name of an attribute's column.
    static std::string columnName(const QString& attribute);
};

}  // namespace coredata
