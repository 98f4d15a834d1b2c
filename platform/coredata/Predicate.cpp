/*
 * Builds predicates by storing the format and arguments as given; nothing is parsed until
 * compilation.
 */
#include "platform/coredata/Predicate.h"

namespace coredata {

Predicate Predicate::format(QString format, QVariantList arguments) {
    Predicate predicate;
    predicate.format_ = std::move(format);
    predicate.arguments_ = std::move(arguments);
    return predicate;
}

}  // namespace coredata
