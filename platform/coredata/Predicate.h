#pragma once

#include <QString>
#include <QVariantList>

namespace coredata {

// A filter in the predicate format language: comparisons (==, =, !=, <>, <, <=, >, >=, IN,
// CONTAINS, BEGINSWITH, ENDSWITH, with [c] for case-insensitive text) of attribute names
// (optionally "SELF."-prefixed; "objectID" is the row's ManagedObject::objectID) with values,
// joined by AND, OR, NOT and parentheses. Values are literals (numbers, quoted text, YES, NO, TRUE,
// FALSE, nil, NULL) or placeholders (%@, %d, %i, %ld, %lld, %f for values, %K for an attribute
// name) filled from the arguments in order. Values are always bound as SQL parameters, never pasted
// into SQL.
class Predicate {
  public:
    // The empty predicate, which matches every row.
    Predicate() = default;
    // A predicate from a format and its arguments; checked when a fetch uses it.
    static Predicate format(QString format, QVariantList arguments = {});

    bool isEmpty() const { return format_.isEmpty(); }
    const QString& formatText() const { return format_; }
    const QVariantList& arguments() const { return arguments_; }

  private:
    QString format_;
    QVariantList arguments_;
};

}  // namespace coredata
